#include "platform/sync/Semaphore.h"

#include <stdexcept>

namespace platform {

namespace {
bool ValidCounts(LONG initial, LONG maximum) { return maximum > 0 && initial >= 0 && initial <= maximum; }
}  // namespace

Semaphore::Semaphore(LONG initial, LONG maximum) : m_count(initial), m_maximum(maximum) {
  if (!ValidCounts(initial, maximum)) throw std::invalid_argument("semaphore counts out of range");
}

std::shared_ptr<Semaphore> Semaphore::Create(LONG initial, LONG maximum) {
  if (!ValidCounts(initial, maximum)) return nullptr;
  return std::make_shared<Semaphore>(initial, maximum);
}

bool Semaphore::Release(LONG count, LONG* previous) {
  std::lock_guard g(m_lock);
  if (count <= 0 || count > m_maximum - m_count) return false;
  if (previous) *previous = m_count;
  m_count += count;
  WakeLocked();
  return true;
}

LONG Semaphore::Count() const {
  std::lock_guard g(m_lock);
  return m_count;
}

}  // namespace platform
