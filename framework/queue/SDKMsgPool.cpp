#include "framework/queue/SDKMsgPool.h"

#include <new>

#include "platform/memory/PageMappings.h"

namespace {

// A page's data passes in items of 1 MiB, dozens in flight when the driver scans ahead: more than
// the pool keeps. Blocks that large come from the process's kept page mappings, so that those
// beyond the spares are touched memory again on the next page, not the heap's (which gives freed
// memory back to the system and faults it in afresh). Their mapped size sits in front of them.
constexpr size_t kMappedFrom = size_t{1} << 20;
constexpr size_t kMappedHeader = 64;

void* NewBlock(size_t bytes) noexcept {
  if (bytes < kMappedFrom) return ::operator new(bytes, std::nothrow);
  size_t mapped = 0;
  auto* block = static_cast<unsigned char*>(platform::memory::MapPages(bytes + kMappedHeader, false, &mapped));
  if (!block) return nullptr;
  *reinterpret_cast<size_t*>(block) = mapped;
  return block + kMappedHeader;
}

void FreeBlock(void* block, size_t bytes) noexcept {
  if (bytes < kMappedFrom) {
    ::operator delete(block);
    return;
  }
  auto* start = static_cast<unsigned char*>(block) - kMappedHeader;
  platform::memory::UnmapPages(start, *reinterpret_cast<size_t*>(start));
}

// A spare is linked through its first bytes.
size_t BlockBytes(size_t bytes) noexcept { return bytes < sizeof(void*) ? sizeof(void*) : bytes; }

}  // namespace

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
  return NewBlock(BlockBytes(m_Bytes));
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
  FreeBlock(block, BlockBytes(m_Bytes));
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
    FreeBlock(spares, BlockBytes(m_Bytes));
    spares = next;
  }
}
