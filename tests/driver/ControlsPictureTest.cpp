// The framework's slider, list, link and colour controls and the status pictures in one driver
// dialog, rendered headless, equal their golden picture pixel for pixel. scripts/ui-goldens.sh
// rewrites the golden on purpose; a failing test never does.
#include <string>

#include "driver/OxaClassLib/CSubclassWnd.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "tests/driver/ControlTestDriver.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/support/GoldenPictures.h"

namespace picturetest {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

// The pictures use four consecutive ids, 201 to 204. The start code and the item list both count
// up from here, so the two loops must keep the same number and order.
constexpr int kFirstPicture = 201;
constexpr DWORD kTab = WS_TABSTOP;

// The dialog's start code lays the four status pictures over its 16 x 16 items.
extern "C" int32_t ControlsPictureStart(SDKDriverBaseC*, HWND dialog) {
  const CStatusPictureWnd::Kind kinds[] = {CStatusPictureWnd::Kind::LampLit, CStatusPictureWnd::Kind::LampUnlit,
                                           CStatusPictureWnd::Kind::HalfDiscEnabled,
                                           CStatusPictureWnd::Kind::HalfDiscDisabled};
  for (int k = 0; k < 4; ++k) {
    // GetWindowRect gives screen coordinates, while MoveWindow on a child expects the parent's
    // client coordinates, hence the mapping. The template size of 12 x 12 is in dialog units, so
    // the size is set again here in pixels.
    HWND item = GetDlgItem(dialog, kFirstPicture + k);
    RECT r{};
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(item, r.left, r.top, 16, 16, TRUE_);
    (new CStatusPictureWnd(kinds[k]))->Attach(dialog, kFirstPicture + k);
  }
  return 0;
}

class ControlsPicture : public dlgtest::DriverDialogFixture<dlgtest::ControlsDriver> {};

TEST_F(ControlsPicture, LooksAsItsGolden) {
  // The hook name is the dialog's name with "_start" added and must be registered before Run opens
  // the dialog. It is removed after the run, so it does not stay behind for other tests.
  SDKRegisterNamedHook("CONTROLSPICTURE_start", ControlsPictureStart);
  Tag("ManualFeedEx")->SetLong(0, 3);  // the scan wait is offered
  Tag("TagScanWait")->SetLong(0, 20);
  Tag("TestColour")->SetLong(0, 2);
  // OxaDeskew is one of the tags named by the choices of TestOptions, which the check list below
  // is bound to.
  Tag("OxaDeskew")->SetLong(0, 1);
  std::vector<DialogItem> items = {
      Control("SDKHSlider", "TagScanWait<?xml?><properties label='1' ticks='20' labelticks='1'/>", 101, 8, 6, 150, 30,
              kTab),
      Control("SDKEdit", "TestPercent<combo>", 102, 8, 42, 70, 12, kTab),
      Control("SDKListBox", "TestDpi%100", 103, 8, 60, 60, 34, kTab),
      Control("SDKCheckList", "TestOptions", 104, 74, 60, 84, 34, kTab),
      Control("SDKHotLink", "TestLink,https://tarvo.example/support", 105, 84, 42, 74, 10, 0),
      Control("SDKStaticPushFunc", "ControlsPictureStart,Run it", 106, 164, 6, 32, 10, kTab),
      Control("SDKCustomColor", "TestColour", 107, 164, 20, 24, 14, kTab),
  };
  // The pictures form a 2 x 2 grid with a step of 14 units: k = 3 lands at x = 178, y = 56.
  for (int k = 0; k < 4; ++k) items.push_back(Control("STATIC", "", kFirstPicture + k, 164 + (k % 2) * 14, 42 + (k / 2) * 14, 12, 12, 0));
  AddDialog("CONTROLSPICTURE", std::move(items), "Controls");
  const std::string rendered = (m_Root.Root() / "driver-framework-controls.png").string();
  // The count of subclassed windows is taken before the dialog opens and must be the same after it
  // closes. This catches a control or status picture that stays registered once its window is
  // gone.
  const size_t before = CSubclassWnd::RegisteredCount();
  // The script renders the picture first and then cancels, which ends the dialog run.
  Run("CONTROLSPICTURE", DialogScript().Render(rendered).Click(IDCANCEL));
  SDKRegisterNamedHook("CONTROLSPICTURE_start", nullptr);
  EXPECT_EQ(CSubclassWnd::RegisteredCount(), before);

  const std::string difference = m470test::CompareWithGolden(rendered, "driver-framework-controls.png");
  EXPECT_TRUE(difference.empty()) << difference << " (kept: copy it away to look at it)";
}

}  // namespace picturetest
