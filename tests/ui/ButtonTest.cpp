// Buttons through messages and through the input path: clicks, check cycles, radio groups, keys,
// dialog codes, owner drawing and a few pixels of the classic look.

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/controls/Button.h"
#include "tests/ui/ControlTestSupport.h"

namespace ctltest {
namespace {

// Exercises the button control in its various styles, driven by direct messages and by simulated
// mouse and keyboard input. Each test makes its buttons as children of the fixture's parent
// window, acts on them, and then reads their state, the notifications the parent recorded, or the
// pixels of a rendering. The recorded clicks add up over a test, so the expected counts are
// totals. Rectangles passed to Make are in the parent's coordinates, while pixel positions count
// from the button's own corner.
class ButtonTest : public ControlTest {};

enum class ClickBy { Mouse, Message, Space };

struct CheckCycleCase {
  const char* name;
  DWORD style;
  ClickBy by;
  // One expected state for each click; the length of the list is also the number of clicks made.
  std::vector<LRESULT> afterEachClick;
};

class ButtonCheckCycleTest : public ControlTest, public testing::WithParamInterface<CheckCycleCase> {};

TEST_P(ButtonCheckCycleTest, EachClickChangesTheCheckAndSendsClicked) {
  const CheckCycleCase& c = GetParam();
  HWND button = Make("Button", "&Option", c.style | WS_TABSTOP, RECT{10, 10, 150, 30}, 101);
  for (size_t i = 0; i < c.afterEachClick.size(); ++i) {
    switch (c.by) {
      case ClickBy::Mouse:
        Click(button);
        break;
      case ClickBy::Message:
        SendMessageA(button, BM_CLICK, 0, 0);
        break;
      case ClickBy::Space:
        // Keys go to the window with the focus, so the button needs it before the space bar is
        // pressed.
        SetFocus(button);
        Key(VK_SPACE);
        break;
    }
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), c.afterEachClick[i]) << "click " << i + 1;
    auto clicked = Commands(BN_CLICKED);
    // Every click must notify the parent, also where the check state does not change. The test
    // stops here on a mismatch because back() needs a non-empty list.
    ASSERT_EQ(clicked.size(), i + 1);
    EXPECT_EQ(clicked.back().id, 101);
    EXPECT_EQ(clicked.back().from, button);
  }
}

// The automatic styles change their own state, while the plain check box and radio button only
// notify and leave the change to the parent. The three-state row makes four clicks to show that
// the cycle starts again after unchecked. The names become part of the test names, so they may
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Styles, ButtonCheckCycleTest,
    testing::Values(
        CheckCycleCase{"AutoCheckMouse", BS_AUTOCHECKBOX, ClickBy::Mouse, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        CheckCycleCase{"AutoCheckMessage", BS_AUTOCHECKBOX, ClickBy::Message, {BST_CHECKED, BST_UNCHECKED}},
        CheckCycleCase{"AutoCheckSpace", BS_AUTOCHECKBOX, ClickBy::Space, {BST_CHECKED, BST_UNCHECKED}},
        CheckCycleCase{"Auto3StateMouse",
                       BS_AUTO3STATE,
                       ClickBy::Mouse,
                       {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED, BST_CHECKED}},
        CheckCycleCase{"PlainCheckStays", BS_CHECKBOX, ClickBy::Mouse, {BST_UNCHECKED, BST_UNCHECKED}},
        CheckCycleCase{"PlainRadioStays", BS_RADIOBUTTON, ClickBy::Message, {BST_UNCHECKED}},
        CheckCycleCase{"PushMouse", BS_PUSHBUTTON, ClickBy::Mouse, {BST_UNCHECKED, BST_UNCHECKED}},
        CheckCycleCase{"PushSpace", BS_DEFPUSHBUTTON, ClickBy::Space, {BST_UNCHECKED}}),
    [](const testing::TestParamInfo<CheckCycleCase>& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, AutoRadioClickUnchecksOnlyItsOwnGroup) {
  // Group A: three radios and a check box; group B: two radios.
  HWND a1 = Make("Button", "A1", BS_AUTORADIOBUTTON | WS_GROUP, RECT{10, 10, 100, 26}, 1);
  // Without WS_GROUP a button belongs to the group opened before it. The check box stands between
  // A2 and A3, so the search for the group's radios has to pass over it without stopping or
  // clearing it.
  HWND a2 = Make("Button", "A2", BS_AUTORADIOBUTTON, RECT{10, 30, 100, 46}, 2);
  HWND check = Make("Button", "Check", BS_AUTOCHECKBOX, RECT{10, 50, 100, 66}, 3);
  HWND a3 = Make("Button", "A3", BS_AUTORADIOBUTTON, RECT{10, 70, 100, 86}, 4);
  HWND b1 = Make("Button", "B1", BS_AUTORADIOBUTTON | WS_GROUP, RECT{10, 90, 100, 106}, 5);
  HWND b2 = Make("Button", "B2", BS_AUTORADIOBUTTON, RECT{10, 110, 100, 126}, 6);
  SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(b1, BM_SETCHECK, BST_CHECKED, 0);

  struct Step {
    HWND click;
    std::vector<HWND> checked;
  };
  // The state carries over between steps. Clicking A3 clears A1 beyond the check box, clicking A2
  // clears A3 in the other direction, and clicking B2 clears B1 while A2 stays checked.
  const std::vector<Step> steps = {
      {a1, {a1, check, b1}},
      {a3, {a3, check, b1}},
      {a2, {a2, check, b1}},
      {b2, {a2, check, b2}},
  };
  for (const Step& step : steps) {
    Click(step.click);
    // All six are examined after each click, so a change in the wrong group shows up as well.
    for (HWND w : {a1, a2, check, a3, b1, b2}) {
      bool want = std::find(step.checked.begin(), step.checked.end(), w) != step.checked.end();
      EXPECT_EQ(SendMessageA(w, BM_GETCHECK, 0, 0), want ? BST_CHECKED : BST_UNCHECKED)
          << "after clicking " << GetDlgCtrlID(step.click) << ", button " << GetDlgCtrlID(w);
    }
  }
  // The checked radio button is its group's tab stop.
  EXPECT_TRUE(GetWindowLongA(a2, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongA(a1, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ButtonTest, ReleaseOutsideIsNoClickAndMovingBackInIs) {
  HWND button = Make("Button", "Push", BS_PUSHBUTTON, RECT{10, 10, 90, 35}, 7);
  ButtonDown(button, POINT{20, 10});
  EXPECT_TRUE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // The button is 80 by 25, so this point is outside. It loses the pushed look, but the press is
  // still being followed, as the second half shows by coming back.
  MoveTo(button, POINT{200, 100});
  EXPECT_FALSE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
  ButtonUp(button, POINT{200, 100});
  EXPECT_TRUE(Commands(BN_CLICKED).empty());

  ButtonDown(button, POINT{20, 10});
  MoveTo(button, POINT{200, 100});
  MoveTo(button, POINT{30, 12});
  ButtonUp(button, POINT{30, 12});
  // The total is one, so the first press, released outside, has added nothing.
  EXPECT_EQ(Commands(BN_CLICKED).size(), 1u);
}

TEST_F(ButtonTest, DisabledButtonIgnoresClicks) {
  HWND button = Make("Button", "Check", BS_AUTOCHECKBOX | WS_DISABLED, RECT{10, 10, 120, 30}, 8);
  // Both routes are tried, since a message sent directly does not pass through the input path that
  // holds back mouse clicks from a disabled window.
  SendMessageA(button, BM_CLICK, 0, 0);
  Click(button);
  EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(Commands(BN_CLICKED).empty());
}

TEST_F(ButtonTest, DialogCodesFollowTheStyle) {
  struct Case {
    DWORD style;
    LRESULT code;
  };
  // The two push button codes let a dialog tell which button is the default. A group box answers
  // as static because it takes no input, and an owner-drawn button claims neither push button
  // code.
  const Case cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_CHECKBOX, DLGC_BUTTON},
      {BS_AUTO3STATE, DLGC_BUTTON},
      {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_GROUPBOX, DLGC_STATIC},
      {BS_OWNERDRAW, DLGC_BUTTON},
  };
  for (const Case& c : cases) {
    HWND button = Make("Button", "x", c.style, RECT{10, 10, 60, 30}, 9);
    EXPECT_EQ(SendMessageA(button, WM_GETDLGCODE, 0, 0), c.code) << "style " << c.style;
    // Each button goes before the next is made, as they share one place and one id.
    DestroyWindow(button);
  }
}

TEST_F(ButtonTest, SetStyleMakesTheDefaultButton) {
  HWND button = Make("Button", "OK", BS_PUSHBUTTON | BS_NOTIFY, RECT{10, 10, 90, 35}, IDOK);
  // Only the type bits may change: BS_NOTIFY was set at creation and has to survive, which the
  // mask below checks together with the new type.
  SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE_);
  EXPECT_EQ(DWORD(GetWindowLongA(button, GWL_STYLE)) & (BS_TYPEMASK | BS_NOTIFY), BS_DEFPUSHBUTTON | BS_NOTIFY);
  EXPECT_EQ(SendMessageA(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

TEST_F(ButtonTest, FontDefaultsToTheGuiFontAndKeepsTheOneSet) {
  HWND button = Make("Button", "x", BS_PUSHBUTTON, RECT{10, 10, 60, 30}, 10);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
  HFONT font = CreateFontA(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE_);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0)), font);
  // The button does not own the font it was given, so the font is deleted by the test, and only
  // once no window uses it.
  DestroyWindow(button);
  DeleteObject(font);
}

TEST_F(ButtonTest, OwnerDrawAsksTheParentWithItsState) {
  HWND button = Make("Button", "", BS_OWNERDRAW, RECT{10, 10, 70, 40}, 11);
  // Sets the pushed state without any mouse input; the parent must then see it as ODS_SELECTED.
  SendMessageA(button, BM_SETSTATE, TRUE_, 0);
  // Forgets requests made before the rendering, so that exactly one is expected afterwards.
  drawItems.clear();
  Render(button);
  ASSERT_EQ(drawItems.size(), 1u);
  EXPECT_EQ(drawItems[0].CtlType, UINT(ODT_BUTTON));
  EXPECT_EQ(drawItems[0].CtlID, 11u);
  EXPECT_EQ(drawItems[0].hwndItem, button);
  EXPECT_TRUE(drawItems[0].itemState & ODS_SELECTED);
  // The rectangle starts at the button's own corner: 70 - 10 = 60 wide and 40 - 10 = 30 high.
  EXPECT_EQ(drawItems[0].rcItem.right, 60);
  EXPECT_EQ(drawItems[0].rcItem.bottom, 30);
}

TEST_F(ButtonTest, ImagesAreKeptByType) {
  HWND button = Make("Button", "", BS_PUSHBUTTON | BS_BITMAP, RECT{10, 10, 70, 40}, 12);
  // Each pixel is opaque blue: the lowest byte is blue and the highest is alpha.
  std::vector<uint32_t> pixels(16 * 16, 0xFF0000FFu);
  HBITMAP first = CreateBitmapFromBgra(16, 16, pixels.data());
  HBITMAP second = CreateBitmapFromBgra(16, 16, pixels.data());
  // Setting an image returns the one it replaces, so the first call gives 0 and the second the
  // first bitmap. Both remain the test's to delete.
  EXPECT_EQ(SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(first)), 0);
  EXPECT_EQ(SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(second)),
            reinterpret_cast<LRESULT>(first));
  EXPECT_EQ(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(second));
  // A bitmap must not be handed out to a caller that asks for an icon.
  EXPECT_EQ(SendMessageA(button, BM_GETIMAGE, IMAGE_ICON, 0), 0);
  // The bitmap is drawn in the middle: blue there.
  auto canvas = Render(button);
  // In the 60 by 30 button the 16 by 16 bitmap covers about x 22 to 37 and y 7 to 22, so this
  // point is well inside it.
  EXPECT_EQ(canvas->At(30, 15), RGB(0, 0, 255));
  EXPECT_EQ(SendMessageA(button, BCM_SETSHIELD, 0, TRUE_), 1);
  DestroyWindow(button);
  DeleteObject(first);
  DeleteObject(second);
}

TEST_F(ButtonTest, ParentDestroyingTheButtonInItsClickIsSafe) {
  HWND button = Make("Button", "Gone", BS_AUTOCHECKBOX, RECT{10, 10, 90, 30}, 13);
  // The parent destroys the button while handling its notification, so the click code must not
  // rely on the window once that call returns.
  destroyOnClick = true;
  Click(button);
  EXPECT_FALSE(IsWindow(button));
  EXPECT_EQ(Commands(BN_CLICKED).size(), 1u);
  EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), 0);
}

TEST_F(ButtonTest, CheckedBoxHasAMarkInside) {
  HWND box = Make("Button", "Check", BS_AUTOCHECKBOX, RECT{10, 10, 120, 30}, 14);
  // The 13-pixel box sits at the left, centred: its inside is (2..11, 5..14) of a 20-pixel height.
  RECT inside{3, 6, 10, 13};
  auto unchecked = Render(box);
  // The area holds 7 by 7 = 49 pixels and leaves out the box's border, so any dark pixel in it
  // belongs to the mark.
  EXPECT_EQ(CountIn(*unchecked, inside, IsDark), 0);
  SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
  auto checked = Render(box);
  EXPECT_GE(CountIn(*checked, inside, IsDark), 7);
}

TEST_F(ButtonTest, ClickedBoxRepaintsThroughThePaintMessage) {
  HWND box = Make("Button", "Check", BS_AUTOCHECKBOX, RECT{10, 10, 120, 30}, 17);
  // Paints everything once first, so that the count before the click reads a drawn box.
  UpdateWindow(parent());
  // Reads the window's own pixels instead of a separate rendering, so it finds the mark only if
  // the click led to a repaint. The device context is released after each count.
  auto darkInBox = [&]() {
    HDC dc = GetDC(box);
    int n = 0;
    for (int y = 6; y < 13; ++y)
      for (int x = 3; x < 10; ++x) n += IsDark(GetPixel(dc, x, y)) ? 1 : 0;
    ReleaseDC(box, dc);
    return n;
  };
  EXPECT_EQ(darkInBox(), 0);
  Click(box);
  // Carries out the pending painting before the pixels are read again.
  UpdateWindow(parent());
  EXPECT_GE(darkInBox(), 7);
}

TEST_F(ButtonTest, DisabledTextIsGray) {
  HWND button = Make("Button", "Disabled", BS_PUSHBUTTON, RECT{10, 10, 110, 40}, 15);
  // Stays 6 pixels clear of each edge of the 100 by 30 button, so that its dark border is not
  // counted as text.
  RECT label{6, 6, 94, 24};
  auto enabled = Render(button);
  EXPECT_GT(CountIn(*enabled, label, IsDark), 10);
  EnableWindow(button, FALSE_);
  auto disabled = Render(button);
  EXPECT_EQ(CountIn(*disabled, label, IsDark), 0);
  // Looks for the gray itself, because the absence of dark pixels would also fit a label that is
  // not drawn at all.
  EXPECT_GT(CountIn(*disabled, label, [](COLORREF c) { return c == GetSysColor(COLOR_GRAYTEXT); }), 10);
}

TEST_F(ButtonTest, DefaultButtonHasAFrameAndFocusRect) {
  HWND button = Make("Button", "OK", BS_DEFPUSHBUTTON, RECT{10, 10, 90, 35}, IDOK);
  auto canvas = Render(button);
  // The black frame of the default button round the whole control.
  EXPECT_EQ(canvas->At(0, 12), RGB(0, 0, 0));
  EXPECT_EQ(canvas->At(40, 0), RGB(0, 0, 0));
  SetFocus(button);
  // Lets messages caused by the focus change be handled before the second rendering.
  Pump();
  auto focused = Render(button);
  int differing = 0;
  // Compares one row near the top, 72 pixels long, with the unfocused picture. A dotted line
  // changes only some of them, so the test asks for more than ten.
  for (int x = 4; x < 76; ++x) differing += focused->At(x, 4) != canvas->At(x, 4);
  EXPECT_GT(differing, 10) << "a dotted focus rectangle";
}

TEST_F(ButtonTest, GroupBoxDrawsItsTextOnTheFrame) {
  HWND group = Make("Button", "Group", BS_GROUPBOX, RECT{10, 10, 210, 110}, 16);
  auto canvas = Render(group);
  EXPECT_GT(CountIn(*canvas, RECT{8, 0, 60, 14}, IsDark), 10);
  // The etched frame: shadow then highlight on the left edge.
  EXPECT_EQ(canvas->At(0, 50), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(canvas->At(1, 50), GetSysColor(COLOR_BTNHIGHLIGHT));
  // The box reports itself as transparent to the mouse, so that clicks reach the controls it
  // surrounds.
  EXPECT_EQ(SendMessageA(group, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

}  // namespace
}  // namespace ctltest
