#pragma once
// A clock whose waits return at once and are written down with their length. Only one thread may
// wait on it: a test of a started driver first stops the driver's keep-alive timer, whose thread
// would otherwise race through it.

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/time/Clock.h"

namespace drivertest {

class SleepLogClock final : public platform::Clock {
 public:
  uint64_t NowMs() override { return m_Now; }
  uint64_t HighResCounter() override { return m_Now * 1000; }
  uint64_t HighResFrequency() override { return 1'000'000; }
  void LocalTime(std::tm* out, int* milliseconds) override {
    const std::time_t t = 1'700'000'000;
    gmtime_r(&t, out);
    if (milliseconds) *milliseconds = 0;
  }
  void NotifyOne(std::condition_variable&) override {}
  void NotifyAll(std::condition_variable&) override {}
  void Advance(uint64_t ms) { m_Now += ms; }
  std::vector<uint64_t> sleeps;

 protected:
  void WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, uint64_t deadlineMs) override {
    if (deadlineMs == UINT64_MAX) return;
    sleeps.push_back(deadlineMs - m_Now);
    m_Now = deadlineMs;
  }

 private:
  uint64_t m_Now = 1'000'000;
};

}  // namespace drivertest
