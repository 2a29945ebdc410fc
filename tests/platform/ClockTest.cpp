/*
 * Checks that waits and sleeps made through platform::GetClock() follow whichever clock is
 * installed. In the virtual-clock tests a second thread parks in the clock while the test thread
 * moves time or notifies, and a ScopedClock decides which clock that thread finds. The order is
 * fixed: AwaitWaiters must confirm that the thread is parked before Advance, or its deadline would
 * be taken from the later time. Results are read only after join, and a wait that never ends shows
 * up as a hang.
 */
#include "platform/time/Clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::VirtualClock;

TEST(VirtualClock, WaitEndsOnlyWhenTimeIsAdvancedPastTheDeadline) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  std::mutex m;
  std::condition_variable cv;
  // Starts as the opposite of the expected outcome, so that a wait which never stored its result
  // fails the test.
  bool result = true;
  std::thread waiter([&] {
    std::unique_lock lk(m);
    result = platform::GetClock().WaitFor(lk, cv, 500, [] { return false; });
  });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(499);
  ASSERT_TRUE(clock.AwaitWaiters(1));  // parked again after re-checking: the deadline is not reached
  clock.Advance(1);
  waiter.join();
  EXPECT_FALSE(result);
}

TEST(VirtualClock, NotificationWakesAWaiterWithoutTimePassing) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  bool result = false;
  std::thread waiter([&] {
    std::unique_lock lk(m);
    result = platform::GetClock().WaitFor(lk, cv, platform::kInfinite, [&] { return ready; });
  });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  {
    std::lock_guard g(m);
    ready = true;
  }
  clock.NotifyAll(cv);
  waiter.join();
  EXPECT_TRUE(result);
  // The default start time; the wait ended without an Advance.
  EXPECT_EQ(clock.NowMs(), 1'000'000u);
}

TEST(VirtualClock, TickCountWrapsAt32Bits) {
  // 0xFFFFFFF0 + 0x20 = 0x100000010, whose low 32 bits are 0x10. The unsigned difference is still
  // 0x20 across the wrap.
  VirtualClock clock(0xFFFFFFF0ull);
  const uint32_t before = clock.TickCount();
  clock.Advance(0x20);
  EXPECT_EQ(clock.TickCount(), 0x10u);
  EXPECT_EQ(static_cast<uint32_t>(clock.TickCount() - before), 0x20u);
}

TEST(VirtualClock, SleepReturnsAfterTheVirtualDelay) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  std::thread sleeper([] { platform::GetClock().SleepMs(1000); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(1000);
  sleeper.join();
}

// A thread of an object that outlives a test's clock (a driver's message loop) keeps waiting on
// the clock installed after it, and is woken there.
TEST(VirtualClock, WaiterOutlivingTheClockMovesToTheInstalledOne) {
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  bool result = false;
  // Declared outside the block so that the thread lives on after the clock it first waited on is
  // gone.
  std::thread waiter;
  {
    VirtualClock clock;
    platform::ScopedClock use(clock);
    waiter = std::thread([&] {
      std::unique_lock lk(m);
      result = platform::GetClock().WaitFor(lk, cv, platform::kInfinite, [&] { return ready; });
    });
    ASSERT_TRUE(clock.AwaitWaiters(1));
  }
  {
    std::lock_guard g(m);
    ready = true;
  }
  // GetClock() now returns the clock in force before the block, and the waiter must have moved
  // there to be woken.
  platform::GetClock().NotifyAll(cv);
  waiter.join();
  EXPECT_TRUE(result);
}

TEST(VirtualClock, TimeLeftCarriesOverToTheInstalledClock) {
  VirtualClock outer(5'000);
  platform::ScopedClock useOuter(outer);
  std::mutex m;
  std::condition_variable cv;
  bool result = true;
  std::thread waiter;
  {
    VirtualClock inner;
    platform::ScopedClock useInner(inner);
    waiter = std::thread([&] {
      std::unique_lock lk(m);
      result = platform::GetClock().WaitFor(lk, cv, 300, [] { return false; });
    });
    ASSERT_TRUE(inner.AwaitWaiters(1));
    inner.Advance(100);
    ASSERT_TRUE(inner.AwaitWaiters(1));
  }
  // The clocks start far apart (5'000 and 1'000'000), so the time left has to move, not the
  // deadline: 300 - 100 = 200 ms, which ends at 5'200 on the outer clock.
  ASSERT_TRUE(outer.AwaitWaiters(1));
  outer.Advance(199);
  ASSERT_TRUE(outer.AwaitWaiters(1)) << "200 ms were left, not 199";
  outer.Advance(1);
  waiter.join();
  EXPECT_FALSE(result);
}

TEST(RealClock, WaitForTimesOut) {
  platform::RealClock clock;
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lk(m);
  const uint64_t start = clock.NowMs();
  EXPECT_FALSE(clock.WaitFor(lk, cv, 20, [] { return false; }));
  EXPECT_GE(clock.NowMs() - start, 20u);
}

}  // namespace
