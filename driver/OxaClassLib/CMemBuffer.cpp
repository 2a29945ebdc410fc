#include "driver/OxaClassLib/CMemBuffer.h"

#include <algorithm>
#include <cstring>

#include "driver/OxaClassLib/LineRoutines.h"
#include "driver/OxaClassLib/MemoryRetry.h"
#include "driver/OxaClassLib/PageMemory.h"

using namespace OxaClassLib;

CMemBuffer::~CMemBuffer() { Free(); }

void CMemBuffer::Invert() { InvertBytesChecked(m_data, m_size); }

uint8_t* CMemBuffer::Allocate(size_t n) {
  Free();
  if (n > SIZE_MAX / 2) return nullptr;
  size_t request = n + kOwnerWordBytes;
  const Kind kind = request > kHeapLimit ? VirtualMemory : Heap;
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
  m_data = block + kOwnerWordBytes;
  m_capacity = request - kOwnerWordBytes;
  m_size = n;
  m_kind = kind;
  return m_data;
}

bool CMemBuffer::Resize(size_t n) {
  if (n == 0) {
    Free();
    return true;
  }
  if (n <= m_capacity) {
    m_size = n;
    return true;
  }
  uint8_t* oldBlock = m_data ? m_data - kOwnerWordBytes : nullptr;
  const size_t oldSize = m_size;
  const size_t oldCapacity = m_capacity;
  const Kind oldKind = m_kind;
  // Keep the old block until the new one has the bytes.
  m_data = nullptr;
  m_size = m_capacity = 0;
  m_kind = None;
  if (!Allocate(n)) {
    if (oldBlock) {
      m_data = oldBlock + kOwnerWordBytes;
      m_size = oldSize;
      m_capacity = oldCapacity;
      m_kind = oldKind;
    }
    return false;
  }
  if (oldBlock) {
    std::memcpy(m_data, oldBlock + kOwnerWordBytes, oldSize);
    FreeImageBuffer(oldBlock);
  }
  return true;
}

bool CMemBuffer::SetData(const void* source, size_t n) {
  if (!Resize(n)) return false;
  if (n && source) std::memcpy(m_data, source, n);
  return true;
}

void CMemBuffer::Fill(uint8_t value) {
  if (m_data) std::memset(m_data, value, m_size);
}

void CMemBuffer::Free() {
  if (m_data) FreeImageBuffer(m_data - kOwnerWordBytes);
  m_data = nullptr;
  m_size = m_capacity = 0;
  m_kind = None;
}

void CLineAccumulator::Add(const uint8_t* line, size_t n) {
  auto* sums = reinterpret_cast<uint32_t*>(GetPtr());
  const size_t count = std::min(n, Count());
  for (size_t i = 0; i < count; ++i) sums[i] += line[i];
}

void CLineAccumulator::Get(uint8_t* line, size_t n) const {
  const auto* sums = reinterpret_cast<const uint32_t*>(GetPtr());
  const size_t count = std::min(n, Count());
  for (size_t i = 0; i < count; ++i) line[i] = static_cast<uint8_t>(sums[i]);
}
