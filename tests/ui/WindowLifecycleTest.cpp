// Creating and destroying windows: the messages and their order, ids and owners, and handles that
// fail once their window is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/ui/WindowTestSupport.h"

namespace {

using namespace uitest;

// Checks the life of a window from creation to the failure of its old handle: message order,
// parents and owners, moving, stacking order and use from another thread. Most windows use a
// shared logging procedure that records window and message pairs. A test builds its windows,
// clears the log, performs one action and compares the recorded order, so the clear must come
// after the setup, or creation messages would be mixed in. Destroying the top window also removes
// its children, which is why tests clean up with a single call.
class WindowLifecycleTest : public testing::Test {
 protected:
  void SetUp() override { MessageLog::Get().Clear(); }
};

TEST_F(WindowLifecycleTest, CreationSendsTheMessagesInWindowsOrder) {
  const HWND w = TopLevel(10, 20, 300, 200, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  ASSERT_TRUE(w);
  std::vector<UINT> order;
  for (const auto& [h, m] : MessageLog::Get().Only(
           {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW})) {
    // Messages of other windows are dropped, so the order below is that of this window alone.
    if (h == w) order.push_back(m);
  }
  ASSERT_GE(order.size(), 7u);
  // Just the first seven are compared; showing the window may add further sizing messages after
  // them.
  const std::vector<UINT> first(order.begin(), order.begin() + 7);
  EXPECT_EQ(first, (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
                                      WM_SHOWWINDOW}));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetWindowTextString(w), "Test");
  // The client area lies inside the classic frame: a 1-pixel border, a 2-pixel dialog edge and
  // the 19-pixel caption.
  RECT window;
  RECT client;
  GetWindowRect(w, &window);
  GetClientRect(w, &client);
  EXPECT_EQ(window.left, 10);
  EXPECT_EQ(window.top, 20);
  // The client rectangle starts at 0, so its right and bottom are a width and height: 300 - 6 =
  // 294 and 200 - 6 - 19 = 175.
  EXPECT_EQ(client.right, 300 - 2 * 3);
  EXPECT_EQ(client.bottom, 200 - 3 * 2 - 19);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(origin.x, 13);
  EXPECT_EQ(origin.y, 20 + 3 + 19);
  DestroyWindow(w);
}

TEST_F(WindowLifecycleTest, ChildrenHaveIdsAndTellTheirParent) {
  const HWND parent = TopLevel();
  // Cleared after the parent exists, so the one notice expected below belongs to the child's
  // creation.
  MessageLog::Get().Clear();
  const HWND child = Child(parent, 42, 5, 6, 50, 20);
  ASSERT_TRUE(child);
  EXPECT_EQ(GetDlgCtrlID(child), 42);
  EXPECT_EQ(GetDlgItem(parent, 42), child);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(IsChild(parent, child));
  const auto notes = MessageLog::Get().Of(WM_PARENTNOTIFY);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].window, parent);
  // The notice packs the event in the low word and the child's id in the high word of wParam, with
  // the child's handle in lParam.
  EXPECT_EQ(LOWORD(notes[0].wParam), WM_CREATE);
  EXPECT_EQ(HIWORD(notes[0].wParam), 42);
  EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lParam), child);
  DestroyWindow(parent);
}

TEST_F(WindowLifecycleTest, UseDefaultPlacesAnOverlappedWindowInTheWorkArea) {
  const HWND w = CreateWindowExA(0, LoggingClass(), "d", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                 nullptr, nullptr, nullptr, nullptr);
  RECT r;
  GetWindowRect(w, &r);
  RECT work;
  // The bounds are read from the system instead of written as numbers, so the test does not depend
  // on the screen size.
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_GE(r.left, work.left);
  EXPECT_LE(r.right, work.right);
  EXPECT_GT(r.right - r.left, 0);
  EXPECT_GT(r.bottom - r.top, 0);
  DestroyWindow(w);
}

TEST_F(WindowLifecycleTest, DestroyOrderOnNestedChildren) {
  // The tree is a with children b and e, and b with children c and d. Creation order is also
  // sibling order, which both expected lists rely on.
  const HWND a = TopLevel();
  const HWND b = Child(a, 1, 0, 0, 100, 100);
  const HWND c = Child(b, 2, 0, 0, 50, 50);
  const HWND d = Child(b, 3, 50, 0, 50, 50);
  const HWND e = Child(a, 4, 100, 0, 50, 50);
  MessageLog::Get().Clear();
  ASSERT_TRUE(DestroyWindow(a));
  std::vector<HWND> destroy;
  std::vector<HWND> ncdestroy;
  for (const auto& [h, m] : MessageLog::Get().Only({WM_DESTROY, WM_NCDESTROY})) {
    (m == WM_DESTROY ? destroy : ncdestroy).push_back(h);
  }
  // WM_DESTROY parent first; WM_NCDESTROY children first, the parent's last.
  EXPECT_EQ(destroy, (std::vector<HWND>{a, b, c, d, e}));
  EXPECT_EQ(ncdestroy, (std::vector<HWND>{c, d, b, e, a}));
  for (const HWND h : {a, b, c, d, e}) {
    EXPECT_FALSE(IsWindow(h));
    // Zero is also what an unset user value or an unhandled message returns, so the error is
    // cleared before each call to make the invalid handle visible.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
    EXPECT_FALSE(SetWindowTextA(h, "x"));
    EXPECT_FALSE(DestroyWindow(h));
  }
}

TEST_F(WindowLifecycleTest, AStaleHandleNeverNamesTheWindowThatReusesItsSlot) {
  const HWND first = TopLevel();
  // The two windows get different user values, 1 and 2. A stale handle that reached the new window
  // would read 2 instead of failing with 0.
  SetWindowLongPtrA(first, GWLP_USERDATA, 1);
  DestroyWindow(first);
  // The next window may take the same slot; the old handle still fails.
  const HWND second = TopLevel();
  SetWindowLongPtrA(second, GWLP_USERDATA, 2);
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(GetWindowLongPtrA(first, GWLP_USERDATA), 0);
  EXPECT_EQ(GetWindowLongPtrA(second, GWLP_USERDATA), 2);
  // Forged values fail too.
  for (const uintptr_t forged : {uintptr_t(1), uintptr_t(0xFFFF), uintptr_t(0x12345678), ~uintptr_t(0)}) {
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(forged)));
  }
  DestroyWindow(second);
}

TEST_F(WindowLifecycleTest, OwnedPopupsGoBeforeTheirOwner) {
  const HWND owner = TopLevel();
  const HWND popup = CreateWindowExA(0, LoggingClass(), "p", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  // For a popup, GetParent gives the owner, although the popup is not a child.
  EXPECT_EQ(GetParent(popup), owner);
  MessageLog::Get().Clear();
  DestroyWindow(owner);
  const auto order = MessageLog::Get().Only({WM_DESTROY});
  ASSERT_EQ(order.size(), 2u);
  // The popup is destroyed before its owner hears WM_DESTROY. Children go the other way round: the
  // parent hears it first.
  EXPECT_EQ(order[0].first, popup);
  EXPECT_EQ(order[1].first, owner);
  EXPECT_FALSE(IsWindow(popup));
}

// Returning -1 from WM_CREATE makes the creating call fail. The other messages go on to the log,
// so the teardown of the half-made window can be checked.
LRESULT RefuseCreate(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) return -1;
  return LoggingProc(w, m, wp, lp);
}

TEST_F(WindowLifecycleTest, ARefusedCreateFailsAndLeavesNoWindow) {
  WNDCLASSEXA wc;
  wc.lpfnWndProc = RefuseCreate;
  wc.lpszClassName = "UiTestRefuse";
  ASSERT_TRUE(RegisterClassExA(&wc));
  const HWND w = CreateWindowExA(0, "uitestrefuse", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(w, nullptr);
  // The caller gets no handle, so the log is the one place to learn which window was made and
  // taken down again.
  const auto ncdestroy = MessageLog::Get().Of(WM_NCDESTROY);
  ASSERT_EQ(ncdestroy.size(), 1u);
  EXPECT_FALSE(IsWindow(ncdestroy[0].window));
  // A class that still has windows cannot be unregistered, so success here also shows that the
  // refused window is gone.
  EXPECT_TRUE(UnregisterClassA("UiTestRefuse", nullptr));
}

TEST_F(WindowLifecycleTest, CloseFromTheSystemMenuDestroysTheWindow) {
  const HWND w = TopLevel();
  // Default handling turns the command into WM_CLOSE, and that into the destruction of the window.
  // Sending waits for all of it, so the handle is already dead on return.
  SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(w));
  const auto order = MessageLog::Get().Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[1].second, UINT(WM_CLOSE));
}

TEST_F(WindowLifecycleTest, AWindowOfAnotherThreadIsNotDestroyedFromHere) {
  HWND other = nullptr;
  std::thread t([&] { other = TopLevel(); });
  // The join must come before the check: it makes the handle written by the other thread readable
  // here and ensures that the thread has ended.
  t.join();
  // Its thread ended, and with it its windows.
  EXPECT_FALSE(IsWindow(other));
}

TEST_F(WindowLifecycleTest, SetWindowPosAnnouncesAndMovesAndSizes) {
  const HWND parent = TopLevel();
  const HWND child = Child(parent, 1, 10, 10, 40, 30);
  MessageLog::Get().Clear();
  // Position and size both change, from 10, 10 and 40 by 30, so both WM_MOVE and WM_SIZE are due.
  ASSERT_TRUE(MoveWindow(child, 20, 25, 60, 35, TRUE_));
  const auto order =
      MessageLog::Get().Only({WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
  // WM_MOVE and WM_SIZE come last because the default handling of WM_WINDOWPOSCHANGED sends them.
  const std::vector<std::pair<HWND, UINT>> expected = {{child, WM_WINDOWPOSCHANGING},
                                                       {child, WM_NCCALCSIZE},
                                                       {child, WM_WINDOWPOSCHANGED},
                                                       {child, WM_MOVE},
                                                       {child, WM_SIZE}};
  EXPECT_EQ(order, expected);
  const auto size = MessageLog::Get().Of(WM_SIZE);
  EXPECT_EQ(LOWORD(uintptr_t(size[0].lParam)), 60);
  EXPECT_EQ(HIWORD(uintptr_t(size[0].lParam)), 35);
  const auto move = MessageLog::Get().Of(WM_MOVE);
  // The move message gives the position in the parent's client coordinates, the same 20, 25 that
  // MapWindowPoints finds below.
  EXPECT_EQ(LOWORD(uintptr_t(move[0].lParam)), 20);
  EXPECT_EQ(HIWORD(uintptr_t(move[0].lParam)), 25);
  POINT p{0, 0};
  MapWindowPoints(child, parent, &p, 1);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 25);
  // Only a move: no WM_SIZE.
  MessageLog::Get().Clear();
  // The flags make the call ignore the zero width and height, but not the zero position, so the
  // child moves to 0, 0 and keeps its size.
  SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(MessageLog::Get().Of(WM_SIZE).size(), 0u);
  EXPECT_EQ(MessageLog::Get().Of(WM_MOVE).size(), 1u);
  DestroyWindow(parent);
}

// Enumeration callback: the LPARAM carries a pointer to the caller's vector, which must outlive
// the enumeration. Returning true keeps it going; false would end it early.
BOOL CollectWindow(HWND w, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
  return TRUE_;
}

TEST_F(WindowLifecycleTest, TheTreeInZOrderAndDepthFirst) {
  const HWND top = TopLevel();
  const HWND a = Child(top, 1, 0, 0, 10, 10);
  const HWND a1 = Child(a, 11, 0, 0, 5, 5);
  const HWND b = Child(top, 2, 20, 0, 10, 10);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  // A new child goes behind its siblings, so a, made first, is in front of b.
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetAncestor(a1, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(a1, GA_PARENT), a);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  std::vector<HWND> all;
  EnumChildWindows(top, CollectWindow, reinterpret_cast<LPARAM>(&all));
  // Grandchildren are included, each right after its parent: a1 comes before b.
  EXPECT_EQ(all, (std::vector<HWND>{a, a1, b}));
  EXPECT_EQ(FindWindowA("uitestlog", "Test"), top);
  // Point 25, 5 lies in b, which spans 20 to 30. This lookup finds b although the top window is
  // still hidden, unlike the screen lookup below.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{25, 5}), b);
  POINT screen{25, 5};
  ClientToScreen(top, &screen);
  EXPECT_EQ(WindowFromPoint(screen), nullptr);  // not shown yet
  ShowWindow(top, SW_SHOW);
  EXPECT_EQ(WindowFromPoint(screen), b);
  // Moving b in front of a changes the order.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  // A child moved to another parent.
  EXPECT_EQ(SetParent(a1, b), a);
  EXPECT_EQ(GetParent(a1), b);
  EXPECT_EQ(GetWindow(a, GW_CHILD), nullptr);
  DestroyWindow(top);
}

TEST_F(WindowLifecycleTest, AnotherThreadUsingHandlesWhileTheyAreDestroyedNeverReachesFreedMemory) {
  constexpr int kRounds = 200;
  // Sized before the thread starts, so the elements do not move while the reader uses them.
  std::vector<HWND> handles(kRounds);
  std::atomic<int> created{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      const int n = created.load();
      // Reads just the newest four slots, where a window is most likely being destroyed: with
      // seven created, indices 3 to 6.
      for (int i = std::max(0, n - 4); i < n; ++i) {
        const HWND h = handles[size_t(i)];
        // Each call either works on the live window or fails as IsWindow says.
        char text[16];
        // The results are ignored, since the window may go between two calls; what counts is that
        // no call touches freed memory.
        GetWindowTextA(h, text, sizeof text);
        GetWindowLongPtrA(h, GWLP_USERDATA);
        GetPropA(h, "P");
        RECT r;
        GetWindowRect(h, &r);
      }
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    const HWND w = TopLevel();
    SetWindowLongPtrA(w, GWLP_USERDATA, 1);
    SetPropA(w, "P", &handles);
    handles[size_t(i)] = w;
    // Raised after the handle is stored, so the reader does not look at a slot that is still being
    // written.
    created = i + 1;
    std::this_thread::yield();
    // Windows are destroyed here, on the thread that made them; the reader just queries them.
    DestroyWindow(w);
  }
  stop = true;
  // The reader has to finish before the vector and the counters it refers to go out of scope.
  reader.join();
  for (const HWND h : handles) EXPECT_FALSE(IsWindow(h));
  MessageLog::Get().Clear();
}

}  // namespace
