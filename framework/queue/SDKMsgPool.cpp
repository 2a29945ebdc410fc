#include "framework/queue/SDKMsgPool.h"

#include <new>

void* SDKMsgPool::Take() noexcept {
  {
    std::lock_guard lk(m_Lock);
    if (Spare* spare = m_Spares) {
      m_Spares = spare->next;
      --m_Count;
      spare->~Spare();
      return spare;
    }
  }
  return ::operator new(m_Bytes < sizeof(Spare) ? sizeof(Spare) : m_Bytes, std::nothrow);
}

void SDKMsgPool::Give(void* block) noexcept {
  if (!block) return;
  {
    std::lock_guard lk(m_Lock);
    if (m_Count < m_Keep) {
      m_Spares = new (block) Spare{m_Spares};
      ++m_Count;
      return;
    }
  }
  ::operator delete(block);
}

size_t SDKMsgPool::Spares() const noexcept {
  std::lock_guard lk(m_Lock);
  return m_Count;
}

void SDKMsgPool::Close() noexcept {
  Spare* spares = nullptr;
  {
    std::lock_guard lk(m_Lock);
    spares = m_Spares;
    m_Spares = nullptr;
    m_Count = 0;
    m_Keep = 0;
  }
  while (spares) {
    Spare* next = spares->next;
    spares->~Spare();
    ::operator delete(spares);
    spares = next;
  }
}
