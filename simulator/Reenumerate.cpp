// The device restarting after a reset: off the list, its handles dead, back after a while and
// powered up again.

#include <mutex>

#include "platform/time/Clock.h"
#include "simulator/Device.h"

namespace m470sim {

void Device::SetReenumerateMs(uint32_t ms) {
  std::lock_guard g(m_Lock);
  m_ReenumerateMs = ms;
}

uint32_t Device::ReenumerateMs() {
  std::lock_guard g(m_Lock);
  return m_ReenumerateMs;
}

void Device::LeaveForReenumeration() {
  // The command's own answer still goes out; every handle opened before is dead.
  ++m_PlugGeneration;
  m_ReturnAtMs = platform::GetClock().NowMs() + m_ReenumerateMs;
}

void Device::ReturnIfDue() {
  if (!m_ReturnAtMs || platform::GetClock().NowMs() < *m_ReturnAtMs) return;
  m_ReturnAtMs.reset();
  // Back on the list as a device that was switched on: the flash decides what runs.
  PowerUp();
}

bool Device::PresentLocked() {
  ReturnIfDue();
  return m_Plugged && !m_ReturnAtMs;
}

}  // namespace m470sim
