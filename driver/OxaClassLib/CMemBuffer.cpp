/*
 * Keeps one block whose first word holds the owner's address, while m_Data points just past that
 * word. SetData goes through Resize, and Resize calls Allocate only when the capacity is too
 * small. Freeing and copying must step back by kOwnerWordBytes to reach the real start.
 * CLineAccumulator uses the same bytes as 32-bit counters.
 */
#include "driver/OxaClassLib/CMemBuffer.h"

#include <algorithm>
#include <cstring>

#include "driver/OxaClassLib/LineRoutines.h"
#include "driver/OxaClassLib/MemoryRetry.h"
#include "driver/OxaClassLib/PageMemory.h"

using namespace OxaClassLib;

CMemBuffer::~CMemBuffer() { Free(); }

void CMemBuffer::Invert() { InvertBytesChecked(m_Data, m_Size); }

uint8_t* CMemBuffer::Allocate(size_t n) {
  Free();
  // Keeps the owner word and the rounding up below from wrapping around. By now the old block is
  // already gone.
  if (n > SIZE_MAX / 2) return nullptr;
  size_t request = n + kOwnerWordBytes;
  const Kind kind = request > kHeapLimit ? VirtualMemory : Heap;
  // With 8-byte pointers, n = 0x100000 gives 0x100008, over the limit, so the request becomes
  // 0x110000 and the capacity 0x10FFF8.
  if (kind == VirtualMemory) request = (request + kVirtualUnit - 1) / kVirtualUnit * kVirtualUnit;
  uint8_t* block = nullptr;
  try {
    block = RetryOnNoMemory(MemoryRetryCount(), "retry CMemBuffer::Allocate\r\n", [&] {
      void* p = AllocateImageBuffer(request, kind == VirtualMemory);
      if (!p) IsisThrow(ZIZ_ERR_NOMEM);
      return static_cast<uint8_t*>(p);
    });
  } catch (int32_t) {
    return nullptr;
  }
  const CMemBuffer* owner = this;
  std::memcpy(block, &owner, kOwnerWordBytes);
  m_Data = block + kOwnerWordBytes;
  m_Capacity = request - kOwnerWordBytes;
  m_Size = n;
  m_Kind = kind;
  return m_Data;
}

bool CMemBuffer::Resize(size_t n) {
  if (n == 0) {
    Free();
    return true;
  }
  if (n <= m_Capacity) {
    m_Size = n;
    return true;
  }
  uint8_t* oldBlock = m_Data ? m_Data - kOwnerWordBytes : nullptr;
  const size_t oldSize = m_Size;
  const size_t oldCapacity = m_Capacity;
  const Kind oldKind = m_Kind;
  // Keep the old block until the new one has the bytes.
  m_Data = nullptr;
  // With the members emptied, the Free inside Allocate finds nothing to release, so oldBlock
  // survives for the copy or the rollback.
  m_Size = m_Capacity = 0;
  m_Kind = None;
  if (!Allocate(n)) {
    if (oldBlock) {
      m_Data = oldBlock + kOwnerWordBytes;
      m_Size = oldSize;
      m_Capacity = oldCapacity;
      m_Kind = oldKind;
    }
    return false;
  }
  if (oldBlock) {
    std::memcpy(m_Data, oldBlock + kOwnerWordBytes, oldSize);
    FreeImageBuffer(oldBlock);
  }
  return true;
}

bool CMemBuffer::SetData(const void* source, size_t n) {
  if (!Resize(n)) return false;
  if (n && source) std::memcpy(m_Data, source, n);
  return true;
}

void CMemBuffer::Fill(uint8_t value) {
  if (m_Data) std::memset(m_Data, value, m_Size);
}

void CMemBuffer::Free() {
  if (m_Data) FreeImageBuffer(m_Data - kOwnerWordBytes);
  m_Data = nullptr;
  m_Size = m_Capacity = 0;
  m_Kind = None;
}

// Growing the buffer does not zero it here, so call Clear before the first line is added.
void CLineAccumulator::Add(const uint8_t* line, size_t n) {
  auto* sums = reinterpret_cast<uint32_t*>(GetPtr());
  const size_t count = std::min(n, Count());
  for (size_t i = 0; i < count; ++i) sums[i] += line[i];
}

void CLineAccumulator::Get(uint8_t* line, size_t n) const {
  const auto* sums = reinterpret_cast<const uint32_t*>(GetPtr());
  const size_t count = std::min(n, Count());
  // A sum of 300 comes out as 44: the value wraps and is not clamped.
  for (size_t i = 0; i < count; ++i) line[i] = static_cast<uint8_t>(sums[i]);
}
