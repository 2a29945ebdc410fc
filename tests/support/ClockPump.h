#pragma once
// Moves virtual time on whenever a thread waits on the clock, until it is destroyed: a worker's
// sleeps and waits for a device, and dialogs' timers, end at once and in order.

#include <atomic>
#include <thread>

#include "platform/time/Clock.h"

namespace m470test {

class ClockPump {
 public:
  explicit ClockPump(platform::VirtualClock& clock) : m_Clock(clock), m_Thread([this] { Run(); }) {}
  ~ClockPump() {
    m_Stop = true;
    m_Thread.join();
  }
  ClockPump(const ClockPump&) = delete;
  ClockPump& operator=(const ClockPump&) = delete;

 private:
  void Run() {
    while (!m_Stop) {
      if (m_Clock.AwaitWaiters(1, 20)) m_Clock.Advance(250);
    }
  }
  platform::VirtualClock& m_Clock;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

}  // namespace m470test
