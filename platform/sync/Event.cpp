/*
 * Keeps one flag under Waitable's lock; Set raises it and wakes the waiters.
 */
#include "platform/sync/Event.h"

namespace platform {

Event::Event(EventReset reset, bool initiallySet) : m_Manual(reset == EventReset::Manual), m_Set(initiallySet) {}

void Event::Set() {
  std::lock_guard g(m_Lock);
  // Sets do not add up: a second one before a wait changes nothing.
  if (m_Set) return;
  m_Set = true;
  WakeLocked();
}

void Event::Reset() {
  std::lock_guard g(m_Lock);
  m_Set = false;
}

bool Event::IsSet() const {
  std::lock_guard g(m_Lock);
  return m_Set;
}

void Event::TakeLocked() {
  if (!m_Manual) m_Set = false;
}

}  // namespace platform
