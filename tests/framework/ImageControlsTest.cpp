// The picture controls in a driver dialog: the image list shows the bitmap of its tag's value and
// steps the tag on clicks, the owner-draw control hands its messages to the driver's function, the
// animation host holds the painter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "framework/dialogs/SDKImageControls.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/framework/TagTestDriver.h"

namespace {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

// Plays scripted dialogs against a driver with one long tag and checks what the picture controls
// leave on the screen, in the tag and in the driver's function. A test first adds its bitmaps and
// a dialog template, then Run plays a DialogScript whose lambdas look at the live controls. What
// they find is copied into locals and compared after Run, when the dialog's windows are gone. The
// owner-draw tests also share the global g_OwnerDrawCalls, which their SetUp empties. The
// resampling tests need no dialog and call the static Resample directly.
class PictureDriver : public BrskDriverC {
 public:
  // The value picks the picture: the list looks for a bitmap named after the base name in its text
  // plus the value, so LEVEL with value 2 shows LEVEL2.
  tagtest::TestLongTagC m_Level{this, "TestLevel3", 0, tagtest::LongChoices::List({0, 1, 2}, 0)};
};

// Picture pixels are 0xAARRGGBB with full alpha, while GetPixel answers a COLORREF, 0x00BBGGRR.
// Red is therefore 0xFFFF0000 in a bitmap and 0x0000FF on the screen, and the two sets must not be
// mixed.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kMagenta = 0xFFFF00FFu;
constexpr COLORREF kRedRef = 0x0000FF, kGreenRef = 0x00FF00, kBlueRef = 0xFF0000, kMagentaRef = 0xFF00FF;

// Pixels lie row by row without padding, so pixel (x, y) is at y * w + x. The masked-image test
// relies on this when it paints into the result.
ImageResource Solid(int w, int h, uint32_t colour) {
  ImageResource image;
  image.width = w;
  image.height = h;
  image.pixels.assign(size_t(w) * size_t(h), colour);
  return image;
}

class PictureControls : public dlgtest::DriverDialogFixture<PictureDriver> {
 protected:
  // One bitmap for each choice of the tag, so that no click lands on a value without a picture.
  void AddLevels() {
    AddBitmap(m_Module, "LEVEL0", Solid(16, 12, kRed));
    AddBitmap(m_Module, "LEVEL1", Solid(16, 12, kGreen));
    AddBitmap(m_Module, "LEVEL2", Solid(16, 12, kBlue));
  }
  // Null when the window's control is not an image list. The tests use the result unchecked, so
  // pass only ids of SDKImageList controls, and only while the dialog is open.
  static SDKImageListC* ImageList(HWND dialog, int id) {
    return dynamic_cast<SDKImageListC*>(SDKControlOf(GetDlgItem(dialog, id)));
  }
  // A pixel of the control's picture as the screen shows it.
  static COLORREF PixelOf(HWND dialog, int id, int x, int y) {
    HWND inner = Inner(dialog, id);
    // WM_PAINT waits until the queue has nothing else. Without painting here at once, the pixel
    // read after a click could still belong to the previous picture.
    UpdateWindow(inner);
    HDC dc = GetDC(inner);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(inner, dc);
    return c;
  }
};

TEST_F(PictureControls, ImageListShowsEachLevelAndClicksCycleThroughThem) {
  AddLevels();
  AddDialog("IMAGELIST", {Control("SDKImageList", "TestLevel3,LEVEL", 101, 8, 8, 40, 30, WS_TABSTOP)});
  std::vector<int32_t> values;
  std::vector<std::pair<int32_t, COLORREF>> seen;
  // Value and pixel are taken in the same step, so each pair shows whether the picture kept up
  // with the tag.
  auto look = [&](HWND d) { seen.emplace_back(Tag("TestLevel3")->GetLong(0), PixelOf(d, 101, 4, 4)); };
  Run("IMAGELIST", DialogScript()
                       .Call([&](HWND d) {
                         values = ImageList(d, 101)->Values();
                         look(d);
                       })
                       .Click(101)
                       .Call(look)
                       .Click(101)
                       .Call(look)
                       .Click(101)
                       .Call(look)
                       .Click(IDCANCEL));
  EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2}));
  // Four looks for three clicks: 0 before the first, then 1, 2 and back to 0 after the last
  // choice.
  const std::vector<std::pair<int32_t, COLORREF>> expected = {{0, kRedRef}, {1, kGreenRef}, {2, kBlueRef}, {0, kRedRef}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(PictureControls, SpaceStepsTheFocusedImageListAndFocusIsFramedInTheDialog) {
  AddBitmap(m_Module, "KEYS0", Solid(16, 12, kRed));
  AddBitmap(m_Module, "KEYS1", Solid(16, 12, kGreen));
  AddDialog("IMAGELIST", {Control("SDKImageList", "TestLevel3,KEYS", 101, 8, 8, 40, 30, WS_TABSTOP)});
  // No choice of the tag is -1, so the check below also fails if the script never got as far as
  // reading it.
  int32_t level = -1;
  std::vector<COLORREF> framed, unframed;
  // The dotted line one pixel above the control, in the dialog.
  auto frameCorner = [](HWND d) {
    RECT r{};
    GetWindowRect(GetDlgItem(d, 101), &r);
    // One pixel up and left of the control's own rectangle, which is the dialog's surface. The
    // point is converted because GetWindowRect answers in screen coordinates and the dialog's DC
    // counts from its client area.
    POINT corner{r.left - 1, r.top - 1};
    ScreenToClient(d, &corner);
    HDC dc = GetDC(d);
    std::vector<COLORREF> line;
    // A single pixel could fall into a gap of the dotted line and look like the background, so
    // eight in a row are compared.
    for (int k = 0; k < 8; ++k) line.push_back(GetPixel(dc, corner.x + k, corner.y));
    ReleaseDC(d, dc);
    return line;
  };
  Run("IMAGELIST", DialogScript()
                       .Call([&](HWND d) {
                         SetFocus(GetDlgItem(d, 101));
                         framed = frameCorner(d);
                         // Moving the focus away should take the frame off, which gives the second
                         // sample to compare with.
                         SetFocus(GetDlgItem(d, IDOK));
                         unframed = frameCorner(d);
                         // Key input goes to the window with the focus, so the list must have it
                         // back before the space key.
                         SetFocus(GetDlgItem(d, 101));
                       })
                       .Key(VK_SPACE)
                       .Call([&](HWND) { level = Tag("TestLevel3")->GetLong(0); })
                       .Click(IDCANCEL));
  EXPECT_EQ(level, 1);
  EXPECT_NE(framed, unframed);
}

TEST_F(PictureControls, ValueWithoutABitmapKeepsTheImageShownLast) {
  // GAP1 is left out on purpose, so the first click takes the tag to a value that has no picture.
  AddBitmap(m_Module, "GAP0", Solid(16, 12, kRed));
  AddBitmap(m_Module, "GAP2", Solid(16, 12, kBlue));
  AddDialog("IMAGELIST", {Control("SDKImageList", "TestLevel3,GAP", 101, 8, 8, 40, 30, WS_TABSTOP)});
  std::vector<int32_t> values;
  COLORREF atOne = 0;
  int32_t level = -1;
  Run("IMAGELIST", DialogScript()
                       .Call([&](HWND d) { values = ImageList(d, 101)->Values(); })
                       .Click(101)
                       .Call([&](HWND d) {
                         level = Tag("TestLevel3")->GetLong(0);
                         atOne = PixelOf(d, 101, 4, 4);
                       })
                       .Click(IDCANCEL));
  // Values lists only the values that have a bitmap, yet the click follows the tag's own choices:
  // the tag goes from 0 to 1, not to 2, and the red of GAP0 stays.
  EXPECT_EQ(values, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(level, 1);
  EXPECT_EQ(atOne, kRedRef);
}

TEST_F(PictureControls, MaskedImageIsCentredBothWaysAndItsCornerColourIsTransparent) {
  ImageResource framed = Solid(20, 10, kMagenta);
  // Leaves a magenta border two pixels wide around a green field of 16 x 6, so that the corner and
  // the middle differ in colour.
  for (int y = 2; y < 8; ++y)
    for (int x = 2; x < 18; ++x) framed.pixels[size_t(y) * 20 + size_t(x)] = kGreen;
  AddBitmap(m_Module, "FRAMED0", framed);
  AddDialog("IMAGELIST", {Control("SDKImageList",
                                  "TestLevel3,FRAMED<?xml?><properties mask='1' center='horizontal'/>", 101, 8, 8,
                                  60, 40, WS_TABSTOP)});
  uint32_t options = 0;
  RECT client{};
  COLORREF corner = 0, middle = 0, outside = 0;
  Run("IMAGELIST", DialogScript()
                       .Call([&](HWND d) {
                         options = ImageList(d, 101)->Options();
                         GetClientRect(Inner(d, 101), &client);
                         // Top left of the centred picture: in a client 100 wide it starts at (100
                         // - 20) / 2 = 40. Adding 10 and 5 then hits the middle of the 20 x 10
                         // picture, while (1, 1) lies outside it.
                         const int x = (client.right - 20) / 2, y = (client.bottom - 10) / 2;
                         corner = PixelOf(d, 101, x, y);
                         middle = PixelOf(d, 101, x + 10, y + 5);
                         outside = PixelOf(d, 101, 1, 1);
                       })
                       .Click(IDCANCEL));
  // The text asks only for horizontal centring, but both centring flags are expected.
  EXPECT_EQ(options, SDKImageListC::kMask | SDKImageListC::kCentreHorizontally | SDKImageListC::kCentreVertically);
  EXPECT_GT(client.bottom, 10);
  EXPECT_EQ(middle, kGreenRef);
  EXPECT_NE(corner, kMagentaRef);
  // A transparent corner shows what lies behind the picture, so it must equal a point the picture
  // does not cover. Not being magenta alone would not prove that.
  EXPECT_EQ(corner, outside);
}

struct ShrinkCase {
  const char* properties;
  int bitmapWidth, bitmapHeight;
  int width, height;  // in the list; 0 for the client's size
};

class ImageListShrink : public PictureControls, public testing::WithParamInterface<ShrinkCase> {};

// The factor counts only together with shrink='1': 100 x 60 at 50 becomes 50 x 30, but stays 100 x
// 60 with shrink='0' or without the attribute. With shrink='1' alone, only a picture larger than
// the client changes, as 900 x 700 does.
TEST_P(ImageListShrink, GivesTheImagesTheirSize) {
  const ShrinkCase& c = GetParam();
  // Each size under its own name: a module keeps its bitmaps.
  const std::string base = "SHRINK" + std::to_string(c.bitmapWidth) + "X";
  // The X keeps the width apart from the tag's value: width 100 and value 0 give SHRINK100X0.
  // Value 0 is enough, as the size is read before any click.
  AddBitmap(m_Module, (base + "0").c_str(), Solid(c.bitmapWidth, c.bitmapHeight, kRed));
  const std::string text = "TestLevel3," + base + "<?xml?><properties " + c.properties + "/>";
  AddDialog("IMAGELIST", {Control("SDKImageList", text.c_str(), 101, 8, 8, 100, 60, WS_TABSTOP)});
  int width = 0, height = 0;
  RECT client{};
  Run("IMAGELIST", DialogScript()
                       .Call([&](HWND d) {
                         GetClientRect(GetDlgItem(d, 101), &client);
                         width = ImageList(d, 101)->ImageWidth();
                         height = ImageList(d, 101)->ImageHeight();
                       })
                       .Click(IDCANCEL));
  // If the client were smaller than 100 x 60, fitting to it could change the results expected for
  // the small bitmaps, so the test stops here.
  ASSERT_GT(client.right, 100);  // the control is larger than the small bitmaps
  ASSERT_GT(client.bottom, 60);
  EXPECT_EQ(width, c.width ? c.width : client.right);
  EXPECT_EQ(height, c.height ? c.height : client.bottom);
}

// Half of 100 x 60 is 50 x 30: the factor is whole per cent.
INSTANTIATE_TEST_SUITE_P(Options, ImageListShrink,
                         testing::Values(ShrinkCase{"shrink='1' shrinkfactor='50'", 100, 60, 50, 30},
                                         ShrinkCase{"shrink='1'", 100, 60, 100, 60},
                                         ShrinkCase{"shrinkfactor='50'", 100, 60, 100, 60},
                                         ShrinkCase{"shrink='1'", 900, 700, 0, 0},
                                         ShrinkCase{"shrink='0' shrinkfactor='50'", 100, 60, 100, 60}));

struct ResampleCase {
  const char* what;
  std::vector<uint32_t> source;
  int sourceWidth, sourceHeight, width, height;
  std::vector<uint32_t> expected;
};

class ImageListResample : public testing::TestWithParam<ResampleCase> {};

TEST_P(ImageListResample, AveragesTheAreaEachPixelCovers) {
  const ResampleCase& c = GetParam();
  // Further rules in the cases: the blue values 16, 32, 48 and 66 average 40.5, which rounds up to
  // 41 = 0x29. The result is opaque even where the source alpha is 0, and a width of 0 gives an
  // empty vector.
  EXPECT_EQ(SDKImageListC::Resample(c.source.data(), c.sourceWidth, c.sourceHeight, c.width, c.height), c.expected);
}

// Three pixels onto two: each target takes one whole pixel and half of the middle one.
INSTANTIATE_TEST_SUITE_P(
    Areas, ImageListResample,
    testing::Values(ResampleCase{"thirds", {0xFF000000, 0xFF5A5A5A, 0xFFB4B4B4}, 3, 1, 2, 1, {0xFF1E1E1E, 0xFF969696}},
                    ResampleCase{"halves round up", {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000042}, 2, 2, 1, 1, {0xFF000029}},
                    ResampleCase{"same size", {0x00102030}, 1, 1, 1, 1, {0xFF102030}},
                    ResampleCase{"twice as large", {0xFF0000FF}, 1, 1, 2, 1, {0xFF0000FF, 0xFF0000FF}},
                    ResampleCase{"empty target", {0xFF000000}, 1, 1, 0, 1, {}}));

// ---- Owner-draw control ----

struct OwnerDrawCall {
  // The number in front of the comma in the control's text, handed back with each call.
  int32_t user;
  UINT message;
  // Only the fact that WM_CREATE came with its creation data is kept, since that pointer is good
  // only during the message.
  bool withCreation;
};
// Global because the registered function is a plain C function and cannot reach the fixture. The
// order of arrival is kept, as the first and last entries are checked.
std::vector<OwnerDrawCall> g_OwnerDrawCalls;

// A driver's function as one would write it: what it does not handle goes to the default.
extern "C" int32_t RecordOwnerDraw(SDKDriverBaseC*, int32_t user, HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  // Recorded before it is handled: DefWindowProcA may send further messages to the same window,
  // and these would otherwise stand in front of the one that caused them.
  g_OwnerDrawCalls.push_back({.user = user, .message = message, .withCreation = message == WM_CREATE && lParam != 0});
  if (message == WM_USER + 7) return 0;
  return int32_t(DefWindowProcA(window, message, wParam, lParam));
}

class OwnerDrawControl : public PictureControls {
 protected:
  void SetUp() override {
    PictureControls::SetUp();
    // The list outlives each test, so calls from an earlier one must go before a dialog opens.
    g_OwnerDrawCalls.clear();
    SDKRegisterOwnerDrawFunction("RecordOwnerDraw", RecordOwnerDraw);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order, with the name set to null before the base fixture is taken
    // down.
    SDKRegisterOwnerDrawFunction("RecordOwnerDraw", nullptr);
    PictureControls::TearDown();
  }
  bool Got(UINT message) const {
    for (const OwnerDrawCall& c : g_OwnerDrawCalls) {
      if (c.message == message) return true;
    }
    return false;
  }
};

TEST_F(OwnerDrawControl, TheExportGetsEveryMessageOfItsWindow) {
  AddDialog("OWNERDRAW", {Control("SDKOwnerDraw", "7,RecordOwnerDraw", 102, 8, 8, 40, 20, WS_TABSTOP)});
  HWND focus = nullptr, control = nullptr;
  LRESULT custom = -1;
  Run("OWNERDRAW", DialogScript()
                       .Click(102)
                       .Call([&](HWND d) {
                         control = GetDlgItem(d, 102);
                         focus = GetFocus();
                         // SendMessageA returns the window procedure's own result, so the
                         // function's 0 replaces the -1 set above.
                         custom = SendMessageA(control, WM_USER + 7, 0, 0);
                       })
                       .Click(IDCANCEL));
  // front() and back() below need a list that is not empty, so a short one ends the test here.
  ASSERT_GE(g_OwnerDrawCalls.size(), 5u);
  EXPECT_EQ(g_OwnerDrawCalls.front().message, UINT(WM_CREATE));
  EXPECT_TRUE(g_OwnerDrawCalls.front().withCreation);
  // Windows sends WM_NCCREATE before WM_CREATE and WM_NCDESTROY after WM_DESTROY. Neither is
  // expected here, so the function's share runs from WM_CREATE to WM_DESTROY.
  EXPECT_EQ(g_OwnerDrawCalls.back().message, UINT(WM_DESTROY));
  for (const OwnerDrawCall& c : g_OwnerDrawCalls) EXPECT_EQ(c.user, 7);
  EXPECT_TRUE(Got(SDKImageC::kRefreshMessage));
  EXPECT_TRUE(Got(WM_PAINT));
  EXPECT_TRUE(Got(WM_LBUTTONDOWN));
  EXPECT_TRUE(Got(WM_LBUTTONUP));
  EXPECT_TRUE(Got(WM_USER + 7));
  EXPECT_EQ(custom, 0);
  EXPECT_EQ(focus, control);
}

TEST_F(OwnerDrawControl, WithoutAnExportTheControlIsAPlainWindow) {
  // A number followed by anything but a comma names no export.
  AddDialog("OWNERDRAW", {Control("SDKOwnerDraw", "7;RecordOwnerDraw", 102, 8, 8, 40, 20, WS_TABSTOP),
                          Control("SDKOwnerDraw", "8,NoSuchExport", 103, 8, 40, 40, 20, WS_TABSTOP)});
  std::string name;
  bool exported = true;
  Run("OWNERDRAW", DialogScript()
                       .Click(102)
                       .Click(103)
                       .Call([&](HWND d) {
                         auto* first = dynamic_cast<SDKImageC*>(SDKControlOf(GetDlgItem(d, 102)));
                         auto* second = dynamic_cast<SDKImageC*>(SDKControlOf(GetDlgItem(d, 103)));
                         name = first->ExportName();
                         // One flag covers both controls: the text with the semicolon, and the
                         // well-formed text whose name is not registered.
                         exported = first->HasExport() || second->HasExport();
                       })
                       .Click(IDCANCEL));
  EXPECT_EQ(name, "");
  EXPECT_FALSE(exported);
  // SetUp did register RecordOwnerDraw, and both controls were clicked, so an empty list shows
  // that neither control found its way to it.
  EXPECT_TRUE(g_OwnerDrawCalls.empty());
  EXPECT_TRUE(m_Boxes.empty());
}

// ---- Animation host ----

TEST_F(PictureControls, AnimationHostHoldsAStillPainter) {
  AddDialog("ANIMATE", {Control("SDKAnimate", "anything", 103, 8, 8, 40, 30, WS_GROUP)});
  std::string cls;
  int id = 0;
  RECT host{}, painter{};
  int32_t frame = -2;
  // The starting values are the opposite of what is expected, so a lambda that never ran cannot
  // pass.
  bool cycling = true, bound = true;
  Run("ANIMATE", DialogScript()
                     .Call([&](HWND d) {
                       auto* control = dynamic_cast<SDKAnimateC*>(SDKControlOf(GetDlgItem(d, 103)));
                       HWND p = control->Painter();
                       char name[64] = {};
                       GetClassNameA(p, name, sizeof name);
                       cls = name;
                       // The painter is a window of its own inside the host but carries the host's
                       // id, 103.
                       id = GetDlgCtrlID(p);
                       GetClientRect(GetDlgItem(d, 103), &host);
                       GetClientRect(p, &painter);
                       // Frame and timer are read before the script's wait of 1500 ms. The wait
                       // only keeps the dialog running, so that a message box raised meanwhile
                       // would show up in m_Boxes.
                       frame = SDKPainterFrame(p);
                       cycling = SDKPainterTimerRunning(p);
                       bound = control->Tag() != nullptr;
                     })
                     .Wait(1500)
                     .Click(IDCANCEL));
  EXPECT_EQ(cls, kSDKPainterClass);
  EXPECT_EQ(id, 103);
  EXPECT_EQ(painter.right, host.right);
  EXPECT_EQ(painter.bottom, host.bottom);
  EXPECT_EQ(frame, 0);
  EXPECT_FALSE(cycling);
  // The control's text names no tag of this driver, and the control must accept that without a tag
  // and without a message box.
  EXPECT_FALSE(bound);
  EXPECT_TRUE(m_Boxes.empty());
}

}  // namespace
