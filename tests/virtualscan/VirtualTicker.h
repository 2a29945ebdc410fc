#pragma once
// Virtual time for a test whose waits run on other threads: installs a VirtualClock and, on a thread
// of its own, moves it on by a step whenever some thread waits on it, until destroyed. A wait that
// never ends in real code still ends here; a thread that spins instead of waiting is never helped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/time/Clock.h"

namespace vstest {

class VirtualTicker {
 public:
  explicit VirtualTicker(uint64_t stepMs = 100) : m_Scoped(m_Clock) {
    m_Thread = std::thread([this, stepMs] {
      while (!m_Stop.load()) {
        if (m_Running.load() && m_Clock.Waiters() > 0) m_Clock.Advance(stepMs);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~VirtualTicker() {
    m_Stop = true;
    m_Thread.join();
  }
  VirtualTicker(const VirtualTicker&) = delete;
  VirtualTicker& operator=(const VirtualTicker&) = delete;

  platform::VirtualClock& Clock() { return m_Clock; }
  // Holds time still (for a test that looks at who waits) or lets it run again.
  void Hold(bool hold) { m_Running = !hold; }

 private:
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_Scoped;
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_Running{true};
  std::thread m_Thread;
};

}  // namespace vstest
