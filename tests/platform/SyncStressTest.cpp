// Two real threads hammering events and semaphores: short, and meant to be run under the sanitizers.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sync/Event.h"
#include "platform/sync/Semaphore.h"

namespace {

using platform::Event;
using platform::EventReset;
using platform::Semaphore;
using platform::WAIT_OBJECT_0;

constexpr int kRounds = 10'000;

TEST(SyncStress, PingPongOverTwoAutoResetEvents) {
  Event ping(EventReset::Auto);
  Event pong(EventReset::Auto);
  // Deliberately a plain int: each side touches it only between its own Wait and its next Set. If
  // the events did not order memory between threads, a thread sanitizer would report a race here.
  int volley = 0;  // handed over by the events alone
  std::thread partner([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_EQ(ping.Wait(platform::kInfinite), WAIT_OBJECT_0);
      ++volley;
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ++volley;
    ping.Set();
    // Waiting for pong before the next ping keeps each Set from meeting an event that is still
    // set, where it would be lost.
    ASSERT_EQ(pong.Wait(platform::kInfinite), WAIT_OBJECT_0);
  }
  partner.join();
  EXPECT_EQ(volley, 2 * kRounds);
}

TEST(SyncStress, BoundedQueueOverTwoSemaphoresKeepsEveryItemInOrder) {
  using platform::LONG;
  constexpr LONG kPlaces = 8;
  Semaphore items(0, kPlaces);
  // Starts full while items starts empty. The producer takes a place before it pushes and the
  // consumer returns it after it pops, so the queue holds at most 8 values.
  Semaphore places(kPlaces, kPlaces);
  Event stop(EventReset::Manual);
  std::mutex lock;
  std::deque<int> queue;
  int64_t received = 0;
  int expected = 0;
  bool inOrder = true;

  std::thread consumer([&] {
    for (;;) {
      // items comes first, so a queued value wins over stop when both are signalled. Any result
      // but index 0 ends the loop.
      const platform::DWORD woke = platform::WaitAny({&items, &stop}, platform::kInfinite);
      if (woke != WAIT_OBJECT_0) break;
      int value;
      {
        std::lock_guard g(lock);
        value = queue.front();
        queue.pop_front();
      }
      // Once one value is out of order the flag stays false, and expected is no longer advanced.
      inOrder = inOrder && value == expected++;
      received += value;
      places.Release(1);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(places.Wait(platform::kInfinite), WAIT_OBJECT_0);
    {
      std::lock_guard g(lock);
      queue.push_back(i);
    }
    ASSERT_TRUE(items.Release(1));
  }
  // All places back means the consumer has taken every item.
  for (LONG i = 0; i < kPlaces; ++i) ASSERT_EQ(places.Wait(platform::kInfinite), WAIT_OBJECT_0);
  stop.Set();
  consumer.join();
  EXPECT_TRUE(inOrder);
  // The sum of 0 to 9999, which is 49,995,000. Together with inOrder it shows that nothing was
  // lost or doubled.
  EXPECT_EQ(received, int64_t{kRounds} * (kRounds - 1) / 2);
  EXPECT_EQ(items.Count(), 0);
}

}  // namespace
