#include "platform/sync/Event.h"

namespace platform {

Event::Event(EventReset reset, bool initiallySet) : m_manual(reset == EventReset::Manual), m_set(initiallySet) {}

void Event::Set() {
  std::lock_guard g(m_lock);
  if (m_set) return;
  m_set = true;
  WakeLocked();
}

void Event::Reset() {
  std::lock_guard g(m_lock);
  m_set = false;
}

bool Event::IsSet() const {
  std::lock_guard g(m_lock);
  return m_set;
}

void Event::TakeLocked() {
  if (!m_manual) m_set = false;
}

}  // namespace platform
