// The per-thread queue: posted messages in order (from other threads too), sends across threads
// that wait for the owner thread, quitting, and timers in virtual time.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/time/Clock.h"
#include "tests/ui/WindowTestSupport.h"

namespace {

using namespace uitest;

class MessageQueueTest : public testing::Test {
 protected:
  void SetUp() override { MessageLog::Get().Clear(); }
};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndQuitAfterThem) {
  const HWND w = TopLevel();
  Pump();
  MessageLog::Get().Clear();
  for (UINT i = 0; i < 5; ++i) PostMessageA(w, WM_USER + i, i, 0);
  PostQuitMessage(3);
  MSG msg;
  std::vector<UINT> got;
  // Taking WM_QUIT makes GetMessageA return 0, which ends the loop with msg still holding it, so
  // the exit code can be read afterwards. An error would give -1, hence the test for more than 0.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    got.push_back(msg.message);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}));
  DestroyWindow(w);
}

TEST_F(MessageQueueTest, PostsFromAWorkerArriveInOrderWhileTheUiThreadPumps) {
  const HWND w = TopLevel();
  Pump();
  MessageLog::Get().Clear();
  constexpr int kCount = 200;
  std::thread worker([w] {
    for (int i = 0; i < kCount; ++i) PostMessageA(w, WM_APP + 1, WPARAM(i), 0);
    // An end marker in the same queue: posts from one thread keep their order, so when it is
    // taken, all 200 numbered messages have been taken before it.
    PostMessageA(w, WM_APP + 2, 0, 0);
  });
  MSG msg;
  std::vector<WPARAM> got;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_APP + 2) break;
    if (msg.message == WM_APP + 1) got.push_back(msg.wParam);
    DispatchMessageA(&msg);
  }
  worker.join();
  ASSERT_EQ(got.size(), size_t(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(got[size_t(i)], WPARAM(i));
  EXPECT_EQ(MessageLog::Get().Of(WM_APP + 1).size(), size_t(kCount));
  DestroyWindow(w);
}

// Written on whichever thread runs the procedure and read by the test's thread, hence atomic.
std::atomic<DWORD> g_handledOn{0};

// Message +5 notes the handling thread and doubles wParam. Message +6 sends +5 with wParam + 1 to
// the window in lParam and adds 1 to the answer: 10 becomes 11, comes back as 22 and returns 23.
LRESULT ThreadRecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_APP + 5) {
    g_handledOn = GetCurrentThreadId();
    return LRESULT(wp * 2);
  }
  if (m == WM_APP + 6) {
    // Sends back to a window of the sender's thread while the sender waits.
    return SendMessageA(reinterpret_cast<HWND>(lp), WM_APP + 5, wp + 1, 0) + 1;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// The window belongs to the calling thread, so the caller decides where its messages are handled.
// The class is registered once and serves all threads.
HWND RecordingWindow() {
  static const bool registered = [] {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = ThreadRecordingProc;
    wc.lpszClassName = "UiTestThreadRecording";
    return RegisterClassExA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "UiTestThreadRecording", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(MessageQueueTest, ASendFromAnotherThreadIsHandledOnTheOwnerThread) {
  const HWND w = RecordingWindow();
  std::atomic<LRESULT> result{0};
  std::atomic<bool> done{false};
  std::thread sender([&] {
    result = SendMessageA(w, WM_APP + 5, 21, 0);
    // Set before the post: the other way round, the owner could take WM_NULL, find done still
    // false and wait again with nothing left to wake it.
    done = true;
    PostMessageA(w, WM_NULL, 0, 0);  // wakes the owner's loop
  });
  MSG msg;
  while (!done && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  sender.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(g_handledOn.load(), GetCurrentThreadId());
  Pump();
  DestroyWindow(w);
}

TEST_F(MessageQueueTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  const HWND mine = RecordingWindow();
  HWND theirs = nullptr;
  std::atomic<bool> ready{false};
  std::atomic<bool> finished{false};
  std::atomic<LRESULT> result{0};
  std::thread other([&] {
    theirs = RecordingWindow();
    // Set after theirs has been written, so the main thread, which waits for this flag, reads a
    // finished handle.
    ready = true;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    // Done here because only the thread that owns a window can destroy it.
    DestroyWindow(theirs);
    finished = true;
  });
  while (!ready) std::this_thread::yield();
  // Our send waits for the other thread, whose procedure sends back to our window meanwhile.
  result = SendMessageA(theirs, WM_APP + 6, 10, reinterpret_cast<LPARAM>(mine));
  EXPECT_EQ(result.load(), (10 + 1) * 2 + 1);
  // The nested send was handled on this thread while it was itself waiting in SendMessageA.
  EXPECT_EQ(g_handledOn.load(), GetCurrentThreadId());
  PostThreadMessageA(GetWindowThreadProcessId(theirs, nullptr), WM_QUIT, 0, 0);
  other.join();
  EXPECT_TRUE(finished);
  DestroyWindow(mine);
}

TEST_F(MessageQueueTest, ASendToAWindowWhoseThreadEndedReturns) {
  HWND theirs = nullptr;
  std::thread other([&] { theirs = RecordingWindow(); });
  other.join();
  // A handled message would have returned 2, so 0 shows that the procedure did not run.
  EXPECT_EQ(SendMessageA(theirs, WM_APP + 5, 1, 0), 0);
}

int g_timerFired = 0;

class TimerTest : public testing::Test {
 protected:
  // Declared before m_Scoped, which is built from it and so must be destroyed first.
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_Scoped{m_Clock};
};

// Lets virtual time pass in 1 ms steps, pumping after each, and counts WM_TIMER.
int PassTime(HWND w, int ms) {
  int count = 0;
  for (int i = 0; i < ms; ++i) {
    // The cast holds only while a virtual clock is installed, so call this from tests that have
    // one.
    auto& clock = static_cast<platform::VirtualClock&>(platform::GetClock());
    clock.Advance(1);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER && msg.hwnd == w) ++count;
      DispatchMessageA(&msg);
    }
  }
  return count;
}

TEST_F(TimerTest, AHalfSecondTimerFiresTwiceIn1499MsAndOnceAfterAFiveSecondJump) {
  const HWND w = TopLevel();
  Pump();
  ASSERT_EQ(SetTimer(w, 7, 500, nullptr), 7u);
  // Due at 500 and 1000 ms; the third would come at 1500, one millisecond later. The small steps
  // matter, since one jump of 1499 ms would merge both into one.
  EXPECT_EQ(PassTime(w, 1499), 2);
  // A timer that fell behind fires once, not once per missed period.
  m_Clock.Advance(5000);
  int count = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_TIMER) {
      EXPECT_EQ(msg.wParam, 7u);
      ++count;
    }
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_EQ(PassTime(w, 1000), 0);
  EXPECT_FALSE(KillTimer(w, 7));
  DestroyWindow(w);
}

TEST_F(TimerTest, TimersComeAfterPostedMessagesInDueOrder) {
  const HWND w = TopLevel();
  Pump();
  SetTimer(w, 1, 300, nullptr);
  SetTimer(w, 2, 100, nullptr);
  // Both timers are now overdue, number 2 since 100 ms and number 1 since 300 ms. The posted
  // message still comes first, then the timers by due time, not by id or order of creation, and
  // each only once.
  m_Clock.Advance(400);
  PostMessageA(w, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
}

void CALLBACK_TimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_timerFired; }

TEST_F(TimerTest, ATimerProcedureIsCalledAndAGetMessageWaitsInVirtualTime) {
  g_timerFired = 0;
  const HWND w = TopLevel();
  Pump();
  SetTimer(w, 3, 200, CALLBACK_TimerProc);
  std::thread advancer([&] {
    // The UI thread parks in GetMessage until virtual time reaches the timer.
    ASSERT_TRUE(m_Clock.AwaitWaiters(1));
    m_Clock.Advance(200);
  });
  MSG msg;
  ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_TIMER);
  // Taking the message does not call the timer procedure; dispatching it does.
  DispatchMessageA(&msg);
  advancer.join();
  EXPECT_EQ(g_timerFired, 1);
  // A posted WM_TIMER cannot name a procedure of its own choosing.
  PostMessageA(w, WM_TIMER, 99, reinterpret_cast<LPARAM>(&CALLBACK_TimerProc));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DispatchMessageA(&msg);
  // No timer 99 was set, so the address in lParam is not called and the count stays at 1.
  EXPECT_EQ(g_timerFired, 1);
  KillTimer(w, 3);
  DestroyWindow(w);
}

TEST_F(TimerTest, AThreadTimerGetsAnIdOfItsOwnAndCallsItsProcedure) {
  g_timerFired = 0;
  // Without a window the id passed in is not used; the returned one is needed to recognise and to
  // stop the timer.
  const UINT_PTR id = SetTimer(nullptr, 0, 100, CALLBACK_TimerProc);
  ASSERT_NE(id, 0u);
  m_Clock.Advance(100);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, id);
  DispatchMessageA(&msg);
  EXPECT_EQ(g_timerFired, 1);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(MessageQueueTest, WaitForQueueTimesOutInVirtualTime) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  std::thread advancer([&] {
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(250);
  });
  // False means that the time ran out with nothing queued. The wait ends because the other thread
  // advances the clock by the full 250 ms.
  EXPECT_FALSE(WaitForQueue(250));
  advancer.join();
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
  // With a timeout of 0 it only looks, and the message just posted is already there. Pump then
  // removes it, so it does not reach a later test on this thread.
  EXPECT_TRUE(WaitForQueue(0));
  Pump();
}

}  // namespace
