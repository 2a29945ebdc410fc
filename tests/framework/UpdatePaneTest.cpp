// The update pane in a driver dialog: the application's picture painted through its preview
// callback, and the zoom into a rectangle dragged with the mouse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "framework/dialogs/SDKUpdateC.h"
#include "platform/ui/Input.h"
#include "tests/support/GoldenPictures.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/framework/TagTestDriver.h"

namespace {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

// This driver's catalogue has no zoom tag; the application's test build has one.
class ZoomDriver : public BrskDriverC {
 public:
  tagtest::TestLongTagC m_Zoom{this, "TestZoom", 5780, tagtest::LongChoices::Range(-20, 40, 1, 0)};
};

// The application: a picture at the scan resolution, as wide and long as the scan area.
struct Application {
  int32_t resolution = 300;
  int32_t width = 2550;
  int32_t length = 3300;
  int paints = 0;
  std::vector<std::pair<uint32_t, intptr_t>> sets;  // (tag, value) of every set request
  intptr_t LastSet(uint32_t tag) const {
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
      if (it->first == tag) return it->second;
    }
    return -1;
  }
};
Application g_App;
constexpr intptr_t kUser = 77;

extern "C" int32_t PictureCallback(int32_t request, intptr_t data, intptr_t user) {
  if (user != kUser) return -1;
  const uint32_t tag = uint32_t(request) >> 16;
  switch (request & 0xFFFF) {
    case 3: {
      auto* words = reinterpret_cast<int32_t*>(data);
      if (tag == 282 || tag == 283) {
        words[0] = g_App.resolution;
        words[1] = 1;
      } else if (tag == 256) {
        words[0] = g_App.width;
      } else if (tag == 257) {
        words[0] = g_App.length;
      }
      return 0;
    }
    case 4:
      g_App.sets.emplace_back(tag, data);
      return 0;
    case 5: {
      const auto* record = reinterpret_cast<const SDKPreviewPaintRecord*>(data);
      if (record->size != int32_t(sizeof(SDKPreviewPaintRecord))) return 1;
      HBRUSH brush = CreateSolidBrush(0x336699);
      FillRect(record->dc, &record->client, brush);
      DeleteObject(brush);
      ++g_App.paints;
      return 0;
    }
    default:
      return 0;
  }
}

class UpdatePane : public dlgtest::DriverDialogFixture<ZoomDriver> {
 protected:
  void SetUp() override {
    dlgtest::DriverDialogFixture<ZoomDriver>::SetUp();
    g_App = Application();
    const SDKRatC x = Tag("XResolution")->GetRat(0);
    g_App.resolution = x.m_Den ? x.m_Num / x.m_Den : 0;
    m_Driver->RegisterStatusCallback(PictureCallback, kUser);
    // The pane grows to the dialog's height when it opens and the dialog fits it; Escape closes.
    // The caption's ",0": the dialog works on the window the application selected.
    AddDialog("UPDATEPANE", {Control("SDKUpdate", "", 104, 8, 8, 120, 80, 0)}, "Update,0");
  }
  void TearDown() override {
    m_Driver->DropStatusCallback();
    dlgtest::DriverDialogFixture<ZoomDriver>::TearDown();
  }
  static SDKUpdateC* Pane(HWND dialog) { return dynamic_cast<SDKUpdateC*>(SDKControlOf(GetDlgItem(dialog, 104))); }
  static POINT OnScreen(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
  }
  // A left-button drag over the image window, then a right click inside it.
  static void DragThenRightClick(HWND image, POINT from, POINT to) {
    InputMouseButton(OnScreen(image, from.x, from.y), MouseButton::Left, true);
    InputMouseMove(OnScreen(image, to.x, to.y));
    InputMouseButton(OnScreen(image, to.x, to.y), MouseButton::Left, false);
    InputMouseButton(OnScreen(image, 5, 5), MouseButton::Right, true);
    InputMouseButton(OnScreen(image, 5, 5), MouseButton::Right, false);
  }
};

TEST_F(UpdatePane, AHalfWidthDragDoublesTheSizeAndBringsItsLeftEdgeToTheView) {
  int width = 0, fit = 0, before = 0, after = 0, level = -1;
  intptr_t zoomWord = 0, offset = 0;
  Run("UPDATEPANE", SDKUpdateC::kPreviewAllowed,
      DialogScript()
          .Call([&](HWND d) {
            // The picture covers the scan area at the scan resolution.
            g_App.width = int32_t(Pane(d)->FullWidth());
            g_App.length = int32_t(Pane(d)->FullLength());
            HWND image = Pane(d)->Image()->Window();
            RECT client{};
            GetClientRect(image, &client);
            width = client.right;
            fit = Pane(d)->Image()->FitSize();
            before = Pane(d)->Image()->DisplayedSize();
            DragThenRightClick(image, POINT{width / 4, 10}, POINT{width / 4 + width / 2, 40});
          })
          .Call([&](HWND d) {
            after = Pane(d)->Image()->DisplayedSize();
            level = Tag("TestZoom")->GetLong(0);
            zoomWord = g_App.LastSet(4096);
            offset = g_App.LastSet(286);
          })
          .Key(VK_ESCAPE));
  ASSERT_GT(width, 40);
  // The picture at the scan resolution fits the window's width exactly.
  EXPECT_EQ(fit, width);
  EXPECT_EQ(before, fit);
  EXPECT_EQ(after, 2 * before);
  EXPECT_EQ(level, 2);
  // The picture is told the new size over the area's width, and an offset that puts the
  // rectangle's left edge (half the old view, in the doubled picture) at the view's left, within a
  // scroll step.
  EXPECT_EQ(zoomWord, intptr_t((uint32_t(g_App.width) << 16) | uint32_t(after)));
  EXPECT_LE(std::abs(int(offset) - width / 2), after / 100 + 1);
  EXPECT_GT(g_App.paints, 0);
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(UpdatePane, RightClickWithoutARectangleAndAnIdleRefreshChangeNothing) {
  int before = 0, after = 0, paintsBefore = 0;
  Run("UPDATEPANE", SDKUpdateC::kPreviewAllowed,
      DialogScript()
          .Call([&](HWND d) {
            HWND image = Pane(d)->Image()->Window();
            before = Pane(d)->Image()->DisplayedSize();
            paintsBefore = g_App.paints;
            InputMouseButton(OnScreen(image, 5, 5), MouseButton::Right, true);
            InputMouseButton(OnScreen(image, 5, 5), MouseButton::Right, false);
            m_Driver->UpdateDialogs(1);
          })
          .Call([&](HWND d) { after = Pane(d)->Image()->DisplayedSize(); })
          .Key(VK_ESCAPE));
  EXPECT_EQ(after, before);
  EXPECT_EQ(Tag("TestZoom")->GetLong(0), 0);
  EXPECT_EQ(g_App.paints, paintsBefore);
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(UpdatePane, WithoutThePreviewOptionThereIsNoImageWindow) {
  bool hasImage = true;
  Run("UPDATEPANE", 0, DialogScript().Call([&](HWND d) { hasImage = Pane(d)->Image() != nullptr; }).Key(VK_ESCAPE));
  EXPECT_FALSE(hasImage);
  EXPECT_EQ(g_App.paints, 0);
  EXPECT_TRUE(m_Boxes.empty());
}

// Tab and the arrows walk the windows as on the preview pane (the selection is the Window tag);
// Delete takes the last front window away and resets the only one to the full area.
TEST_F(UpdatePane, KeysSelectAndDeleteTheWindows) {
  Tag("WindowCountFront")->SetLong(0, 2);
  Tag("WindowCountBack")->SetLong(0, 1);
  Tag("Window")->SetLong(0, 1);
  const SDKRatC fullWidth = Tag("ImageWidthInch")->GetRat(0);
  Tag("ImageWidthInch")->SetRat(0, SDKRatC(4));
  std::vector<int32_t> selected;
  auto record = [&](HWND) { selected.push_back(Tag("Window")->GetLong(0)); };
  SDKRatC widthAfterReset;
  int32_t frontAfterDelete = 0;
  Run("UPDATEPANE", SDKUpdateC::kPreviewAllowed,
      DialogScript()
          .Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, WPARAM(GetDlgItem(d, 104)), 1); })
          .Call(record)
          .Key(VK_TAB)
          .Call(record)
          .Key(VK_TAB)
          .Call(record)
          .Key(VK_TAB, {VK_SHIFT})
          .Call(record)
          .Key(VK_DOWN)
          .Call(record)
          .Key(VK_UP)
          .Call(record)
          .Key(VK_DELETE)
          .Call(record)
          .Call([&](HWND) { frontAfterDelete = Tag("WindowCountFront")->GetLong(0); })
          .Key(VK_DELETE)
          .Call([&](HWND) { widthAfterReset = Tag("ImageWidthInch")->GetRat(0); })
          .Key(VK_ESCAPE));
  EXPECT_EQ(selected, (std::vector<int32_t>{1, 2, -1, 2, -1, 2, 1}));
  EXPECT_EQ(frontAfterDelete, 1);
  EXPECT_EQ(widthAfterReset.m_Num * fullWidth.m_Den, fullWidth.m_Num * widthAfterReset.m_Den)
      << "the only front window covers the whole area again";
  EXPECT_TRUE(m_Boxes.empty());
}

// The driver's preview-refresh request repaints the picture once, though nothing else changed.
TEST_F(UpdatePane, ThePreviewRefreshRequestRepaintsOnce) {
  int idle = -1, requested = -1, again = -1;
  Run("UPDATEPANE", SDKUpdateC::kPreviewAllowed,
      DialogScript()
          .Call([&](HWND) {
            idle = g_App.paints;
            m_Driver->UpdateDialogs(1);
          })
          .Call([&](HWND) {
            idle = g_App.paints - idle;
            requested = g_App.paints;
            m_Driver->RequestPreviewRefresh();
            m_Driver->UpdateDialogs(1);
          })
          .Call([&](HWND) {
            requested = g_App.paints - requested;
            again = g_App.paints;
            m_Driver->UpdateDialogs(1);
          })
          .Call([&](HWND) { again = g_App.paints - again; })
          .Key(VK_ESCAPE));
  EXPECT_EQ(idle, 0);
  EXPECT_EQ(requested, 1);
  EXPECT_EQ(again, 0);
  EXPECT_FALSE(m_Driver->TakePreviewRefresh()) << "the pane took the request";
}

// The pane with a dragged rectangle shown, before the right click zooms into it.
TEST_F(UpdatePane, ThePaneWithItsRectangleLooksAsItsGolden) {
  const std::string rendered = testing::TempDir() + "update-pane.png";
  Run("UPDATEPANE", SDKUpdateC::kPreviewAllowed,
      DialogScript()
          .Call([&](HWND d) {
            HWND image = Pane(d)->Image()->Window();
            InputMouseButton(OnScreen(image, 10, 12), MouseButton::Left, true);
            InputMouseMove(OnScreen(image, 60, 50));
            InputMouseButton(OnScreen(image, 60, 50), MouseButton::Left, false);
          })
          .Render(rendered)
          .Key(VK_ESCAPE));
  const std::string difference = m470test::CompareWithGolden(rendered, "update-pane.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST(PreviewZoom, LevelsAndSizes) {
  struct Case {
    int32_t level, size;
  };
  for (const Case c : {Case{0, 300}, Case{1, 450}, Case{2, 600}, Case{3, 750}, Case{-1, 150}, Case{-2, 75}}) {
    EXPECT_EQ(SDKZoomSize(300, c.level), c.size) << c.level;
    EXPECT_EQ(SDKZoomLevel(300, c.size), c.level) << c.size;
  }
  EXPECT_EQ(SDKZoomSize(1, -3), 1);
  EXPECT_EQ(SDKZoomLevel(300, 0), -150);
}

TEST(PreviewZoom, ZoomWordKeepsTheRatioWithinFifteenBits) {
  struct Case {
    uint32_t size, full, word;
  };
  for (const Case c : {Case{600, 2550, (2550u << 16) | 600u}, Case{40000, 80000, (2u << 16) | 1u},
                       Case{40000, 50001, (32767u << 16) | 26212u}, Case{50001, 40000, (26213u << 16) | 32767u},
                       Case{0, 50000, 32767u << 16}}) {
    EXPECT_EQ(SDKPackZoom(c.size, c.full), c.word) << c.size << " over " << c.full;
  }
}

}  // namespace
