/*
 * Implements the memory storage as one block with a size, a capacity and a position. Grow is the
 * central step: it sets the size, replaces the block only when the capacity is too small, and
 * leaves new bytes unset, so its callers clear or fill them. Read and Write move the position and
 * stop at the size; they do not enlarge the buffer. Blocks come from the heap or from page
 * mappings, and the deleter stored with each block remembers which.
 */
#include "virtualscan/raster/VectorBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/memory/PageMappings.h"

namespace rst {

namespace {
// Below this a heap block is as cheap as a kept mapping.
constexpr uint32_t kMappedFrom = 1u << 20;
}  // namespace

// The mapped length doubles as the origin mark, so a block goes back to the allocator it came
// from; mixing the two would corrupt memory.
void VectorBytesRelease::operator()(uint8_t* bytes) const {
  if (mapped) {
    platform::memory::UnmapPages(bytes, mapped);
  } else {
    delete[] bytes;
  }
}

std::unique_ptr<uint8_t[], VectorBytesRelease> COxaVectorBuffer::Allocate(uint32_t capacity) {
  if (capacity >= kMappedFrom) {
    size_t mapped = 0;
    auto* bytes =
        static_cast<uint8_t*>(platform::memory::MapPages(platform::memory::HugePageRequest(capacity), false, &mapped));
    // A failed mapping gives a null pointer, which the caller tests just like a failed heap
    // allocation.
    return std::unique_ptr<uint8_t[], VectorBytesRelease>(bytes, VectorBytesRelease{bytes ? mapped : 0});
  }
  return std::unique_ptr<uint8_t[], VectorBytesRelease>(new (std::nothrow) uint8_t[capacity]);
}

uint32_t COxaVectorBuffer::Read(void* dst, uint32_t len) {
  const uint32_t size = GetSize();
  if (!dst || size == 0 || m_Position > size) return 0;
  const uint32_t n = std::min(len, size - m_Position);
  if (n) std::memcpy(dst, m_Bytes.get() + m_Position, n);
  m_Position += n;
  return n;
}

uint32_t COxaVectorBuffer::Write(const void* src, uint32_t len) {
  const uint32_t size = GetSize();
  if (!src || size == 0 || m_Position > size) return 0;
  const uint32_t n = std::min(len, size - m_Position);
  // memmove, because src may point into this same block.
  if (n) std::memmove(m_Bytes.get() + m_Position, src, n);
  m_Position += n;
  return n;
}

bool COxaVectorBuffer::Grow(uint32_t n) {
  // A cut keeps the block: the last piece of every page is cut to the lines that came, and moving
  // it into a fresh block would fault that memory in again each page. The block goes with the buffer.
  if (n <= m_Capacity) {
    m_Size = n;
    return true;
  }
  uint32_t capacity = n;
  // Growth is computed in 64 bits and capped at the 32-bit limit. From a capacity of 1000, a
  // request for 1001 allocates 1500, while a request for 4000 allocates exactly 4000.
  if (n > m_Capacity) capacity = static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, std::max<uint64_t>(n, uint64_t{m_Capacity} * 3 / 2)));
  std::unique_ptr<uint8_t[], VectorBytesRelease> bytes;
  if (capacity) {
    bytes = Allocate(capacity);
    // When the roomier block cannot be had, the exact size is tried before giving up. Until then
    // the old block and size are untouched, so a refusal changes nothing.
    if (!bytes && capacity > n) bytes = Allocate(capacity = n);
    if (!bytes) return false;
    if (m_Size) std::memcpy(bytes.get(), m_Bytes.get(), std::min(m_Size, n));
  }
  m_Bytes = std::move(bytes);
  m_Capacity = capacity;
  m_Size = n;
  return true;
}

bool COxaVectorBuffer::SetSize(uint32_t n) {
  if (n == 0) {
    Clear();
    return true;
  }
  const uint32_t old = GetSize();
  if (!Grow(n)) return false;
  // The block is kept after a cut, so bytes past the old size may hold earlier content. Cutting
  // 100 bytes to 40 and setting 100 again must clear bytes 40 to 99.
  if (n > old) std::memset(m_Bytes.get() + old, 0, n - old);
  return Seek(0, OXA_SEEK_SET);
}

bool COxaVectorBuffer::SetSizeForFill(uint32_t n) {
  if (!Grow(n)) return false;
  m_Position = 0;
  return true;
}

void COxaVectorBuffer::Clear() {
  m_Bytes.reset();
  m_Size = m_Capacity = m_Position = 0;
}

COxaVectorBuffer::COxaVectorBuffer(const COxaVectorBuffer& other) : COxaBufferBase(other) { *this = other; }

COxaVectorBuffer& COxaVectorBuffer::operator=(const COxaVectorBuffer& other) {
  if (this == &other) return *this;
  Clear();
  if (other.m_Size) {
    // Assignment has no result to report a refusal with, so running out of memory becomes an
    // exception.
    if (!Grow(other.m_Size)) throw std::bad_alloc();
    std::memcpy(m_Bytes.get(), other.m_Bytes.get(), other.m_Size);
  }
  m_Position = other.m_Position;
  return *this;
}

bool COxaVectorBuffer::Append(std::unique_ptr<COxaBufferBase>& other) {
  if (!other) return false;
  const uint32_t size = GetSize();
  const uint32_t add = other->GetSize();
  if (add == 0) {
    other.reset();
    return size == 0;
  }
  // Comparing against the remaining room avoids a wrapped 32-bit sum. The rewind makes the whole
  // of the other buffer count, wherever its position was.
  if (add > UINT32_MAX - size || !other->Seek(0, OXA_SEEK_SET)) return false;
  if (!Grow(size + add)) return false;
  m_Position = 0;
  if (other->Read(m_Bytes.get() + size, add) != add) {
    // The old size always fits the capacity, so this cannot fail; it only takes the partly filled
    // tail out of the content.
    Grow(size);
    return false;
  }
  other.reset();
  return true;
}

uint32_t COxaVectorBuffer::GetRestSize() const {
  const uint32_t size = GetSize();
  return m_Position < size ? size - m_Position : 0;
}

bool COxaVectorBuffer::Seek(int32_t offset, int origin, uint32_t* moved) {
  const int64_t size = GetSize();
  if (size == 0) return false;
  int64_t base = 0;
  switch (origin) {
    case OXA_SEEK_SET: base = 0; break;
    case OXA_SEEK_CUR: base = m_Position; break;
    case OXA_SEEK_END: base = size; break;
    default: return false;
  }
  int64_t target = base + offset;
  // Targets outside the content are clamped, not refused, and moved reports the distance really
  // covered: with 100 bytes and the position at 90, moving by 20 from the current position stops
  // at 100 and reports 10.
  if (target < 0) target = 0;
  if (target > size) target = size;
  m_Position = static_cast<uint32_t>(target);
  if (moved) *moved = static_cast<uint32_t>(target > base ? target - base : base - target);
  return true;
}

uint8_t* COxaVectorBuffer::At(uint32_t index) {
  if (index >= GetSize()) throw std::out_of_range("invalid vector<T> subscript");
  return m_Bytes.get() + index;
}

bool COxaVectorBuffer::Copy(const void* src, uint32_t len) {
  if (!src || len == 0) return false;
  // src may lie inside this buffer: keep the old block until the bytes are copied.
  const auto* from = static_cast<const uint8_t*>(src);
  // The test runs to the capacity, not the size, because Grow could free the whole block while src
  // still points into it.
  if (m_Bytes && from >= m_Bytes.get() && from < m_Bytes.get() + m_Capacity) {
    std::unique_ptr<uint8_t[], VectorBytesRelease> bytes = Allocate(len);
    if (!bytes) return false;
    std::memcpy(bytes.get(), from, len);
    m_Bytes = std::move(bytes);
    m_Size = m_Capacity = len;
    m_Position = 0;
    return true;
  }
  if (!Grow(len)) return false;
  m_Position = 0;
  std::memcpy(m_Bytes.get(), src, len);
  return true;
}

COxaVectorBuffer& COxaVectorBuffer::CopyFrom(COxaBufferBase& other) {
  if (&other != this) Copy(other.GetBuffer(), other.GetSize());
  return *this;
}

}  // namespace rst
