// Focus, activation and capture, per thread, with the messages that tell the windows concerned.

#include <gtest/gtest.h>

#include <thread>

#include "tests/ui/WindowTestSupport.h"

namespace {

using namespace uitest;

// Checks which window holds the focus, the activation and the capture, using both the calls'
// return values and the messages the windows received. Those messages go to one MessageLog shared
// by the tests, so SetUp empties it. Tests that compare messages clear it again after creating
// their windows, right before the step they measure. Windows are destroyed at the end of each test
// so that none is left active for the next.
class FocusTest : public testing::Test {
 protected:
  void SetUp() override { MessageLog::Get().Clear(); }
};

TEST_F(FocusTest, SetFocusTellsTheOldAndTheNewWindow) {
  const HWND top = TopLevel(0, 0, 300, 200, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
  const HWND a = Child(top, 1, 0, 0, 10, 10);
  const HWND b = Child(top, 2, 20, 0, 10, 10);
  EXPECT_EQ(GetActiveWindow(), top);
  // Showing the top-level window activated it and gave it the focus; creating the two children did
  // not take it away.
  EXPECT_EQ(GetFocus(), top);
  SetFocus(a);
  MessageLog::Get().Clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  const auto log = MessageLog::Get().Entries();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].window, a);
  EXPECT_EQ(log[0].message, UINT(WM_KILLFOCUS));
  // Each message names the other party in wParam: the loser learns who gets the focus, the winner
  // who had it.
  EXPECT_EQ(reinterpret_cast<HWND>(log[0].wParam), b);
  EXPECT_EQ(log[1].window, b);
  EXPECT_EQ(log[1].message, UINT(WM_SETFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(log[1].wParam), a);

  // A disabled window takes no focus; disabling the focus window takes it away.
  EnableWindow(a, FALSE_);
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), b);
  EnableWindow(b, FALSE_);
  EXPECT_EQ(GetFocus(), nullptr);

  // Destroying the focus window moves the focus to its parent.
  EnableWindow(b, TRUE_);
  // b must be enabled again first, or this call would be refused like the one for a.
  SetFocus(b);
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), top);
  DestroyWindow(top);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(FocusTest, ActivationSendsNcActivateAndActivateToBoth) {
  const HWND first = TopLevel(0, 0, 100, 100, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
  const HWND second = TopLevel(200, 0, 100, 100, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(GetForegroundWindow(), second);
  MessageLog::Get().Clear();
  EXPECT_EQ(SetActiveWindow(first), second);
  const auto log = MessageLog::Get().Only({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
  // The whole order matters: the old window is deactivated before the new one is activated, and
  // the focus moves only after both are done.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {second, WM_NCACTIVATE}, {second, WM_ACTIVATE},  {first, WM_NCACTIVATE},
      {first, WM_ACTIVATE},    {second, WM_KILLFOCUS}, {first, WM_SETFOCUS},
  };
  EXPECT_EQ(log, expected);
  const auto activate = MessageLog::Get().Of(WM_ACTIVATE);
  ASSERT_EQ(activate.size(), 2u);
  // Only the low word is the activation state; the high word tells whether the window is
  // minimized.
  EXPECT_EQ(LOWORD(activate[0].wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(activate[0].lParam), first);
  EXPECT_EQ(LOWORD(activate[1].wParam), WA_ACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(activate[1].lParam), second);
  EXPECT_EQ(GetTopWindow(nullptr), first);

  // Hiding the active window activates another.
  ShowWindow(first, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), second);
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST_F(FocusTest, CaptureChangesAreAnnounced) {
  const HWND top = TopLevel(0, 0, 100, 100, WS_OVERLAPPED | WS_VISIBLE);
  const HWND a = Child(top, 1, 0, 0, 10, 10);
  const HWND b = Child(top, 2, 20, 0, 10, 10);
  MessageLog::Get().Clear();
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  const auto changed = MessageLog::Get().Of(WM_CAPTURECHANGED);
  // Three changes but two messages: the first SetCapture had no previous holder to tell. On
  // release nobody takes over, so the lParam is 0.
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].window, a);
  EXPECT_EQ(reinterpret_cast<HWND>(changed[0].lParam), b);
  EXPECT_EQ(changed[1].window, b);
  EXPECT_EQ(changed[1].lParam, 0);
  // Destroying the capture window releases it.
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(top);
}

TEST_F(FocusTest, FocusIsKeptPerThread) {
  const HWND top = TopLevel(0, 0, 100, 100, WS_OVERLAPPED | WS_VISIBLE);
  // 1 is neither null nor a real handle, so the null checks below can pass only if the thread
  // really stored its results.
  HWND seenThere = reinterpret_cast<HWND>(1);
  HWND setThere = reinterpret_cast<HWND>(1);
  std::thread other([&] {
    seenThere = GetFocus();
    setThere = SetFocus(top);  // not a window of that thread
  });
  // The thread writes to these locals by reference, so they may be read only after the join.
  other.join();
  EXPECT_EQ(seenThere, nullptr);
  EXPECT_EQ(setThere, nullptr);
  // The refused call in the other thread must leave this thread's focus alone.
  EXPECT_EQ(GetFocus(), top);
  DestroyWindow(top);
}

}  // namespace
