#pragma once
// A clock whose waits return at once and are written down with their length. Only one thread may
// wait on it: a test of a started driver first stops the driver's keep-alive timer, whose thread
// would otherwise race through it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/time/Clock.h"

namespace drivertest {

class SleepLogClock final : public platform::Clock {
 public:
  ~SleepLogClock() override {
    std::unique_lock g(m_Lock);
    m_Retired = true;
    m_Left.wait(g, [&] { return m_Joined == 0; });
  }
  uint64_t NowMs() override { return m_Now; }
  uint64_t HighResCounter() override { return m_Now * 1000; }
  uint64_t HighResFrequency() override { return 1'000'000; }
  void LocalTime(std::tm* out, int* milliseconds) override {
    const std::time_t t = 1'700'000'000;
    gmtime_r(&t, out);
    if (milliseconds) *milliseconds = 0;
  }
  // Unbounded waits are handed to real time, so their wake-ups must really wake.
  void NotifyOne(std::condition_variable& cv) override { cv.notify_all(); }
  void NotifyAll(std::condition_variable& cv) override { cv.notify_all(); }
  void Advance(uint64_t ms) { m_Now += ms; }
  std::vector<uint64_t> sleeps;

 protected:
  // An unbounded wait (a driver thread's message loop) would spin here: it goes to real time.
  bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, uint64_t deadlineMs) override {
    if (deadlineMs == UINT64_MAX) return false;
    sleeps.push_back(deadlineMs - m_Now);
    m_Now = deadlineMs;
    return true;
  }
  bool Join() override {
    std::lock_guard g(m_Lock);
    if (m_Retired) return false;
    ++m_Joined;
    return true;
  }
  void Leave() override {
    std::lock_guard g(m_Lock);
    if (--m_Joined == 0) m_Left.notify_all();
  }

 private:
  std::atomic<uint64_t> m_Now{1'000'000};
  std::mutex m_Lock;
  std::condition_variable m_Left;
  int m_Joined = 0;
  bool m_Retired = false;
};

}  // namespace drivertest
