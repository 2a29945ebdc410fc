/*
 * Checks the life of a MessageThread: starting, posting from outside, Get and Peek inside,
 * quitting, joining and the exit code. The started function receives the thread object and usually
 * takes messages until Get returns false for the quit request; what it returns becomes the exit
 * code. Where order or time matters, the function waits at a gate or the test runs on a virtual
 * clock, so the outcome does not hang on how the threads are scheduled.
 */
#include "platform/thread/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sync/Event.h"
#include "platform/thread/ThreadId.h"

namespace {

using platform::DWORD;
using platform::Event;
using platform::EventReset;
using platform::MessageThread;
using platform::ThreadMessage;
using platform::UINT;
using platform::VirtualClock;

constexpr UINT kFirst = 0x8001;
constexpr UINT kSecond = 0x8002;
constexpr UINT kThird = 0x8003;

// A thread held at a gate until the test has posted what it wants, so the order is the test's.
class GatedThread : public ::testing::Test {
 protected:
  VirtualClock m_Clock;
  // Declared after m_Clock, so the clock is still there when this is destroyed.
  platform::ScopedClock m_Use{m_Clock};
  Event m_Gate{EventReset::Manual};
};

TEST_F(GatedThread, GetTakesMessagesInPostOrderAndTheQuitLast) {
  std::vector<ThreadMessage> taken;
  ThreadMessage quit;
  MessageThread thread;
  ASSERT_TRUE(thread.Start([&](MessageThread& self) -> DWORD {
    m_Gate.Wait(platform::kInfinite);
    ThreadMessage message;
    while (self.Get(message)) taken.push_back(message);
    // Get returns false for the quit message but still fills it in, so its wParam is the code
    // given to PostQuit: 40 + 2 = 42 becomes the exit code.
    quit = message;
    return 40 + static_cast<DWORD>(message.wParam);
  }));
  EXPECT_TRUE(thread.Post(kFirst, 1, -1));
  EXPECT_TRUE(thread.Post(kSecond, 2, 0));
  EXPECT_TRUE(thread.PostQuit(2));
  // Posted after the quit request, still taken before the quit message.
  EXPECT_TRUE(thread.Post(kThird, 3, 0));
  m_Gate.Set();
  // The thread fills taken and quit without a lock, so they may be read only after this Join.
  ASSERT_TRUE(thread.Join(platform::kInfinite));

  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].message, kFirst);
  EXPECT_EQ(taken[0].wParam, 1u);
  EXPECT_EQ(taken[0].lParam, -1);
  EXPECT_EQ(taken[1].message, kSecond);
  EXPECT_EQ(taken[2].message, kThird);
  EXPECT_EQ(quit.message, MessageThread::kQuit);
  EXPECT_EQ(quit.wParam, 2u);
  EXPECT_EQ(thread.ExitCode(), 42u);
}

TEST_F(GatedThread, PeekReadsOrTakesWithoutWaiting) {
  struct Seen {
    bool found;
    UINT message;
  };
  std::vector<Seen> seen;
  MessageThread thread;
  ASSERT_TRUE(thread.Start([&](MessageThread& self) -> DWORD {
    ThreadMessage message;
    seen.push_back({self.Peek(message, true), 0});  // nothing yet
    m_Gate.Wait(platform::kInfinite);
    // The flags make the first message and the quit request each be read once before they are
    // taken, and the last call finds nothing left. The quit request shows up only after both
    // posted messages are gone.
    for (bool remove : {false, true, true, false, true, true}) {
      const bool found = self.Peek(message, remove);
      seen.push_back({found, found ? message.message : 0});
    }
    return 0;
  }));
  // One waiter means the thread has reached the gate, so its first Peek is over. Posting sooner
  // could let that Peek find a message.
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  thread.Post(kFirst);
  thread.Post(kSecond);
  thread.Quit(5);
  m_Gate.Set();
  ASSERT_TRUE(thread.Join(platform::kInfinite));

  const std::vector<std::pair<bool, UINT>> expected = {
      {false, 0},
      {true, kFirst},                // read, left in place
      {true, kFirst},                // taken
      {true, kSecond},               // taken
      {true, MessageThread::kQuit},  // the quit request, read
      {true, MessageThread::kQuit},  // taken
      {false, 0},                    // gone once taken
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].found, expected[i].first) << i;
    EXPECT_EQ(seen[i].message, expected[i].second) << i;
  }
}

TEST(MessageThread, NothingCanBePostedBeforeStartOrAfterTheEnd) {
  MessageThread thread;
  EXPECT_FALSE(thread.Post(kFirst));
  // A thread that was never started cannot be joined, so this is false and not an immediate
  // success.
  EXPECT_FALSE(thread.Join(0));
  EXPECT_EQ(thread.ThreadId(), 0u);
  EXPECT_EQ(thread.ExitCode(), MessageThread::kStillActive);

  ASSERT_TRUE(thread.Start([](MessageThread&) -> DWORD { return 5; }));
  // The refused function must not run or replace the first one: the exit code checked below is 5,
  // not 6.
  EXPECT_FALSE(thread.Start([](MessageThread&) -> DWORD { return 6; }));
  const DWORD id = thread.ThreadId();
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(thread.Join(platform::kInfinite));
  EXPECT_TRUE(thread.Ended());
  EXPECT_EQ(thread.ExitCode(), 5u);
  EXPECT_FALSE(thread.Post(kFirst));
  EXPECT_FALSE(thread.PostQuit(0));
  EXPECT_FALSE(platform::PostThreadMessage(id, kFirst));
}

TEST(MessageThread, KnowsItselfAndCanBeReachedById) {
  DWORD idInside = 0;
  MessageThread* currentInside = nullptr;
  UINT got = 0;
  MessageThread thread;
  ASSERT_TRUE(thread.Start([&](MessageThread& self) -> DWORD {
    idInside = platform::CurrentThreadId();
    currentInside = MessageThread::Current();
    ThreadMessage message;
    if (self.Get(message)) got = message.message;
    return 0;
  }));
  // The thread may not have reached Get yet; the message then waits in its queue.
  EXPECT_TRUE(platform::PostThreadMessage(thread.ThreadId(), kThird, 0, 0));
  ASSERT_TRUE(thread.Join(platform::kInfinite));
  EXPECT_EQ(idInside, thread.ThreadId());
  EXPECT_NE(idInside, platform::CurrentThreadId());
  EXPECT_EQ(currentInside, &thread);
  // The test's own thread was not started by a MessageThread, so it has no current one.
  EXPECT_EQ(MessageThread::Current(), nullptr);
  EXPECT_EQ(got, kThird);
}

TEST(MessageThread, AnEscapingExceptionEndsTheThreadWithTheAbnormalCode) {
  MessageThread thread;
  // An int is thrown, which a handler for std::exception alone would miss; an exception that left
  // the thread function would end the whole process through std::terminate.
  ASSERT_TRUE(thread.Start([](MessageThread&) -> DWORD { throw -4630; }));
  ASSERT_TRUE(thread.Join(platform::kInfinite));
  EXPECT_EQ(thread.ExitCode(), MessageThread::kExitAbnormal);
}

// The owner decides what to do with a thread that does not end in time; the object still joins it.
TEST_F(GatedThread, JoinReportsAThreadThatDoesNotEndInTime) {
  MessageThread thread;
  ASSERT_TRUE(thread.Start([&](MessageThread&) -> DWORD {
    m_Gate.Wait(platform::kInfinite);  // deaf to messages
    return 7;
  }));
  std::atomic<int> joined{-1};
  std::thread joiner([&] { joined = thread.Join(5000) ? 1 : 0; });
  // The two waiters are the thread at its gate and the joiner inside Join. The clock may move only
  // then, because the 5000 ms of the Join count from the moment it starts.
  ASSERT_TRUE(m_Clock.AwaitWaiters(2));
  thread.Quit();
  m_Clock.Advance(5000);
  joiner.join();
  EXPECT_EQ(joined, 0);
  EXPECT_FALSE(thread.Ended());
  EXPECT_EQ(thread.ExitCode(), MessageThread::kStillActive);
  m_Gate.Set();
  // A Join that timed out does not use up the thread: once the gate is open, a second one succeeds
  // and the exit code can be read.
  EXPECT_TRUE(thread.Join(platform::kInfinite));
  EXPECT_EQ(thread.ExitCode(), 7u);
}

TEST(MessageThread, DestructionAsksTheLoopToQuitAndJoinsIt) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  std::atomic<bool> loopEnded{false};
  {
    // The inner scope makes the destructor run before loopEnded is read. The test itself asks for
    // no quit, so the loop can end only through the destructor.
    MessageThread thread;
    ASSERT_TRUE(thread.Start([&](MessageThread& self) -> DWORD {
      ThreadMessage message;
      while (self.Get(message)) {
      }
      loopEnded = true;
      return 0;
    }));
    // The waiter is the loop inside Get, so the destructor has to wake a thread that is already
    // waiting.
    ASSERT_TRUE(clock.AwaitWaiters(1));
  }
  EXPECT_TRUE(loopEnded);
}

}  // namespace
