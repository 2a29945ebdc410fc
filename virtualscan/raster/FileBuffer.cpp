#include "virtualscan/raster/FileBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "platform/folders/Folders.h"

namespace rst {

namespace {

// Written data stays in the kernel's cache; a spill file dies with its buffer, so forcing it to
// disk buys nothing. The counter is kept for the point where a flush would fall.
constexpr uint32_t kFlushAfterBytes = 1024;
// A file or list being appended is copied through a block of this size, not read whole.
constexpr uint32_t kCopyBlock = 1u << 20;

}  // namespace

COxaFileBuffer::~COxaFileBuffer() {
  m_File.Close();
  if (!m_Name.empty()) unlink(m_Name.c_str());
}

bool COxaFileBuffer::MakeFile() {
  if (!m_Name.empty()) return m_File.IsOpen();
  try {
    return m_File.CreateUnique(platform::folders::TempDir(), "QX", m_Name);
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
}

uint32_t COxaFileBuffer::Read(void* dst, uint32_t len) {
  if (!dst || !m_File.IsOpen() || !InRange()) return 0;
  const uint32_t want = std::min<uint32_t>(len, m_Size - static_cast<uint32_t>(m_Position));
  if (want == 0) return 0;
  if (m_File.ReadAt(static_cast<uint64_t>(m_Position), dst, want) != want) return 0;
  m_Position += want;
  return want;
}

uint32_t COxaFileBuffer::Write(const void* src, uint32_t len) {
  if (!src || !m_File.IsOpen() || !InRange()) return 0;
  len = std::min<uint32_t>(len, m_Size - static_cast<uint32_t>(m_Position));
  if (len == 0) return 0;
  const uint32_t done = m_File.WriteAt(static_cast<uint64_t>(m_Position), src, len);
  if (m_File.Unflushed() > kFlushAfterBytes) m_File.Flush();
  if (done != len) return 0;
  m_Position += len;
  return len;
}

bool COxaFileBuffer::SetSize(uint32_t n) {
  // An emptied file buffer is a success, as an emptied memory buffer is.
  if (n == 0) {
    if (m_File.IsOpen() && !m_File.Truncate(0)) return false;
    m_Size = 0;
    m_Position = 0;
    return true;
  }
  if (!MakeFile() || !m_File.Truncate(n)) return false;
  m_Size = n;
  return Seek(0, OXA_SEEK_SET);
}

uint32_t COxaFileBuffer::GetRestSize() const {
  return InRange() ? m_Size - static_cast<uint32_t>(m_Position) : 0;
}

bool COxaFileBuffer::Seek(int32_t offset, int origin, uint32_t* moved) {
  if (m_Size == 0) return false;
  int64_t base = 0;
  switch (origin) {
    case OXA_SEEK_SET: base = 0; break;
    case OXA_SEEK_CUR: base = m_Position; break;
    case OXA_SEEK_END: base = m_Size; break;
    default: return false;
  }
  int64_t target = base + offset;
  uint32_t distance = static_cast<uint32_t>(offset < 0 ? -int64_t{offset} : int64_t{offset});
  if (target < 0) {
    target = 0;
    distance = static_cast<uint32_t>(base);
  } else if (target > int64_t{m_Size}) {
    // The position may stand past the end; reads and writes there move nothing.
    distance = static_cast<uint32_t>(std::max<int64_t>(int64_t{m_Size} - base, 0));
  }
  m_Position = target;
  if (moved) *moved = distance;
  return true;
}

bool COxaFileBuffer::Append(std::unique_ptr<COxaBufferBase>& other) {
  if (!other) return false;
  const uint32_t add = other->GetSize();
  if (add == 0) {
    other.reset();
    return m_Name.empty();
  }
  const uint32_t oldSize = m_Size;
  const int64_t oldPosition = m_Position;
  if (add > UINT32_MAX - oldSize || !MakeFile() || !other->Seek(0, OXA_SEEK_SET)) return false;
  auto undo = [&] {
    m_File.Truncate(oldSize);
    m_Size = oldSize;
    m_Position = oldPosition;
    other->Seek(0, OXA_SEEK_SET);
    return false;
  };
  if (!m_File.Truncate(uint64_t{oldSize} + add)) return undo();
  m_Size = oldSize + add;
  m_Position = oldSize;
  uint32_t written = 0;
  if (other->GetBufferTypeID() == VECTORBUFFER) {
    written = Write(other->GetBuffer(), add);
  } else {
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[std::min(add, kCopyBlock)]);
    if (!block) return undo();
    while (written < add) {
      const uint32_t n = other->Read(block.get(), std::min(add - written, kCopyBlock));
      if (n == 0 || Write(block.get(), n) != n) break;
      written += n;
    }
  }
  if (written != add) return undo();
  other.reset();
  m_Position = oldPosition;
  return true;
}

}  // namespace rst
