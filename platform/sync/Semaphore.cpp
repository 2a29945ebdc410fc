/*
 * Keeps a count between 0 and the maximum: Release raises it and wakes waiters, and a wait that
 * gets through takes one.
 */
#include "platform/sync/Semaphore.h"

#include <stdexcept>

namespace platform {

namespace {
bool ValidCounts(LONG initial, LONG maximum) { return maximum > 0 && initial >= 0 && initial <= maximum; }
}  // namespace

Semaphore::Semaphore(LONG initial, LONG maximum) : m_Count(initial), m_Maximum(maximum) {
  if (!ValidCounts(initial, maximum)) throw std::invalid_argument("semaphore counts out of range");
}

std::shared_ptr<Semaphore> Semaphore::Create(LONG initial, LONG maximum) {
  if (!ValidCounts(initial, maximum)) return nullptr;
  return std::make_shared<Semaphore>(initial, maximum);
}

bool Semaphore::Release(LONG count, LONG* previous) {
  std::lock_guard g(m_Lock);
  // Comparing with the room left avoids the overflow m_Count + count could have. At a count of 3
  // and a maximum of 5, 2 passes and 3 fails.
  if (count <= 0 || count > m_Maximum - m_Count) return false;
  if (previous) *previous = m_Count;
  m_Count += count;
  WakeLocked();
  return true;
}

LONG Semaphore::Count() const {
  std::lock_guard g(m_Lock);
  return m_Count;
}

}  // namespace platform
