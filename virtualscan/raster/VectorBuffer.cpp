#include "virtualscan/raster/VectorBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace rst {

uint32_t COxaVectorBuffer::Read(void* dst, uint32_t len) {
  const uint32_t size = GetSize();
  if (!dst || size == 0 || m_Position > size) return 0;
  const uint32_t n = std::min(len, size - m_Position);
  if (n) std::memcpy(dst, m_Bytes.data() + m_Position, n);
  m_Position += n;
  return n;
}

uint32_t COxaVectorBuffer::Write(const void* src, uint32_t len) {
  const uint32_t size = GetSize();
  if (!src || size == 0 || m_Position > size) return 0;
  const uint32_t n = std::min(len, size - m_Position);
  if (n) std::memmove(m_Bytes.data() + m_Position, src, n);
  m_Position += n;
  return n;
}

bool COxaVectorBuffer::Grow(uint32_t n) {
  try {
    // A buffer cut to less than half of what it holds gives the rest back.
    if (n < m_Bytes.capacity() / 2) {
      decltype(m_Bytes) smaller(m_Bytes.begin(), m_Bytes.begin() + std::min<size_t>(n, m_Bytes.size()));
      smaller.resize(n);
      m_Bytes.swap(smaller);
    } else {
      m_Bytes.resize(n);
    }
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool COxaVectorBuffer::SetSize(uint32_t n) {
  if (n == 0) {
    Clear();
    return true;
  }
  const uint32_t old = GetSize();
  if (!Grow(n)) return false;
  if (n > old) std::memset(m_Bytes.data() + old, 0, n - old);
  return Seek(0, OXA_SEEK_SET);
}

bool COxaVectorBuffer::SetSizeForFill(uint32_t n) {
  if (!Grow(n)) return false;
  m_Position = 0;
  return true;
}

void COxaVectorBuffer::Clear() {
  decltype(m_Bytes)().swap(m_Bytes);
  m_Position = 0;
}

bool COxaVectorBuffer::Append(std::unique_ptr<COxaBufferBase>& other) {
  if (!other) return false;
  const uint32_t size = GetSize();
  const uint32_t add = other->GetSize();
  if (add == 0) {
    other.reset();
    return size == 0;
  }
  if (add > UINT32_MAX - size || !other->Seek(0, OXA_SEEK_SET)) return false;
  if (!Grow(size + add)) return false;
  m_Position = 0;
  if (other->Read(m_Bytes.data() + size, add) != add) {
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
  if (target < 0) target = 0;
  if (target > size) target = size;
  m_Position = static_cast<uint32_t>(target);
  if (moved) *moved = static_cast<uint32_t>(target > base ? target - base : base - target);
  return true;
}

uint8_t* COxaVectorBuffer::At(uint32_t index) {
  if (index >= GetSize()) throw std::out_of_range("invalid vector<T> subscript");
  return m_Bytes.data() + index;
}

bool COxaVectorBuffer::Copy(const void* src, uint32_t len) {
  if (!src || len == 0) return false;
  // src may lie inside this buffer: take it before the array moves.
  if (src >= static_cast<const void*>(m_Bytes.data()) &&
      src < static_cast<const void*>(m_Bytes.data() + m_Bytes.size())) {
    decltype(m_Bytes) copy(static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + len);
    m_Bytes.swap(copy);
    m_Position = 0;
    return true;
  }
  if (!Grow(len)) return false;
  m_Position = 0;
  std::memcpy(m_Bytes.data(), src, len);
  return true;
}

COxaVectorBuffer& COxaVectorBuffer::CopyFrom(COxaBufferBase& other) {
  if (&other != this) Copy(other.GetBuffer(), other.GetSize());
  return *this;
}

}  // namespace rst
