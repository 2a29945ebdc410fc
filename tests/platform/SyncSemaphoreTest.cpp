/*
 * Checks platform::Semaphore: which counts it accepts, that Release is all or nothing, and how
 * parked waiters share the units released. State is read through Count and by polling with
 * Wait(0). The threaded tests install a VirtualClock and wait for AwaitWaiters before they release
 * or advance, so the waiters are known to be parked by then.
 */
#include "platform/sync/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::LONG;
using platform::Semaphore;
using platform::VirtualClock;

TEST(Semaphore, CountsMustLieWithinTheMaximum) {
  struct Case {
    LONG initial;
    LONG maximum;
    bool valid;
  };
  const Case cases[] = {
      {0, 1, true}, {5, 5, true}, {0, 100, true}, {0, 0, false}, {-1, 5, false}, {6, 5, false}, {0, -1, false},
  };
  for (const Case& c : cases) {
    const auto made = Semaphore::Create(c.initial, c.maximum);
    EXPECT_EQ(made != nullptr, c.valid) << c.initial << "/" << c.maximum;
    // Create reports bad counts with a null pointer, the constructor with an exception. Both must
    // refuse the same pairs.
    if (made) {
      EXPECT_EQ(made->Count(), c.initial);
      EXPECT_EQ(made->Maximum(), c.maximum);
    } else {
      EXPECT_THROW(Semaphore(c.initial, c.maximum), std::invalid_argument);
    }
  }
}

TEST(Semaphore, ReleaseNeverGoesBeyondTheMaximum) {
  Semaphore semaphore(1, 3);
  LONG previous = -1;
  EXPECT_TRUE(semaphore.Release(2, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(semaphore.Count(), 3);

  // A marker no count can equal: it must still be there after the refused Release, which leaves
  // the out parameter alone.
  previous = -1;
  EXPECT_FALSE(semaphore.Release(1, &previous));
  EXPECT_EQ(previous, -1);
  EXPECT_FALSE(semaphore.Release(0));
  EXPECT_FALSE(semaphore.Release(-1));
  EXPECT_EQ(semaphore.Count(), 3);

  for (int i = 0; i < 3; ++i) EXPECT_EQ(semaphore.Wait(0), platform::WAIT_OBJECT_0);
  EXPECT_EQ(semaphore.Wait(0), platform::WAIT_TIMEOUT);
  EXPECT_EQ(semaphore.Count(), 0);
  // A release larger than the room fails whole.
  EXPECT_FALSE(semaphore.Release(4));
  EXPECT_EQ(semaphore.Count(), 0);
}

TEST(Semaphore, ReleaseLetsAsManyParkedWaitersThroughAsItAdds) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  Semaphore semaphore(0, 3);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (semaphore.Wait(platform::kInfinite) == platform::WAIT_OBJECT_0) ++through;
    });
  }
  // With all three parked, Release(2) must wake two and leave one behind for the Release(1) below.
  ASSERT_TRUE(clock.AwaitWaiters(3));
  ASSERT_TRUE(semaphore.Release(2));
  while (through.load() < 2) std::this_thread::yield();
  // Zero shows that the two woken threads took both units, so the third has nothing to pass on.
  EXPECT_EQ(semaphore.Count(), 0);
  EXPECT_EQ(through.load(), 2);
  ASSERT_TRUE(semaphore.Release(1));
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(through, 3);
  EXPECT_EQ(semaphore.Count(), 0);
}

TEST(Semaphore, WaitTimesOutInVirtualTime) {
  VirtualClock clock;
  platform::ScopedClock use(clock);
  Semaphore semaphore(0, 1);
  platform::DWORD result = platform::WAIT_FAILED;
  std::thread waiter([&] { result = semaphore.Wait(1000); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  // Exactly the limit of 1000 is enough to end the wait, and a timed-out wait takes no unit.
  clock.Advance(1000);
  waiter.join();
  EXPECT_EQ(result, platform::WAIT_TIMEOUT);
  EXPECT_EQ(semaphore.Count(), 0);
}

}  // namespace
