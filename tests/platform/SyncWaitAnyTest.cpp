/*
 * Checks WaitAny over mixed lists of events and semaphores: the result is WAIT_OBJECT_0 plus the
 * index of the object that ended the wait, and only that object is consumed. Polls with a limit of
 * 0 cover order and bad arguments. The threaded tests park their waiters under a VirtualClock and
 * signal only after AwaitWaiters confirms them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sync/Event.h"
#include "platform/sync/Semaphore.h"

namespace {

using platform::Event;
using platform::EventReset;
using platform::Semaphore;
using platform::VirtualClock;
using platform::WAIT_OBJECT_0;

TEST(WaitAny, TakesOnlyTheFirstSignalledObject) {
  Event first(EventReset::Auto, true);
  Event second(EventReset::Auto, true);
  // With both set, the lower index wins and second stays set. The next call therefore returns
  // index 1, and the third finds nothing left.
  EXPECT_EQ(platform::WaitAny({&first, &second}, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(first.IsSet());
  EXPECT_TRUE(second.IsSet());
  EXPECT_EQ(platform::WaitAny({&first, &second}, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(platform::WaitAny({&first, &second}, 0), platform::WAIT_TIMEOUT);
}

TEST(WaitAny, RejectsAnEmptyListOrAMissingObject) {
  Event event(EventReset::Manual, true);
  EXPECT_EQ(platform::WaitAny({}, 0), platform::WAIT_FAILED);
  // The event is set, so a call that merely skipped the null entry would succeed. The null has to
  // fail the whole call.
  EXPECT_EQ(platform::WaitAny({&event, nullptr}, 0), platform::WAIT_FAILED);
}

TEST(WaitAny, WakesWhenAnyObjectIsSignalledLater) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  Event stop(EventReset::Auto);
  Semaphore work(0, 5);
  platform::DWORD result = platform::WAIT_FAILED;
  std::thread waiter([&] { result = platform::WaitAny({&stop, &work}, platform::kInfinite); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  ASSERT_TRUE(work.Release(1));
  waiter.join();
  // work is at index 1, and its count is back at 0 because the wait took the released unit.
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(work.Count(), 0);
  EXPECT_FALSE(stop.IsSet());
}

TEST(WaitAny, TimesOutInVirtualTime) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  Event a(EventReset::Auto);
  Event b(EventReset::Manual);
  platform::DWORD result = platform::WAIT_FAILED;
  std::thread waiter([&] { result = platform::WaitAny({&a, &b}, 100); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(100);
  waiter.join();
  EXPECT_EQ(result, platform::WAIT_TIMEOUT);
}

// One Set of an auto-reset event lets exactly one through, whether it waits on the event alone or
// among others.
TEST(WaitAny, SharesAnAutoResetEventFairlyWithAPlainWait) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  Event shared(EventReset::Auto);
  Event other(EventReset::Manual);
  std::atomic<int> through{0};
  platform::DWORD anyResult = platform::WAIT_FAILED;
  std::thread single([&] {
    if (shared.Wait(platform::kInfinite) == WAIT_OBJECT_0) ++through;
  });
  std::thread any([&] {
    anyResult = platform::WaitAny({&other, &shared}, platform::kInfinite);
    // Counts whatever the result was; anyResult is checked after the join.
    ++through;
  });
  ASSERT_TRUE(clock.AwaitWaiters(2));
  shared.Set();
  while (through.load() == 0) std::this_thread::yield();
  EXPECT_FALSE(shared.IsSet());
  // Set again only after the first signal was taken, or the two would merge and one thread would
  // never be released.
  shared.Set();
  single.join();
  any.join();
  EXPECT_EQ(through, 2);
  EXPECT_EQ(anyResult, WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(shared.IsSet());
}

}  // namespace
