#include "platform/timer/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sync/Event.h"

namespace {

using platform::TimerId;
using platform::TimerService;
using platform::VirtualClock;

// Each tick as (timer, virtual milliseconds since the start of the test).
using Tick = std::pair<TimerId, uint64_t>;

// The ticks a service delivers, and a real-time wait for the n-th one: the timer thread is told to
// move by Advance, and the test learns that it has moved from the tick it delivers.
class TimerTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kStart = 1'000'000;

  VirtualClock m_Clock{kStart};
  platform::ScopedClock m_Use{m_Clock};
  std::mutex m_Lock;
  std::condition_variable m_Ticked;
  std::vector<Tick> m_Ticks;

  void Record(TimerId id) {
    std::lock_guard g(m_Lock);
    m_Ticks.emplace_back(id, m_Clock.NowMs() - kStart);
    m_Ticked.notify_all();
  }

  platform::TimerProc Recorder() {
    return [this](TimerId id) { Record(id); };
  }

  // Advances virtual time and waits until `total` ticks have come.
  void AdvanceUntilTicks(uint64_t ms, size_t total) {
    m_Clock.Advance(ms);
    std::unique_lock lk(m_Lock);
    ASSERT_TRUE(m_Ticked.wait_for(lk, std::chrono::minutes(2), [&] { return m_Ticks.size() >= total; }))
        << "only " << m_Ticks.size() << " of " << total << " ticks";
  }

  std::vector<Tick> Ticks() {
    std::lock_guard g(m_Lock);
    return m_Ticks;
  }
};

TEST_F(TimerTest, FiresAtEveryIntervalInDueOrder) {
  std::vector<Tick> expected;
  {
    TimerService service;
    const TimerId a = service.SetTimer(100, Recorder());
    const TimerId b = service.SetTimer(150, Recorder());
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(a, b);
    AdvanceUntilTicks(100, 1);
    AdvanceUntilTicks(50, 2);
    AdvanceUntilTicks(50, 3);
    // Both due at 300: the one set first goes first.
    AdvanceUntilTicks(100, 5);
    expected = {{a, 100}, {b, 150}, {a, 200}, {a, 300}, {b, 300}};
  }
  // The service is gone, so no tick can still come: the list is complete.
  EXPECT_EQ(Ticks(), expected);
}

TEST_F(TimerTest, MissedTicksAreNotMadeUp) {
  std::vector<Tick> expected;
  {
    TimerService service;
    const TimerId a = service.SetTimer(100, Recorder());
    AdvanceUntilTicks(350, 1);
    AdvanceUntilTicks(100, 2);
    expected = {{a, 350}, {a, 450}};
  }
  EXPECT_EQ(Ticks(), expected);
}

TEST_F(TimerTest, IntervalsAreHeldWithinTheWindowsLimits) {
  std::vector<Tick> expected;
  {
    TimerService service;
    const TimerId fast = service.SetTimer(0, Recorder());
    AdvanceUntilTicks(TimerService::kMinimumIntervalMs, 1);
    expected = {{fast, TimerService::kMinimumIntervalMs}};
  }
  EXPECT_EQ(Ticks(), expected);
}

TEST_F(TimerTest, KilledTimerNeverFiresAgain) {
  std::vector<Tick> expected;
  {
    TimerService service;
    const TimerId a = service.SetTimer(100, Recorder());
    AdvanceUntilTicks(100, 1);
    EXPECT_TRUE(service.KillTimer(a));
    EXPECT_FALSE(service.KillTimer(a));
    const TimerId probe = service.SetTimer(500, Recorder());
    AdvanceUntilTicks(500, 2);
    expected = {{a, 100}, {probe, 600}};
  }
  EXPECT_EQ(Ticks(), expected);
}

TEST_F(TimerTest, ACallbackMayKillItselfAndSetAnotherTimer) {
  std::atomic<TimerId> self{0};
  std::atomic<TimerId> child{0};
  std::atomic<int> calls{0};
  std::atomic<bool> killedFromInside{false};
  {
    TimerService service;
    self = service.SetTimer(100, [&](TimerId id) {
      if (++calls == 1) child = service.SetTimer(40, Recorder());
      if (calls == 2) killedFromInside = service.KillTimer(id);
      Record(id);  // last, so that the test moves time on only after the work above
    });
    AdvanceUntilTicks(100, 1);  // self, sets the child
    AdvanceUntilTicks(40, 2);   // child
    AdvanceUntilTicks(40, 3);   // child
    AdvanceUntilTicks(20, 4);   // self, kills itself
    AdvanceUntilTicks(20, 5);   // child
    AdvanceUntilTicks(100, 6);  // child once more; self would have been due at 300
  }
  EXPECT_TRUE(killedFromInside);
  EXPECT_EQ(calls, 2);
  const std::vector<Tick> expected = {{self, 100}, {child, 140}, {child, 180},
                                      {self, 200}, {child, 220}, {child, 320}};
  EXPECT_EQ(Ticks(), expected);
}

// KillTimer from another thread waits for a running callback: when it returns, the callback is over.
TEST_F(TimerTest, KillWaitsForTheRunningCallback) {
  TimerService service;
  platform::Event release(platform::EventReset::Manual);
  std::atomic<bool> inCallback{false};
  std::atomic<int> calls{0};
  const TimerId slow = service.SetTimer(100, [&](TimerId) {
    ++calls;
    inCallback = true;
    release.Wait(platform::kInfinite);
    inCallback = false;
  });
  m_Clock.Advance(100);
  while (!inCallback) std::this_thread::yield();

  std::atomic<int> callbackRunningAfterKill{-1};
  std::thread killer([&] {
    EXPECT_TRUE(service.KillTimer(slow));
    callbackRunningAfterKill = inCallback ? 1 : 0;
  });
  ASSERT_TRUE(m_Clock.AwaitWaiters(2));  // the callback at its gate, the killer behind it
  EXPECT_EQ(callbackRunningAfterKill, -1);
  release.Set();
  killer.join();
  EXPECT_EQ(callbackRunningAfterKill, 0);
  // Nothing fires any more: a probe set now comes alone.
  const TimerId probe = service.SetTimer(1000, Recorder());
  AdvanceUntilTicks(1000, 1);
  EXPECT_EQ(Ticks(), (std::vector<Tick>{{probe, 1100}}));
  EXPECT_EQ(calls, 1);
}

TEST_F(TimerTest, ContextIsFoundByIdWhileTheTimerLives) {
  TimerService service;
  int owner = 0;
  const TimerId id = service.SetTimer(300'000, [](TimerId) {}, &owner);
  EXPECT_EQ(service.Context(id), &owner);
  EXPECT_EQ(service.Context(id + 1), nullptr);
  EXPECT_EQ(service.Context(0), nullptr);
  EXPECT_TRUE(service.KillTimer(id));
  EXPECT_EQ(service.Context(id), nullptr);
}

TEST_F(TimerTest, EmptyCallbackAndUnknownIdsAreRefused) {
  TimerService service;
  EXPECT_EQ(service.SetTimer(100, platform::TimerProc()), 0u);
  EXPECT_FALSE(service.KillTimer(0));
  EXPECT_FALSE(service.KillTimer(12345));
}

TEST_F(TimerTest, TheProcessServiceServesTheFreeFunctions) {
  int owner = 0;
  const TimerId id = platform::SetTimer(300'000, Recorder(), &owner);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(platform::TimerContext(id), &owner);
  AdvanceUntilTicks(300'000, 1);
  EXPECT_TRUE(platform::KillTimer(id));
  EXPECT_FALSE(platform::KillTimer(id));
  EXPECT_EQ(Ticks(), (std::vector<Tick>{{id, 300'000}}));
}

}  // namespace
