// The preview on the M-470 driver given the optional picture tags (zoom 5780, dropper on 5813,
// dropper mode 5814, picked colour 5856-5858; the M-470 itself has none of them), in the driver's
// extended scan-area dialog and in a dialog of the pane alone. The dropper, started through the
// driver's export as a dialog or the application calls it: picking writes the application's
// colour, the right button puts the old values back, the left button keeps the picked ones. The
// zoom tag sizes the picture, and a scroll tells the picture its offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/dialogs/SDKPrevImgC.h"
#include "platform/ui/Input.h"
#include "platform/ui/controls/ScrollBar.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/framework/TagTestDriver.h"

namespace {

using namespace platform;
using namespace platform::ui;
using tagtest::LongChoices;
using tagtest::TestLongTagC;

// The driver's own extended scan-area dialog, and a small one that holds the pane alone.
constexpr const char* kDropperDialog = "EXTENDEDAREADIALOG";
constexpr const char* kPaneDialog = "PICTURETAGS";
constexpr int kDropperPane = 1000;
constexpr uint32_t kDropperPreviewAllowed = 0x08;  // the dialog option that lets the pane show the picture
constexpr intptr_t kDropperUser = 91;
constexpr uint8_t kDropperColour[3] = {0x12, 0x34, 0x56};

class DropperDriver : public BrskDriverC {
 public:
  TestLongTagC m_Zoom{this, "TestZoom", 5780, LongChoices::Range(-20, 40, 1, 0)};
  TestLongTagC m_Active{this, "TestDropperOn", 5813, LongChoices::Range(0, 1, 1, 0)};
  TestLongTagC m_Mode{this, "TestDropperMode", 5814, LongChoices::Range(0, 9, 1, 3)};
  TestLongTagC m_Red{this, "TestPickedRed", 5856, LongChoices::Range(0, 255, 1, 200)};
  TestLongTagC m_Green{this, "TestPickedGreen", 5857, LongChoices::Range(0, 255, 1, 201)};
  TestLongTagC m_Blue{this, "TestPickedBlue", 5858, LongChoices::Range(0, 255, 1, 202)};
};

// The application: a plain picture at 100 dpi; it keeps the zoom word it is told and answers it,
// and answers every pick with one colour.
struct DropperApplication {
  intptr_t zoomWord = 0;
  intptr_t xOffset = -1;  // the last horizontal offset the picture was told
  std::vector<SDKPreviewPickRecord> picks;
  std::vector<intptr_t> zoomAtPick;  // the zoom word the picture had when it was asked
  std::vector<intptr_t> pickUsers;
};
DropperApplication g_Dropper;

extern "C" int32_t DropperPicture(int32_t request, intptr_t data, intptr_t user) {
  const uint32_t tag = uint32_t(request) >> 16;
  switch (request & 0xFFFF) {
    case kSDKPreviewGet: {
      auto* words = reinterpret_cast<int32_t*>(data);
      if (tag == 282 || tag == 283) {
        words[0] = 100;
        words[1] = 1;
      } else if (tag == 256) {
        words[0] = 850;
      } else if (tag == 257) {
        words[0] = 1100;
      } else if (tag == kSDKPreviewZoomTag) {
        words[0] = int32_t(g_Dropper.zoomWord);
      } else {
        words[0] = 0;
      }
      return 0;
    }
    case kSDKPreviewSet:
      if (tag == kSDKPreviewZoomTag) g_Dropper.zoomWord = data;
      if (tag == 286) g_Dropper.xOffset = data;
      return 0;
    case kSDKPreviewPick: {
      auto* pick = reinterpret_cast<SDKPreviewPickRecord*>(data);
      if (pick->size != int32_t(sizeof(SDKPreviewPickRecord))) return 1;
      for (int k = 0; k < 3; ++k) pick->colour[k] = kDropperColour[k];
      g_Dropper.picks.push_back(*pick);
      g_Dropper.zoomAtPick.push_back(g_Dropper.zoomWord);
      g_Dropper.pickUsers.push_back(user);
      return 0;
    }
    default:
      return 0;
  }
}

class PreviewDropper : public dlgtest::DriverDialogFixture<DropperDriver> {
 protected:
  void SetUp() override {
    dlgtest::DriverDialogFixture<DropperDriver>::SetUp();
    AddDialog(kPaneDialog, {dlgtest::Control("SDKPreview", "1", kDropperPane, 8, 8, 120, 80, 0)}, "Tags,0");
    g_Dropper = DropperApplication();
    m_Driver->RegisterStatusCallback(DropperPicture, kDropperUser);
  }
  void TearDown() override {
    m_Driver->DropStatusCallback();
    dlgtest::DriverDialogFixture<DropperDriver>::TearDown();
  }
  static SDKPrevImgC* Image(HWND d) {
    auto* pane = dynamic_cast<SDKPreviewC*>(SDKControlOf(GetDlgItem(d, kDropperPane)));
    return pane ? pane->Image() : nullptr;
  }
  static POINT OnScreen(HWND window, POINT p) {
    ClientToScreen(window, &p);
    return p;
  }
  // What the dropper changed, read while the dialog is open.
  struct Seen {
    int32_t started = -1;
    int32_t state = -1;
    int32_t active = -1;
    int32_t mode = -1;
    int32_t colour[3] = {-1, -1, -1};
  };
  void Read(Seen* seen, HWND d) {
    seen->state = Image(d)->State();
    seen->active = m_Driver->m_Active.GetLong(0);
    seen->mode = m_Driver->GetDropperMode();
    seen->colour[0] = m_Driver->m_Red.GetLong(0);
    seen->colour[1] = m_Driver->m_Green.GetLong(0);
    seen->colour[2] = m_Driver->m_Blue.GetLong(0);
  }
};

TEST_F(PreviewDropper, TheExportStartsItAndPicksWriteTheApplicationsColour) {
  const SDKNamedHookFunc start = SDKFindNamedFunction("_StaticSelectColorBegin@8");
  ASSERT_NE(start, nullptr);
  ASSERT_EQ(start, SDKFindNamedFunction("StaticSelectColorBegin"));
  constexpr POINT kAt{40, 30};
  Seen begun, picked, ended;
  Run(kDropperDialog, kDropperPreviewAllowed,
      DialogScript()
          .Call([&](HWND d) {
            begun.started = start(m_Driver.get(), d);
            Read(&begun, d);
            InputMouseMove(OnScreen(Image(d)->Window(), kAt));
          })
          .Call([&](HWND d) {
            Read(&picked, d);
            const POINT at = OnScreen(Image(d)->Window(), kAt);
            InputMouseButton(at, MouseButton::Right, true);
            InputMouseButton(at, MouseButton::Right, false);
          })
          .Call([&](HWND d) { Read(&ended, d); })
          .Key(VK_ESCAPE));
  EXPECT_EQ(begun.started, 0);
  EXPECT_EQ(begun.state, SDKPrevImgC::kDropper);
  EXPECT_EQ(begun.active, 1);
  EXPECT_EQ(begun.mode, 3) << "the driver's dropper mode is tag 5814's value";

  ASSERT_FALSE(g_Dropper.picks.empty());
  // The picture point: the client point scaled by the zoom word's full width over displayed size.
  const intptr_t word = g_Dropper.zoomAtPick.back();
  const int64_t low = word & 0xFFFF, high = (word >> 16) & 0xFFFF;
  ASSERT_GT(low, 0);
  EXPECT_EQ(g_Dropper.picks.back().x, int32_t(kAt.x * high / low));
  EXPECT_EQ(g_Dropper.picks.back().y, int32_t(kAt.y * high / low));
  EXPECT_EQ(g_Dropper.pickUsers.back(), kDropperUser);
  EXPECT_EQ(picked.state, SDKPrevImgC::kDropper);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(picked.colour[k], kDropperColour[k]) << k;

  // The right button leaves and puts every saved value back.
  EXPECT_EQ(ended.state, SDKPrevImgC::kIdle);
  EXPECT_EQ(ended.active, 0);
  EXPECT_EQ(ended.mode, SDKDriverBaseC::kDropperOff);
  EXPECT_EQ(ended.colour[0], 200);
  EXPECT_EQ(ended.colour[1], 201);
  EXPECT_EQ(ended.colour[2], 202);
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(PreviewDropper, TheLeftButtonAndTheDriversLeaveWithKeepKeepThePickedColour) {
  constexpr POINT kAt{20, 50};
  Seen afterClick, afterSecond;
  Run(kPaneDialog, kDropperPreviewAllowed,
      DialogScript()
          .Call([&](HWND d) {
            m_Driver->SelectColorBegin(0);
            const POINT at = OnScreen(Image(d)->Window(), kAt);
            InputMouseButton(at, MouseButton::Left, true);
            InputMouseButton(at, MouseButton::Left, false);
          })
          .Call([&](HWND d) {
            Read(&afterClick, d);
            // Again, left through the driver keeping the values.
            m_Driver->SelectColorBegin(0);
            InputMouseMove(OnScreen(Image(d)->Window(), kAt));
          })
          .Call([&](HWND d) {
            EXPECT_EQ(m_Driver->SelectColorEnd(true), 0);
            Read(&afterSecond, d);
          })
          .Key(VK_ESCAPE));
  EXPECT_EQ(afterClick.state, SDKPrevImgC::kIdle);
  EXPECT_EQ(afterClick.mode, SDKDriverBaseC::kDropperOff);
  EXPECT_EQ(afterSecond.state, SDKPrevImgC::kIdle);
  for (const Seen* s : {&afterClick, &afterSecond}) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s->colour[k], kDropperColour[k]) << k;
  }
  EXPECT_EQ(afterClick.active, 1) << "keeping leaves tag 5813 as the dropper set it";
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(PreviewDropper, WithoutAnOpenPaneTheDriverDoesNothing) {
  EXPECT_EQ(m_Driver->FindPreviewPane(), nullptr);
  EXPECT_EQ(m_Driver->SelectColorBegin(0), 0);
  EXPECT_EQ(m_Driver->GetDropperMode(), SDKDriverBaseC::kDropperOff);
  EXPECT_EQ(m_Driver->m_Active.GetLong(0), 0);
  // Without the preview option the pane has no image window: nothing to pick on.
  int32_t mode = 0;
  bool found = false;
  Run(kPaneDialog, 0, DialogScript()
                         .Call([&](HWND) {
                           found = m_Driver->FindPreviewPane() != nullptr;
                           m_Driver->SelectColorBegin(0);
                           mode = m_Driver->GetDropperMode();
                         })
                         .Key(VK_ESCAPE));
  EXPECT_TRUE(found);
  EXPECT_EQ(mode, SDKDriverBaseC::kDropperOff);
  EXPECT_TRUE(g_Dropper.picks.empty());
}

using PreviewZoomTag = PreviewDropper;

// Zoom level 2 doubles the picture over the size that fits the window; the scroll bars then move
// the view, and the picture is told where.
TEST_F(PreviewZoomTag, DoublesThePictureAndAScrollTellsItsOffset) {
  m_Driver->m_Zoom.SetLong(0, 2);
  const SDKRatC scan = Tag("XResolution")->GetRat(0);
  int64_t fit = 0;
  int32_t size = 0, position = 0;
  intptr_t word = 0, before = -1, after = -1;
  Run(kPaneDialog, kDropperPreviewAllowed,
      DialogScript()
          .Call([&](HWND d) {
            HWND image = Image(d)->Window();
            RECT client{};
            GetClientRect(image, &client);
            // The picture answers 100 dpi: the size that fits is the width at the scan's resolution.
            const int64_t q = int64_t(100) * scan.m_Den;
            fit = (int64_t(client.right) * scan.m_Num + q / 2) / q;
            size = Image(d)->DisplayedSize();
            word = g_Dropper.zoomWord;
            before = g_Dropper.xOffset;
            SendMessageA(image, WM_HSCROLL, SB_PAGEDOWN, 0);
          })
          .Call([&](HWND d) {
            after = g_Dropper.xOffset;
            position = GetScrollPos(Image(d)->Window(), SB_HORZ);
          })
          .Key(VK_ESCAPE));
  ASSERT_GT(fit, 0);
  EXPECT_EQ(size, 2 * fit);
  EXPECT_EQ(word & 0xFFFF, size) << "the zoom word's low half is the displayed size";
  EXPECT_EQ(before, 0) << "the view starts at the picture's left edge";
  EXPECT_GT(position, 1);
  EXPECT_GT(after, 0) << "scrolled right, the picture is told a positive offset";
  EXPECT_TRUE(m_Boxes.empty());
}

}  // namespace
