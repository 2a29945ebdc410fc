/*
 * Checks platform::Event in both reset modes, and the helper that turns a caller's wait limit into
 * milliseconds or no limit. The plain tests poll with Wait(0), which answers at once and so shows
 * the state without a second thread. The others park real threads on an event under a VirtualClock
 * installed by ScopedClock, use AwaitWaiters to learn that they are parked, and only then set the
 * event or advance time. Without that order a thread could arrive late and the test would prove
 * nothing.
 */
#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using platform::Event;
using platform::EventReset;
using platform::VirtualClock;

TEST(WaitLimit, InfiniteAndNegativeMeanNoLimit) {
  struct Case {
    int64_t given;
    int64_t expected;
  };
  // The entry one below INFINITE pins the boundary: only that exact value and negative numbers
  // become kInfinite, and the largest finite limit comes back unchanged.
  const Case cases[] = {
      {platform::INFINITE, platform::kInfinite},
      {platform::kInfinite, platform::kInfinite},
      {-5, platform::kInfinite},
      {0, 0},
      {60'000, 60'000},
      {static_cast<int64_t>(platform::INFINITE) - 1, static_cast<int64_t>(platform::INFINITE) - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::WaitLimitMs(c.given), c.expected) << c.given;
}

TEST(Event, ManualResetStaysSetForEveryWaitUntilReset) {
  Event event(EventReset::Manual);
  EXPECT_TRUE(event.IsManualReset());
  EXPECT_EQ(event.Wait(0), platform::WAIT_TIMEOUT);
  event.Set();
  EXPECT_EQ(event.Wait(0), platform::WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), platform::WAIT_OBJECT_0);
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(event.Wait(0), platform::WAIT_TIMEOUT);
}

TEST(Event, ManualResetReleasesAllParkedWaiters) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  Event event(EventReset::Manual);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(platform::kInfinite) == platform::WAIT_OBJECT_0) ++released;
    });
  }
  // All three must be parked before Set. A manual-reset event stays set, so a thread arriving late
  // would pass without ever having been woken.
  ASSERT_TRUE(clock.AwaitWaiters(3));
  event.Set();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(released, 3);
  EXPECT_TRUE(event.IsSet());
}

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
  Event event(EventReset::Auto, true);
  EXPECT_FALSE(event.IsManualReset());
  EXPECT_TRUE(event.IsSet());
  EXPECT_EQ(event.Wait(0), platform::WAIT_OBJECT_0);
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(event.Wait(0), platform::WAIT_TIMEOUT);
  // Sets do not add up.
  event.Set();
  event.Set();
  EXPECT_EQ(event.Wait(0), platform::WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), platform::WAIT_TIMEOUT);
}

TEST(Event, AutoResetReleasesExactlyOneOfTwoParkedWaiters) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  Event event(EventReset::Auto);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(platform::kInfinite) == platform::WAIT_OBJECT_0) ++released;
    });
  }
  ASSERT_TRUE(clock.AwaitWaiters(2));
  event.Set();
  while (released.load() == 0) std::this_thread::yield();
  // The one let through took the signal with it.
  EXPECT_FALSE(event.IsSet());
  // The second Set may come only after the first was consumed. Two Sets on a still signalled event
  // count as one, so the other waiter would stay parked and join would hang.
  event.Set();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(released, 2);
  EXPECT_FALSE(event.IsSet());
}

// A wait of 500 ms ends with the event when it comes in time, and times out exactly at 500 ms.
TEST(Event, WaitTimesOutInVirtualTime) {
  struct Case {
    uint64_t advanceMs;
    bool setAfterAdvance;
    platform::DWORD expected;
  };
  // With a limit of 500, advancing 499 leaves the waiter parked for Set to release, while
  // advancing 500 ends the wait with no Set at all.
  const Case cases[] = {
      {499, true, platform::WAIT_OBJECT_0},
      {500, false, platform::WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    platform::ScopedClock use(clock);
    Event event(EventReset::Auto);
    // Starts as a value neither case expects. The plain variable may be read once join has
    // returned.
    platform::DWORD result = platform::WAIT_FAILED;
    std::thread waiter([&] { result = event.Wait(500); });
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(c.advanceMs);
    if (c.setAfterAdvance) event.Set();
    waiter.join();
    EXPECT_EQ(result, c.expected) << c.advanceMs;
  }
}

}  // namespace
