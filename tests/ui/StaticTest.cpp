// Statics: notifications with SS_NOTIFY, images handed in and out, and the pixels of each kind.

#include "platform/ui/Resources.h"
#include "platform/ui/controls/Static.h"
#include "tests/ui/ControlTestSupport.h"

namespace ctltest {
namespace {

// Creates static controls of several styles and checks what they send to the parent, which handles
// they hold and which pixels they paint. Clicks reach the parent as commands that Commands()
// filters by code, while Render() gives a canvas whose pixels are compared with system or chosen
// colours. Images and brushes are made and freed by the tests themselves, after the windows that
// use them are destroyed.
class StaticTest : public ControlTest {};

TEST_F(StaticTest, NotifyStyleSendsClicksOthersPassThrough) {
  HWND quiet = Make("Static", "Quiet", SS_LEFT, RECT{10, 10, 110, 30}, 600);
  HWND notify = Make("Static", "Notify", SS_LEFT | SS_NOTIFY, RECT{10, 40, 110, 60}, 601);
  // Without SS_NOTIFY the control answers HTTRANSPARENT, which lets the mouse through to the
  // window beneath, so the click below gives no command.
  EXPECT_EQ(SendMessageA(quiet, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessageA(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  Click(quiet);
  EXPECT_TRUE(Commands(STN_CLICKED).empty());
  Click(notify);
  auto clicked = Commands(STN_CLICKED);
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0].from, notify);
  EXPECT_EQ(clicked[0].id, 601);
  SendMessageA(notify, WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_EQ(Commands(STN_DBLCLK).size(), 1u);
}

TEST_F(StaticTest, IconsAndBitmapsGoInAndOut) {
  std::vector<uint32_t> red(32 * 32, 0xFFFF0000u);
  HICON first = CreateIconFromBgra(32, 32, red.data(), 0, 0);
  HICON second = CreateIconFromBgra(32, 32, red.data(), 0, 0);
  HWND icon = Make("Static", "", SS_ICON, RECT{10, 10, 20, 20}, 602);
  // Setting an image returns the one it replaces: 0 the first time, then the first icon. The
  // caller thus gets the old handle back and remains the one to destroy it.
  EXPECT_EQ(SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(first), 0), 0);
  EXPECT_EQ(SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(second), 0), reinterpret_cast<LRESULT>(first));
  EXPECT_EQ(SendMessageA(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(second));
  EXPECT_EQ(SendMessageA(icon, STM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(second));
  // The control takes the icon's size and shows it.
  RECT r;
  GetClientRect(icon, &r);
  EXPECT_EQ(r.right, 32);
  EXPECT_EQ(r.bottom, 32);
  auto canvas = Render(icon);
  EXPECT_EQ(canvas->At(16, 16), RGB(255, 0, 0));
  // A bitmap is no image for an icon static.
  std::vector<uint32_t> blue(8 * 4, 0xFF0000FFu);
  HBITMAP bitmap = CreateBitmapFromBgra(8, 4, blue.data());
  EXPECT_EQ(SendMessageA(icon, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
  // The 8 by 4 bitmap is centred in a control of 40 by 20, so it covers x 16 to 23 and y 8 to 11.
  // Point (20, 10) lies in it and (2, 2) outside.
  HWND picture = Make("Static", "", SS_BITMAP | SS_CENTERIMAGE, RECT{10, 50, 50, 70}, 603);
  EXPECT_EQ(SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
  EXPECT_EQ(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
  auto centred = Render(picture);
  EXPECT_EQ(centred->At(20, 10), RGB(0, 0, 255));
  EXPECT_NE(centred->At(2, 2), RGB(0, 0, 255));
  // The windows go first, so no control is left holding a handle that has been deleted.
  DestroyWindow(icon);
  DestroyWindow(picture);
  DestroyIcon(first);
  DestroyIcon(second);
  DeleteObject(bitmap);
}

TEST_F(StaticTest, RectanglesFramesAndLines) {
  struct Case {
    DWORD style;
    POINT at;
    int colour;
  };
  // The control is 50 by 30. Filled rectangles are probed inside, frames and the vertical line on
  // the left edge at x = 0. The horizontal etched line is two rows thick, shadow in row 0 and
  // highlight in row 1, so it is probed twice.
  const Case cases[] = {
      {SS_BLACKRECT, {10, 10}, COLOR_3DDKSHADOW}, {SS_GRAYRECT, {10, 10}, COLOR_3DSHADOW},
      {SS_WHITERECT, {10, 10}, COLOR_3DHILIGHT},  {SS_BLACKFRAME, {0, 10}, COLOR_3DDKSHADOW},
      {SS_ETCHEDHORZ, {20, 0}, COLOR_3DSHADOW},   {SS_ETCHEDHORZ, {20, 1}, COLOR_3DHILIGHT},
      {SS_ETCHEDVERT, {0, 10}, COLOR_3DSHADOW},   {SS_ETCHEDFRAME, {0, 10}, COLOR_3DSHADOW},
  };
  for (const Case& c : cases) {
    HWND s = Make("Static", "", c.style, RECT{10, 10, 60, 40}, 604);
    auto canvas = Render(s);
    EXPECT_EQ(canvas->At(c.at.x, c.at.y), GetSysColor(c.colour)) << "style " << c.style;
    DestroyWindow(s);
  }
}

TEST_F(StaticTest, TextUsesTheParentBrushAndGraysWhenDisabled) {
  staticBrush = CreateSolidBrush(RGB(200, 0, 0));
  HWND text = Make("Static", "Some &label", SS_LEFT, RECT{10, 10, 150, 30}, 605);
  auto canvas = Render(text);
  EXPECT_EQ(canvas->At(140, 18), RGB(200, 0, 0));
  // The text is judged by counting pixels, not by comparing a picture, so the test doesn't depend
  // on the exact shape of the letters.
  EXPECT_GT(CountIn(*canvas, RECT{0, 0, 140, 20}, IsDark), 10);
  EnableWindow(text, FALSE_);
  auto disabled = Render(text);
  // A disabled label must lose its dark pixels entirely and show gray ones instead.
  EXPECT_EQ(CountIn(*disabled, RECT{0, 0, 140, 20}, IsDark), 0);
  EXPECT_GT(CountIn(*disabled, RECT{0, 0, 140, 20}, [](COLORREF c) { return c == GetSysColor(COLOR_GRAYTEXT); }), 10);
  DestroyWindow(text);
  DeleteObject(staticBrush);
  // The fixture's field is cleared along with the brush, so that no later paint picks up a deleted
  // handle.
  staticBrush = nullptr;
}

TEST_F(StaticTest, OwnerDrawAsksTheParent) {
  HWND s = Make("Static", "", SS_OWNERDRAW, RECT{10, 10, 50, 30}, 606);
  // The list is emptied so that the single entry expected below comes from this one Render.
  drawItems.clear();
  Render(s);
  ASSERT_EQ(drawItems.size(), 1u);
  EXPECT_EQ(drawItems[0].CtlType, UINT(ODT_STATIC));
  EXPECT_EQ(drawItems[0].CtlID, 606u);
}

TEST_F(StaticTest, TextChangesAreKept) {
  HWND s = Make("Static", "before", SS_LEFT, RECT{10, 10, 150, 30}, 607);
  SetWindowTextA(s, "after");
  EXPECT_EQ(GetWindowTextString(s), "after");
}

}  // namespace
}  // namespace ctltest
