// The driver's finish of its dialogs' windows: each framework slider gives way to a standard
// trackbar whose range, ticks and position come from the tag, and which sets the tag when moved.
#include <string>
#include <vector>

#include "driver/core/DriverMembersC.h"
#include "driver/dialogs/DialogDecoration.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "platform/ui/controls/Trackbar.h"
#include "tests/driver/ControlTestDriver.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/support/GoldenPictures.h"

namespace decorationtest {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

// Builds small dialogs from test tags, applies the driver's decoration from inside the open dialog
// and reads the resulting windows back. A script's calls run while the dialog stands, so they copy
// positions, ticks and texts into locals, which the test checks after the dialog has closed. A
// slider test thus covers three parties: the tag, the new trackbar and the framework's slider that
// is moved out of sight. The remaining tests cover the range error, the text of the OK button, and
// the extended dialogs compared with stored pictures.
constexpr int kSlider = 101;

class DialogDecoration : public dlgtest::DriverDialogFixture<dlgtest::ControlsDriver> {
 protected:
  // The tick count includes the two ends but the array holds only the ticks between them: the
  // ticks 10 to 90 give a count of 11 and nine entries. The array belongs to the control, so its
  // values are copied while the window exists.
  static std::vector<int32_t> Ticks(HWND bar) {
    const auto n = SendMessageA(bar, TBM_GETNUMTICS, 0, 0) - 2;  // the ends count too
    const auto* tics = reinterpret_cast<const DWORD*>(SendMessageA(bar, TBM_GETPTICS, 0, 0));
    std::vector<int32_t> out;
    for (LRESULT k = 0; k < n && tics; ++k) out.push_back(int32_t(tics[k]));
    return out;
  }
  // Both ends are included when the step meets them: Every(5, 100, 5) gives 5, 10 and so on up to
  // 100, twenty values.
  static std::vector<int32_t> Every(int32_t from, int32_t to, int32_t step) {
    std::vector<int32_t> out;
    for (int32_t v = from; v <= to; v += step) out.push_back(v);
    return out;
  }
};

TEST_F(DialogDecoration, ASliderBecomesATrackbarWithTheTagsRangeTicksAndValue) {
  struct Case {
    const char* text;
    int32_t value;  // set before the dialog
    int32_t minimum, maximum;
    std::vector<int32_t> ticks;
    int32_t position;
  };
  // The number after the comma is the tick spacing. Without it, 101 values in ten spacings give
  // the sums 10.1, 20.2 up to 90.9, cut to 10, 20 up to 90. A limit of -1 in a case means that it
  // is not checked.
  const Case cases[] = {
      {.text = "TestPercent,5", .value = 40, .minimum = 0, .maximum = 100, .ticks = Every(5, 100, 5), .position = 40},
      // Four values: a tick at every one.
      {.text = "TestFour", .value = 3, .minimum = 1, .maximum = 4, .ticks = {2, 3, 4}, .position = 3},
      // 101 values: ten spacings of 10.1, ticks at the truncated sums.
      {.text = "TestPercent", .value = 100, .minimum = 0, .maximum = 100,
       .ticks = {10, 20, 30, 40, 50, 60, 70, 80, 90}, .position = 100},
      // An unavailable tag shows the minimum and no ticks (its range is not asked).
      {.text = "TestOff", .value = 1, .minimum = -1, .maximum = -1, .ticks = {}, .position = 0},
  };
  for (const Case& c : cases) {
    // The pointer difference is the case's index, so the dialogs are named SLIDER0 to SLIDER3 and
    // each case has its own template.
    const std::string name = "SLIDER" + std::to_string(&c - cases);
    AddDialog(name, {Control("SDKHSlider", c.text, kSlider, 10, 10, 180, 20, WS_TABSTOP)});
    // Keeps what stands before the comma: "TestPercent,5" gives "TestPercent". Without a comma,
    // find returns npos and the whole text is kept.
    const std::string tag = std::string(c.text).substr(0, std::string(c.text).find(','));
    Tag(tag.c_str())->SetLongRaw(0, c.value);
    HWND bar = nullptr;
    int32_t minimum = -1, maximum = -1, position = -1;
    std::vector<int32_t> ticks;
    bool hidden = false;
    Run(name, kSDKDialogKeepsTags,
        DialogScript()
            .Call([&](HWND d) {
              m470dialogs::DecorateSliders(*m_Driver, d);
              HWND slider = GetDlgItem(d, kSlider);
              bar = m470dialogs::SliderTrackbar(slider);
              // A failed ASSERT leaves only this lambda, and the script goes on to Cancel. The
              // locals then keep their starting values, so the checks after the dialog fail too.
              ASSERT_NE(bar, nullptr);
              EXPECT_EQ(GetParent(bar), d);
              minimum = int32_t(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0));
              maximum = int32_t(SendMessageA(bar, TBM_GETRANGEMAX, 0, 0));
              position = int32_t(SendMessageA(bar, TBM_GETPOS, 0, 0));
              ticks = Ticks(bar);
              RECT r{};
              GetWindowRect(slider, &r);
              POINT at{r.left, r.top};
              // GetWindowRect answers in screen coordinates. The slider is parked at -1000, -1000
              // in the dialog's own coordinates, so the point is converted before it is compared.
              ScreenToClient(d, &at);
              hidden = at.x == -1000 && at.y == -1000 && !(GetWindowLongA(slider, GWL_STYLE) & LONG(WS_TABSTOP));
            })
            .Click(IDCANCEL));
    if (c.minimum >= 0) {
      EXPECT_EQ(minimum, c.minimum) << c.text;
    }
    if (c.maximum >= 0) {
      EXPECT_EQ(maximum, c.maximum) << c.text;
    }
    EXPECT_EQ(ticks, c.ticks) << c.text;
    EXPECT_EQ(position, c.position) << c.text;
    EXPECT_TRUE(hidden) << c.text << ": the framework slider moves out of sight and out of the tab order";
  }
}

TEST_F(DialogDecoration, MovingTheTrackbarSetsTheTagAndTheFrameworkSliderFollows) {
  AddDialog("MOVE", {Control("SDKHSlider", "TestPercent", kSlider, 10, 10, 180, 20, WS_TABSTOP)});
  Tag("TestPercent")->SetLongRaw(0, 10);
  int32_t innerBefore = -1, innerAfter = -1, barAfter = -1;
  // The dialog runs without saving the tags, so Cancel does not take the moved value back and the
  // tag can still be read after the dialog.
  Run("MOVE", kSDKDialogKeepsTags,
      DialogScript()
          .Call([&](HWND d) {
            m470dialogs::DecorateSliders(*m_Driver, d);
            innerBefore = int32_t(SendMessageA(Inner(d, kSlider), TBM_GETPOS, 0, 0));
            // The trackbar needs the focus, or the End key would go to another control. End moves
            // it to its maximum, here from 10 to 100.
            SendMessageA(d, WM_NEXTDLGCTL, WPARAM(m470dialogs::SliderTrackbar(GetDlgItem(d, kSlider))), 1);
          })
          .Key(VK_END)
          .Call([&](HWND d) {
            innerAfter = int32_t(SendMessageA(Inner(d, kSlider), TBM_GETPOS, 0, 0));
            barAfter = int32_t(SendMessageA(m470dialogs::SliderTrackbar(GetDlgItem(d, kSlider)), TBM_GETPOS, 0, 0));
          })
          .Click(IDCANCEL));
  EXPECT_EQ(Tag("TestPercent")->GetLong(0), 100);
  EXPECT_EQ(barAfter, 100);
  // Asks only that the framework slider's position has changed, not that it equals the tag's
  // value.
  EXPECT_NE(innerAfter, innerBefore) << "the framework's own slider shows the new value";
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DialogDecoration, AControlWithoutATagHasNoSliderRange) {
  AddDialog("NOTAG", {Control("STATIC", "", kSlider, 10, 10, 180, 20, 0)});
  int32_t error = 0;
  Run("NOTAG", DialogScript()
                   .Call([&](HWND d) {
                     // GetSliderRange reports a control without a tag by throwing; the guard turns
                     // that into a code that can be compared.
                     error = IsisGuard([&] { m470dialogs::GetSliderRange(GetDlgItem(d, kSlider)); });
                   })
                   .Click(IDCANCEL));
  EXPECT_EQ(error, ZIZ_ERR_SOFTWARE);
}

TEST_F(DialogDecoration, OkReadsScanOnlyInTwainModeForADialogThatScans) {
  struct Case {
    bool twain;
    bool withoutScan;  // the application asked for the dialog without a scan
    const char* ok;
  };
  // "Scan" needs both conditions: TWAIN mode on and no request for a dialog without a scan. Cancel
  // keeps its text in all three cases.
  const Case cases[] = {
      {.twain = false, .withoutScan = false, .ok = "OK"},
      {.twain = true, .withoutScan = false, .ok = "Scan"},
      {.twain = true, .withoutScan = true, .ok = "OK"},
  };
  // The empty control list still gives a dialog with OK and Cancel buttons, which the script reads
  // and clicks.
  AddDialog("BUTTONS", {});
  for (const Case& c : cases) {
    m_Driver->Members()->m_TwainBridge.store(c.twain);
    m_Driver->HookState().m_DialogWithoutScan = c.withoutScan;
    std::string ok, cancel;
    Run("BUTTONS", DialogScript()
                       .Call([&](HWND d) {
                         m470dialogs::DecorateSheetButtons(*m_Driver, d);
                         ok = GetWindowTextString(GetDlgItem(d, IDOK));
                         cancel = GetWindowTextString(GetDlgItem(d, IDCANCEL));
                       })
                       .Click(IDCANCEL));
    EXPECT_EQ(ok, c.ok) << c.twain << c.withoutScan;
    EXPECT_EQ(cancel, "Cancel");
  }
  m_Driver->Members()->m_TwainBridge.store(false);
  m_Driver->HookState().m_DialogWithoutScan = false;
}

TEST_F(DialogDecoration, TheExtendedDialogsLookAsTheirGoldens) {
  struct Case {
    const char* dialog;
    const char* golden;
  };
  const Case cases[] = {
      {.dialog = "EXTENDEDDIALOG", .golden = "driver-extended-dialog.png"},
      {.dialog = "EXTENDEDMOREDIALOG", .golden = "driver-extended-more-dialog.png"},
      {.dialog = "MOREDIALOGEX", .golden = "driver-more-dialog-ex.png"},
  };
  for (const Case& c : cases) {
    const std::string rendered = (m_Root.Root() / c.golden).string();
    EXPECT_EQ(Run(c.dialog, DialogScript().Render(rendered).Click(IDCANCEL)), 0) << c.dialog;
    // An empty string means that the pictures match; otherwise it describes the difference and
    // goes into the failure message.
    const std::string difference = m470test::CompareWithGolden(rendered, c.golden);
    EXPECT_TRUE(difference.empty()) << c.golden << ": " << difference;
  }
  // A message box would not show in the dialog's picture, so each one that came up is reported as
  // a failure of its own.
  for (const std::string& box : m_Boxes) ADD_FAILURE() << box;
}

}  // namespace decorationtest
