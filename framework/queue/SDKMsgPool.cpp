#include "framework/queue/SDKMsgPool.h"

#include <new>

void* SDKMsgPool::Take() noexcept {
  {
    std::lock_guard lk(m_lock);
    if (Spare* spare = m_spares) {
      m_spares = spare->next;
      --m_count;
      spare->~Spare();
      return spare;
    }
  }
  return ::operator new(m_bytes < sizeof(Spare) ? sizeof(Spare) : m_bytes, std::nothrow);
}

void SDKMsgPool::Give(void* block) noexcept {
  if (!block) return;
  {
    std::lock_guard lk(m_lock);
    if (m_count < m_keep) {
      m_spares = new (block) Spare{m_spares};
      ++m_count;
      return;
    }
  }
  ::operator delete(block);
}

size_t SDKMsgPool::Spares() const noexcept {
  std::lock_guard lk(m_lock);
  return m_count;
}
