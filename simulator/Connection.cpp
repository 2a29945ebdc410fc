// The device's cable and its service data set from outside.

#include <mutex>

#include "simulator/Device.h"

namespace m470sim {

void Device::SetPlugged(bool plugged) {
  std::lock_guard g(m_Lock);
  if (plugged == m_Plugged) return;
  m_Plugged = plugged;
  // Handles opened before the cable was pulled belong to a device that went away.
  if (!plugged) ++m_PlugGeneration;
  // Plugged in again, the device powers up.
  if (plugged) PowerUp();
}

bool Device::Plugged() {
  std::lock_guard g(m_Lock);
  return PresentLocked();
}

void Device::SetServiceField(wire::ServiceField field, uint32_t value) {
  std::lock_guard g(m_Lock);
  const wire::ServiceFieldSpec& spec = wire::GetServiceFieldSpec(field);
  m_State.banks[spec.bank].Set(field, value);
  Persist();
}

}  // namespace m470sim
