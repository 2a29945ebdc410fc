// The input path: clicks to the window under the point in its client coordinates, activation on
// click, the capture, double clicks, keys to the focus window with the key state, and characters
// from TranslateMessage.

#include <gtest/gtest.h>

#include "platform/time/Clock.h"
#include "platform/ui/Input.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/controls/Button.h"
#include "tests/ui/WindowTestSupport.h"

namespace {

using namespace uitest;

// Feeds synthetic mouse, key and text input into the platform's window layer and checks which
// window gets which message. Each test starts with a captioned top-level window and one child, and
// an empty message log. A test injects input, calls Pump so that the queued messages are
// dispatched, then reads MessageLog or the window state. Message checks therefore have to follow a
// Pump. Time comes from a virtual clock that moves when a test advances it, which makes double
// clicks and hovering exact.
class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    ReleaseAllKeys();
    m_Top = TopLevel(100, 50, 300, 200, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    m_Child = Child(m_Top, 5, 40, 30, 80, 40);
    // Creating and showing the windows sends messages of its own. They are pumped out before the
    // log is cleared, so a test sees only what its input caused.
    Pump();
    MessageLog::Get().Clear();
  }
  // The child goes with its parent. TheCloseBoxClosesTheWindow has already destroyed m_Top by this
  // point, so the call must tolerate a dead handle.
  void TearDown() override {
    DestroyWindow(m_Top);
    Pump();
    ReleaseAllKeys();
  }
  // The input functions take screen points. Converting through the window keeps the tests
  // independent of the caption height and border widths.
  POINT ChildScreen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(m_Child, &p);
    return p;
  }

  // Must be declared before m_Scoped, which binds to it on construction and is destroyed first.
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_Scoped{m_Clock};
  HWND m_Top = nullptr;
  HWND m_Child = nullptr;
};

TEST_F(InputTest, AClickOnAChildReachesItInClientCoordinates) {
  const POINT p = ChildScreen(7, 9);
  InputMouseButton(p, MouseButton::Left, true);
  InputMouseButton(p, MouseButton::Left, false);
  Pump();
  const auto log = MessageLog::Get().Only({WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP});
  // Both the press and the release are hit-tested afresh. WM_SETCURSOR shows up twice per event
  // because the child's default handling offers it to the parent as well, and the button message
  // comes last.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {m_Child, WM_NCHITTEST}, {m_Child, WM_SETCURSOR}, {m_Top, WM_SETCURSOR}, {m_Child, WM_LBUTTONDOWN},
      {m_Child, WM_NCHITTEST}, {m_Child, WM_SETCURSOR}, {m_Top, WM_SETCURSOR}, {m_Child, WM_LBUTTONUP},
  };
  EXPECT_EQ(log, expected);
  const auto down = MessageLog::Get().Of(WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 7);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 9);
  // The flags describe the state after the event: the button counts as down in its own
  // WM_LBUTTONDOWN and no longer in its WM_LBUTTONUP.
  EXPECT_EQ(down[0].wParam & MK_LBUTTON, WPARAM(MK_LBUTTON));
  const auto up = MessageLog::Get().Of(WM_LBUTTONUP);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].wParam & MK_LBUTTON, 0u);
  EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
}

TEST_F(InputTest, AClickActivatesAnInactiveWindowThroughMouseActivate) {
  // Becomes active by being created visible, and stands to the right of m_Top, so it does not
  // cover the point clicked below.
  const HWND other = TopLevel(500, 50, 100, 100, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
  Pump();
  ASSERT_EQ(GetActiveWindow(), other);
  MessageLog::Get().Clear();
  InputMouseButton(ChildScreen(1, 1), MouseButton::Left, true);
  Pump();
  EXPECT_EQ(GetActiveWindow(), m_Top);
  const auto ma = MessageLog::Get().Of(WM_MOUSEACTIVATE);
  ASSERT_EQ(ma.size(), 2u);  // the child asks its parent first
  EXPECT_EQ(ma[0].window, m_Child);
  EXPECT_EQ(ma[1].window, m_Top);
  // wParam names the top-level window that would be activated, even in the copy sent to the child.
  EXPECT_EQ(reinterpret_cast<HWND>(ma[0].wParam), m_Top);
  EXPECT_EQ(LOWORD(uintptr_t(ma[0].lParam)), HTCLIENT);
  EXPECT_EQ(HIWORD(uintptr_t(ma[0].lParam)), WM_LBUTTONDOWN);
  const auto activate = MessageLog::Get().Of(WM_ACTIVATE);
  ASSERT_FALSE(activate.empty());
  // Only the last WM_ACTIVATE is checked, since earlier ones may belong to the window losing
  // activation.
  EXPECT_EQ(LOWORD(activate.back().wParam), WA_CLICKACTIVE);
  InputMouseButton(ChildScreen(1, 1), MouseButton::Left, false);
  Pump();
  DestroyWindow(other);
}

TEST_F(InputTest, TheCaptureGetsTheMouseWhereverItIs) {
  SetCapture(m_Child);
  // Left of and above m_Top, which starts at (100, 50), so without the capture neither window
  // would be hit.
  POINT far{5, 5};
  InputMouseMove(far);
  Pump();
  const auto moves = MessageLog::Get().Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].window, m_Child);
  // The point comes out negative in the child's coordinates. GET_X_LPARAM and GET_Y_LPARAM keep
  // the sign, where LOWORD would turn it into a large positive number.
  POINT expected = far;
  ScreenToClient(m_Child, &expected);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), expected.x);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), expected.y);
  ReleaseCapture();
}

TEST_F(InputTest, DoubleClicksNeedTheClassStyleAndTheTime) {
  const POINT p = ChildScreen(3, 3);
  // The clock stands still, so the second press falls within the double-click time and arrives as
  // WM_LBUTTONDBLCLK in place of a second WM_LBUTTONDOWN.
  for (int i = 0; i < 2; ++i) {
    InputMouseButton(p, MouseButton::Left, true);
    InputMouseButton(p, MouseButton::Left, false);
  }
  Pump();
  EXPECT_EQ(MessageLog::Get().Of(WM_LBUTTONDBLCLK).size(), 1u);
  MessageLog::Get().Clear();
  // Later than the double-click time: two single clicks.
  InputMouseButton(p, MouseButton::Left, true);
  InputMouseButton(p, MouseButton::Left, false);
  Pump();
  m_Clock.Advance(GetDoubleClickTime() + 1);
  InputMouseButton(p, MouseButton::Left, true);
  InputMouseButton(p, MouseButton::Left, false);
  Pump();
  EXPECT_EQ(MessageLog::Get().Of(WM_LBUTTONDBLCLK).size(), 0u);
  // The first of these presses follows the earlier double click at the same clock time and still
  // counts as single: a double click uses up its pair, and a third press starts anew.
  EXPECT_EQ(MessageLog::Get().Of(WM_LBUTTONDOWN).size(), 2u);
}

TEST_F(InputTest, KeysReachTheFocusWindowAndTypeCharacters) {
  SetFocus(m_Child);
  MessageLog::Get().Clear();
  InputKey(VK_SHIFT, true);
  InputKey('A', true);
  InputKey('A', false);
  InputKey(VK_SHIFT, false);
  InputKey('B', true);
  InputKey('B', false);
  InputKey(VK_RETURN, true);
  InputKey(VK_RETURN, false);
  // The key state follows input at once; the messages come when the thread reads its queue.
  EXPECT_FALSE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  Pump();
  std::string typed;
  for (const auto& e : MessageLog::Get().Of(WM_CHAR)) {
    EXPECT_EQ(e.window, m_Child);
    typed += static_cast<char>(e.wParam);
  }
  // Shift was already up when the queue was read, yet the first letter is a capital: translation
  // uses the key state belonging to each message. B was typed without Shift and gives a small b,
  // and Enter gives a carriage return.
  EXPECT_EQ(typed, "Ab\r");
  const auto downs = MessageLog::Get().Of(WM_KEYDOWN);
  // Shift, A, B and Enter, one press each.
  ASSERT_EQ(downs.size(), 4u);
  EXPECT_EQ(downs[0].wParam, WPARAM(VK_SHIFT));
  EXPECT_EQ(downs[1].wParam, WPARAM('A'));
  EXPECT_EQ(downs[1].window, m_Child);
}

// 0 means the probe has not seen Tab, 1 that Shift was down at that moment, 2 that it was up. The
// separate 0 keeps a Tab that never arrived from passing as "Shift up".
LRESULT g_shiftSeen = 0;
// Stands in for the child's window procedure. It has to ask GetKeyState while the Tab is being
// handled, because the answer belongs to the current message, and then hands everything on to
// LoggingProc.
LRESULT ShiftProbe(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_KEYDOWN && wp == WPARAM(VK_TAB)) g_shiftSeen = (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 2;
  return LoggingProc(w, m, wp, lp);
}

TEST_F(InputTest, GetKeyStateIsAsOfTheMessageBeingHandled) {
  SetWindowLongPtrA(m_Child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ShiftProbe));
  SetFocus(m_Child);
  g_shiftSeen = 0;
  // Shift+Tab typed ahead: Shift is up again before the thread reads the Tab.
  InputKey(VK_SHIFT, true);
  InputKey(VK_TAB, true);
  InputKey(VK_TAB, false);
  InputKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(g_shiftSeen, 1);
  // A key a test holds down directly counts too.
  g_shiftSeen = 0;
  {
    // No Shift message is queued here. The key is held only for this scope, so the Pump must
    // happen inside it.
    ScopedKeys shift{VK_SHIFT};
    InputKey(VK_TAB, true);
    InputKey(VK_TAB, false);
    Pump();
  }
  EXPECT_EQ(g_shiftSeen, 1);
  g_shiftSeen = 0;
  InputKey(VK_TAB, true);
  InputKey(VK_TAB, false);
  Pump();
  // Shift is up again once the scope has ended, which also shows that the earlier results of 1
  // were not left over.
  EXPECT_EQ(g_shiftSeen, 2);
}

TEST_F(InputTest, TextGoesToTheFocusAsCharacters) {
  SetFocus(m_Child);
  MessageLog::Get().Clear();
  // The two UTF-8 bytes C3 A9 encode one character, U+00E9, so four bytes of text must give three
  // WM_CHAR messages.
  InputText("h\xC3\xA9!");
  Pump();
  std::vector<WPARAM> chars;
  for (const auto& e : MessageLog::Get().Of(WM_CHAR)) chars.push_back(e.wParam);
  EXPECT_EQ(chars, (std::vector<WPARAM>{'h', 0xE9, '!'}));
}

TEST_F(InputTest, DraggingTheCaptionMovesTheWindow) {
  RECT before;
  GetWindowRect(m_Top, &before);
  const POINT grab{before.left + 60, before.top + 10};
  // Press, move and release are all queued before the one Pump, so the whole drag plays out inside
  // it.
  InputMouseButton(grab, MouseButton::Left, true);
  InputMouseMove(POINT{grab.x + 30, grab.y + 20});
  InputMouseButton(POINT{grab.x + 40, grab.y + 25}, MouseButton::Left, false);
  Pump();
  RECT after;
  GetWindowRect(m_Top, &after);
  // The release point decides the final place: the window moves by (40, 25), not by the (30, 20)
  // of the last move before it.
  EXPECT_EQ(after.left, before.left + 40);
  EXPECT_EQ(after.top, before.top + 25);
  EXPECT_EQ(GetCapture(), nullptr);
  const auto nc = MessageLog::Get().Of(WM_NCLBUTTONDOWN);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].wParam, WPARAM(HTCAPTION));
}

TEST_F(InputTest, TheCloseBoxClosesTheWindow) {
  RECT r;
  GetWindowRect(m_Top, &r);
  // The close box sits at the caption's right end.
  const POINT box{r.right - 3 - 2 - 8, r.top + 3 + 2 + 7};
  // Confirms the computed point first, so that wrong geometry fails here and not as a window that
  // did not close.
  ASSERT_EQ(SendMessageA(m_Top, WM_NCHITTEST, 0, MAKELPARAM(WORD(box.x), WORD(box.y))), HTCLOSE);
  InputMouseButton(box, MouseButton::Left, true);
  InputMouseButton(box, MouseButton::Left, false);
  Pump();
  EXPECT_FALSE(IsWindow(m_Top));
  EXPECT_EQ(MessageLog::Get().Of(WM_CLOSE).size(), 1u);
}

TEST_F(InputTest, AGrayedCloseCommandDisablesTheCloseBox) {
  // FALSE_ hands out the window's own menu for changing, while TRUE_, used at the end, puts the
  // default menu back.
  const HMENU menu = GetSystemMenu(m_Top, FALSE_);
  ASSERT_TRUE(menu);
  EXPECT_EQ(GetMenuItemID(menu, GetMenuItemCount(menu) - 1), UINT(SC_CLOSE));
  // The return value is the item's previous state, not success or failure.
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  RECT r;
  GetWindowRect(m_Top, &r);
  const POINT box{r.right - 3 - 2 - 8, r.top + 3 + 2 + 7};
  InputMouseButton(box, MouseButton::Left, true);
  InputMouseButton(box, MouseButton::Left, false);
  Pump();
  EXPECT_TRUE(IsWindow(m_Top));
  EXPECT_TRUE(MessageLog::Get().Of(WM_CLOSE).empty());
  // Removing the item does the same; a stale menu handle fails.
  EXPECT_TRUE(RemoveMenu(menu, SC_CLOSE, MF_BYCOMMAND));
  EXPECT_FALSE(RemoveMenu(menu, SC_CLOSE, MF_BYCOMMAND));
  // Restoring the default menu returns null and discards the changed one, which is why the old
  // handle then reports -1 items.
  EXPECT_EQ(GetSystemMenu(m_Top, TRUE_), nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), -1);
}

TEST_F(InputTest, HoverAfterTheMouseRestsAndLeaveWhenItGoes) {
  InputMouseMove(ChildScreen(4, 4));
  Pump();
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_HOVER | TME_LEAVE;
  track.hwndTrack = m_Child;
  track.dwHoverTime = 300;
  ASSERT_TRUE(TrackMouseEvent(&track));
  m_Clock.Advance(200);
  InputMouseMove(ChildScreen(5, 4));  // a move starts the rest anew
  Pump();
  // 299 after the last move but 499 after the request. If the move had not restarted the wait, the
  // hover would have fired by now.
  m_Clock.Advance(299);
  Pump();
  EXPECT_TRUE(MessageLog::Get().Of(WM_MOUSEHOVER).empty());
  m_Clock.Advance(1);
  Pump();
  const auto hover = MessageLog::Get().Of(WM_MOUSEHOVER);
  ASSERT_EQ(hover.size(), 1u);
  EXPECT_EQ(hover[0].window, m_Child);
  // The hover reports the second move's position, x = 5, not the 4 where tracking began.
  EXPECT_EQ(GET_X_LPARAM(hover[0].lParam), 5);
  m_Clock.Advance(1000);
  Pump();
  EXPECT_EQ(MessageLog::Get().Of(WM_MOUSEHOVER).size(), 1u);  // once per TrackMouseEvent
  // The child is 80 wide, so x = 90 lies past its right edge. The leave request is still pending
  // although the hover has been delivered.
  InputMouseMove(ChildScreen(90, 4));                         // beside the child, over its parent
  Pump();
  const auto leave = MessageLog::Get().Of(WM_MOUSELEAVE);
  ASSERT_EQ(leave.size(), 1u);
  EXPECT_EQ(leave[0].window, m_Child);
}

TEST_F(InputTest, ADisabledWindowGetsNoClick) {
  // Only the parent is disabled. The child is not, yet a click on it must be dropped too.
  EnableWindow(m_Top, FALSE_);
  InputMouseButton(ChildScreen(2, 2), MouseButton::Left, true);
  InputMouseButton(ChildScreen(2, 2), MouseButton::Left, false);
  Pump();
  EXPECT_TRUE(MessageLog::Get().Of(WM_LBUTTONDOWN).empty());
  EXPECT_TRUE(MessageLog::Get().Of(WM_LBUTTONUP).empty());
}

// Siblings are asked in Z order: a window answering HTTRANSPARENT (a group box, a plain label)
// passes the point to the sibling beneath it, not to its parent; a disabled child gives it to its
// parent.
TEST_F(InputTest, ATransparentSiblingPassesTheClickToTheSiblingBeneath) {
  // As a dialog template lists them: the frame and the label first, so above the controls.
  CreateWindowExA(0, "BUTTON", "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 130, 5, 160, 120, m_Top,
                  reinterpret_cast<HMENU>(uintptr_t(50)), nullptr, nullptr);
  CreateWindowExA(0, "STATIC", "Label", WS_CHILD | WS_VISIBLE, 140, 20, 80, 30, m_Top,
                  reinterpret_cast<HMENU>(uintptr_t(51)), nullptr, nullptr);
  const HWND inside = Child(m_Top, 52, 140, 20, 60, 30);
  const HWND disabled = Child(m_Top, 53, 140, 60, 60, 30, WS_VISIBLE | WS_DISABLED);
  Child(m_Top, 54, 140, 60, 60, 30);  // beneath the disabled one
  Pump();
  struct Case {
    HWND window;  // clicked in its client area
    POINT at;
    HWND expected;
  };
  // The first point is (145, 25) in m_Top, covered by both frame (130 to 290 across) and label
  // (140 to 220). The last, (270, 100), is inside the frame but right of every control.
  const Case cases[] = {
      {inside, {5, 5}, inside},      // under the frame and the label
      {inside, {55, 25}, inside},    // under the frame only
      {disabled, {5, 5}, m_Top},     // a disabled control: its parent, not the window beneath
      {m_Top, {270, 100}, m_Top},    // the frame alone
  };
  for (const Case& c : cases) {
    POINT p = c.at;
    ClientToScreen(c.window, &p);
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    MessageLog::Get().Clear();
    // The clock does not advance between cases, so clicks on the same window must lie well apart
    // or they would pair up as a double click and no WM_LBUTTONDOWN would come.
    InputMouseButton(p, MouseButton::Left, true);
    InputMouseButton(p, MouseButton::Left, false);
    Pump();
    const auto down = MessageLog::Get().Of(WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].window, c.expected);
    // WindowFromPoint must agree with where the input path delivered the click.
    EXPECT_EQ(WindowFromPoint(p), c.expected);
  }
}

// The person went to another program: the active window hears it goes inactive and loses the
// focus; coming back activates it again.
TEST_F(InputTest, GoingToAnotherProgramDeactivatesTheWindow) {
  SetFocus(m_Child);
  Pump();
  ASSERT_EQ(GetActiveWindow(), m_Top);
  MessageLog::Get().Clear();
  InputDeactivate();
  Pump();
  // Null and not another handle: no window of this program is active while another one is in
  // front.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  const auto activate = MessageLog::Get().Of(WM_ACTIVATE);
  ASSERT_EQ(activate.size(), 1u);
  EXPECT_EQ(activate[0].window, m_Top);
  EXPECT_EQ(LOWORD(activate[0].wParam), WA_INACTIVE);
  EXPECT_EQ(MessageLog::Get().Of(WM_KILLFOCUS).size(), 1u);
  InputActivate(m_Top);
  Pump();
  EXPECT_EQ(GetActiveWindow(), m_Top);
}

TEST_F(InputTest, AnAcceleratorTurnsAKeyIntoACommand) {
  // FVIRTKEY makes 'S' a virtual key code and not a character, so the match is on the key with
  // Ctrl held.
  const ACCEL entries[] = {{.fVirt = FVIRTKEY | FCONTROL, .key = 'S', .cmd = 4001}};
  const HACCEL table = CreateAcceleratorTableA(entries, 1);
  ASSERT_TRUE(table);
  SetFocus(m_Child);
  InputKey(VK_CONTROL, true);
  InputKey('S', true);
  InputKey('S', false);
  InputKey(VK_CONTROL, false);
  MSG msg;
  int translated = 0;
  // Pump is not used because the accelerator must see each message before TranslateMessage does. A
  // match skips translation and dispatch, so the key does not also reach the child as a key press.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (TranslateAcceleratorA(m_Top, table, &msg)) {
      ++translated;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(translated, 1);
  const auto commands = MessageLog::Get().Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  // The command goes to the window passed to TranslateAcceleratorA, although the focus is on the
  // child.
  EXPECT_EQ(commands[0].window, m_Top);
  EXPECT_EQ(LOWORD(commands[0].wParam), 4001);
  // A high word of 1 marks a command from an accelerator; a menu would give 0.
  EXPECT_EQ(HIWORD(commands[0].wParam), 1);
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(DestroyAcceleratorTable(table));
}

}  // namespace
