// The controls rendered headless in their host dialog, compared with the golden picture
// (tests/data/ui/controls/; scripts/controls-goldens.sh rewrites it), and the transparent bitmap.

#include <gtest/gtest.h>

#include "platform/ui/Resources.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/controls/ControlsTestDialog.h"

namespace controlstest {
namespace {

// SetUp registers a picture under each of these ids; the two differ only in the colour of the
// inner box.
constexpr uint16_t kTestBitmap = 9631;
constexpr uint16_t kOtherBitmap = 9632;

// 24 x 16: white all round a dark blue box, with a red box in its middle.
ImageResource Picture(uint32_t inner) {
  // The pixels are one 32-bit value each, 0xAARRGGBB, in rows of 24 without padding.
  ImageResource image;
  image.width = 24;
  image.height = 16;
  image.pixels.assign(size_t(24 * 16), 0xFFFFFFFFu);  // BGRA white
  for (int y = 3; y < 13; ++y) {
    // The box covers x 4 to 19 and y 3 to 12, and the inner colour fills x 9 to 14 over the same
    // rows. The tests below rely on this: (1, 1) is white, (5, 4) dark blue and (10, 8) the inner
    // colour.
    for (int x = 4; x < 20; ++x) image.pixels[size_t(y * 24 + x)] = (x >= 9 && x < 15) ? inner : 0xFF000080u;
  }
  return image;
}

class ControlPictures : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    AddBitmap(brisko::ToolModule(), MAKEINTRESOURCEA(kTestBitmap), Picture(0xFFFF0000u));
    AddBitmap(brisko::ToolModule(), MAKEINTRESOURCEA(kOtherBitmap), Picture(0xFF00FF00u));
  }
};

TEST_F(ControlPictures, TheControlsLookAsTheirGolden) {
  m470test::TestSysroot sysroot;
  const std::string render = (sysroot.Root() / "controls.png").string();
  // The bars are bound to the addresses of these two variables, so they are declared before the
  // dialog and outlive it.
  uint8_t gain = 128;
  uint16_t led = 6000;
  // The host runs this at the end of its OnInitDialog, when the controls are attached and the
  // graphs and the strip have been initialised.
  HostDialog dialog([&](HostDialog& d) {
    d.m_Graph.SetDivisions(10);
    d.m_Graph.SetFullScale(4095);
    // A line rising from about 600 to 3800 in which every 97th element drops by 200: element 97 is
    // 745, while element 98 is 947. With far more elements than the graph has columns, the picture
    // also depends on how they are shrunk.
    d.m_Graph.DrawCurve(Line(2000, [](size_t i) { return 600 + (i * 3000 / 2000) + (i % 97 == 0 ? 0 : 200); }),
                        CSumBuf::kShrinkMin);
    d.m_GraphRgb.SetDivisions(4);
    d.m_GraphRgb.SetFullScale(255);
    d.m_GraphRgb.DrawCurves3(Line(60, [](size_t i) { return 200 - i; }), Line(60, [](size_t i) { return 120 + i; }),
                             Line(60, [](size_t i) { return 40 + (i % 10) * 4; }), CSumBuf::kShrinkMin);
    // Every second pixel of row 2 is set, which gives a dotted line.
    for (int x = 0; x < 200; x += 2) d.m_Memory.SetPixel(x, 2, RGB(0, 0, 128));
    d.m_Picture.SetBitmapId(kTestBitmap);
    d.m_GainBar.BindValue(&gain);
    d.m_LedBar.BindValue(&led);
  });
  // The script has to be queued before DoModal, which returns only when the dialog closes. The
  // picture is taken before the click that closes it.
  QueueDialogScript(DialogScript().Wait(100).Render(render).Click(IDCANCEL));
  ASSERT_EQ(dialog.DoModal(), IDCANCEL);
  // An empty text means that the pictures agree; otherwise it says how they differ.
  const std::string difference = m470test::CompareWithGolden(render, "controls/controls.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST_F(ControlPictures, ABitmapShowsTheDialogThroughItsWhiteAndIsLoadedOnce) {
  HostDialog* host = nullptr;
  HostDialog dialog([&](HostDialog& d) {
    // The dialog hands out its own address when it opens, and the script step uses it while the
    // dialog is still running.
    host = &d;
    d.m_Picture.SetBitmapId(kTestBitmap);
  });
  QueueDialogScript(DialogScript()
                        .Call([&](HWND) {
                          HWND picture = host->m_Picture.m_hWnd;
                          // The corner of the picture is white, so the dialog's face colour has to
                          // show there.
                          EXPECT_EQ(PixelOf(picture, 1, 1), GetSysColor(COLOR_BTNFACE));
                          EXPECT_EQ(PixelOf(picture, 5, 4), RGB(0, 0, 128));
                          EXPECT_EQ(PixelOf(picture, 10, 8), RGB(255, 0, 0));
                          EXPECT_TRUE(host->m_Picture.Loaded());
                          // A later id does not replace the loaded picture.
                          host->m_Picture.SetBitmapId(kOtherBitmap);
                          // Without a forced repaint the old pixels would stay on the window, and
                          // the check would pass whatever bitmap the control held.
                          InvalidateRect(picture, nullptr, TRUE_);
                          EXPECT_EQ(PixelOf(picture, 10, 8), RGB(255, 0, 0));
                        })
                        .Click(IDCANCEL));
  ASSERT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(ControlPictures, ABitmapWithoutIdOrResourcePaintsNothing) {
  struct Case {
    uint16_t id;
  };
  // 0 stands for no id set, and 9699 is an id under which SetUp registers no bitmap.
  const Case cases[] = {{0}, {9699}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HostDialog* host = nullptr;
    HostDialog dialog([&](HostDialog& d) {
      host = &d;
      d.m_Picture.SetBitmapId(c.id);
    });
    QueueDialogScript(DialogScript()
                          .Call([&](HWND) {
                            EXPECT_EQ(PixelOf(host->m_Picture.m_hWnd, 10, 8), GetSysColor(COLOR_BTNFACE));
                            // Reading the pixel first makes the control paint, so this shows that
                            // the paint itself loaded nothing.
                            EXPECT_FALSE(host->m_Picture.Loaded());
                          })
                          .Click(IDCANCEL));
    ASSERT_EQ(dialog.DoModal(), IDCANCEL);
  }
}

}  // namespace
}  // namespace controlstest
