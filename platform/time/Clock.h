#pragma once
// One clock for every wait, sleep and time stamp, so that tests can run time-outs in virtual time.
//
// Production code uses GetClock(). A test installs a VirtualClock with ScopedClock; from then on
// every wait through the clock completes only when the test advances virtual time (or the waited
// condition becomes true), independent of real time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace platform {

// Wait for ever.
inline constexpr int64_t kInfinite = -1;

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic milliseconds since an arbitrary start.
  virtual uint64_t NowMs() = 0;
  // Monotonic high-resolution counter and its frequency (ticks per second).
  virtual uint64_t HighResCounter() = 0;
  virtual uint64_t HighResFrequency() = 0;
  // Wall-clock local time, with milliseconds.
  virtual void LocalTime(std::tm* out, int* milliseconds) = 0;

  // 32-bit millisecond tick count that wraps after about 49.7 days, as GetTickCount does.
  uint32_t TickCount() { return static_cast<uint32_t>(NowMs()); }

  void SleepMs(int64_t ms);

  // Waits on cv (lk held) until pred() holds or ms milliseconds pass (kInfinite: no limit).
  // Returns pred() at the end. Wake-ups must be sent with NotifyOne/NotifyAll of the same clock.
  // A clock that goes away during the wait hands the waiter, and its time left, to the installed one.
  template <class Pred>
  bool WaitFor(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, int64_t ms, Pred pred) {
    return WaitWith(lk, cv, ms, [](void* p) { return static_cast<bool>((*static_cast<Pred*>(p))()); }, &pred);
  }

  virtual void NotifyOne(std::condition_variable& cv) = 0;
  virtual void NotifyAll(std::condition_variable& cv) = 0;

 protected:
  // One wait, until a notification, the deadline (UINT64_MAX: none), or spuriously.
  // False when the clock is going away: the waiter must move on to another clock.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadlineMs) = 0;
  // A waiter joins a clock for its whole wait, so that a clock can outlive every wait it has
  // begun. False: the clock is going away and takes no new waiters.
  virtual bool Join() { return true; }
  virtual void Leave() {}

 private:
  bool WaitWith(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, int64_t ms, bool (*pred)(void*), void* context);
};

// The process's clock: real time unless a test installed another.
Clock& GetClock();

class RealClock final : public Clock {
 public:
  uint64_t NowMs() override;
  uint64_t HighResCounter() override;
  uint64_t HighResFrequency() override { return 1'000'000'000; }
  void LocalTime(std::tm* out, int* milliseconds) override;
  void NotifyOne(std::condition_variable& cv) override { cv.notify_one(); }
  void NotifyAll(std::condition_variable& cv) override { cv.notify_all(); }

 protected:
  bool WaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadlineMs) override;
};

// Time moves only when Advance is called. Every wait through this clock parks on one internal
// condition variable; any notification or advance wakes all parked waiters, which re-check.
class VirtualClock final : public Clock {
 public:
  // startMs lets a test begin just below the 32-bit tick wrap.
  explicit VirtualClock(uint64_t startMs = 1'000'000, std::time_t wallStart = 1'700'000'000);
  // Waits until every thread still waiting on this clock has moved to the installed clock, so a
  // test's clock may end while the threads of an object that outlives it are parked.
  ~VirtualClock() override;

  uint64_t NowMs() override;
  uint64_t HighResCounter() override;
  uint64_t HighResFrequency() override { return 1'000'000; }
  void LocalTime(std::tm* out, int* milliseconds) override;
  void NotifyOne(std::condition_variable& cv) override;
  void NotifyAll(std::condition_variable& cv) override;

  void Advance(uint64_t ms);
  // Blocks (in real time, up to realTimeoutMs) until at least n threads wait on this clock.
  // Returns false on time-out. The default is far above any honest wait, also on a machine whose
  // every core is busy: a guard against a hang, not a measure.
  bool AwaitWaiters(int n, int realTimeoutMs = 120'000);
  int Waiters();

 protected:
  bool WaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadlineMs) override;
  bool Join() override;
  void Leave() override;

 private:
  std::mutex m_Lock;
  std::condition_variable m_Wake;     // parked waiters
  std::condition_variable m_Waiters;  // AwaitWaiters
  uint64_t m_NowMs;
  uint64_t m_Generation = 0;
  int m_Parked = 0;
  int m_Joined = 0;
  bool m_Retired = false;
  std::condition_variable m_Left;  // the destructor waits for the last waiter to leave
  uint64_t m_StartMs;
  std::time_t m_WallStart;
};

// Installs a clock for the lifetime of the object (tests only; not thread-safe against running waits).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* m_Previous;
};

}  // namespace platform
