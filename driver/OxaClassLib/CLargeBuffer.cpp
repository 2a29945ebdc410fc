#include "driver/OxaClassLib/CLargeBuffer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/MemoryRetry.h"
#include "platform/folders/Folders.h"

using namespace OxaClassLib;

namespace {

// Writes n bytes at `offset` in pieces of at most 8 MiB; false when a write fails.
bool WriteAll(int fd, const uint8_t* data, uint64_t n, uint64_t offset) {
  while (n > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, CLargeBuffer::kWritePiece));
    const ssize_t w = pwrite(fd, data, piece, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<uint64_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

bool ReadAll(int fd, uint8_t* data, uint64_t n, uint64_t offset) {
  while (n > 0) {
    const ssize_t r = pread(fd, data, static_cast<size_t>(std::min<uint64_t>(n, CLargeBuffer::kWritePiece)),
                            static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    data += r;
    n -= static_cast<uint64_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return true;
}

}  // namespace

CLargeBuffer::CLargeBuffer() {
  try {
    SetTempDir(platform::folders::TempDir());
  } catch (const std::exception&) {
    // No private folder: the stream works in memory up to its limit.
  }
}

CLargeBuffer::~CLargeBuffer() { CloseFile(); }

bool CLargeBuffer::SetTempDir(const std::filesystem::path& folder) {
  std::lock_guard g(m_Lock);
  // The stream's bytes may live in the current file.
  if (m_Spilled) return false;
  CloseFile();
  std::string name = (folder / "QXXXXXXX").string();
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Unlinked at once: nothing can reach the file by name, and it goes away with the descriptor.
  unlink(name.c_str());
  m_Fd = fd;
  return true;
}

void CLargeBuffer::SetBufferSize(uint32_t limit) {
  std::lock_guard g(m_Lock);
  m_Limit = limit;
}

const void* CLargeBuffer::Write(const void* data, uint32_t n, bool rewind) {
  std::lock_guard g(m_Lock);
  m_Room = 0;
  if (n > 0) {
    if (!data) OXA_THROW(ERR_BAD_ARGUMENT);
    const uint64_t end = uint64_t{m_dwOffset} + n;
    if (end > UINT32_MAX) OXA_THROW(ERR_WRITE_FAILED);
    // A region reserved under an earlier, larger limit still spills at the current one.
    const uint64_t limit = m_Reserved ? std::min<uint64_t>(m_Limit, m_Region.Size()) : m_Limit;
    if (!m_Spilled && m_Fd >= 0 && std::max<uint64_t>(m_Total, end) > limit) SpillLocked();
    if (m_Spilled) {
      WriteFileLocked(static_cast<const uint8_t*>(data), n, end);
    } else {
      WriteMemoryLocked(static_cast<const uint8_t*>(data), n, end);
    }
    m_Total = static_cast<uint32_t>(std::max<uint64_t>(m_Total, end));
  }
  m_dwOffset = rewind ? 0 : m_dwOffset + n;
  return data;
}

void CLargeBuffer::SpillLocked() {
  // The file gets every byte before the memory goes: a failure leaves the stream as it was.
  if (m_Total > 0 && !WriteAll(m_Fd, m_lpPointer, m_Total, 0)) OXA_THROW(ERR_WRITE_FAILED);
  if (ftruncate(m_Fd, m_Total) != 0) OXA_THROW(ERR_WRITE_FAILED);
  if (m_Reserved) m_Region.Release();
  m_Reserved = false;
  m_lpPointer = nullptr;
  m_Spilled = true;
}

void CLargeBuffer::WriteMemoryLocked(const uint8_t* data, uint32_t n, uint64_t end) {
  if (!m_Reserved && m_lpPointer && end <= m_Total) {
    std::memcpy(m_lpPointer + m_dwOffset, data, n);  // inside the caller's attached bytes
    return;
  }
  OpenMemoryLocked(end);
  std::memcpy(m_lpPointer + m_dwOffset, data, n);
}

void CLargeBuffer::OpenMemoryLocked(uint64_t end) {
  if (!m_Reserved) {
    RetryOnNoMemory(MemoryRetryCount(), "retry CLargeBuffer::Write\r\n", [&] {
      if (!m_Region.Reserve(m_Limit)) OXA_THROW(ZIZ_ERR_NOMEM);
    });
    if (m_lpPointer && m_Total > 0) {
      // Attached bytes move into the stream's own memory before it grows.
      if (!m_Region.CommitTo(m_Total, ReservedRegion::Contents::Any)) {
        m_Region.Release();
        OXA_THROW(ZIZ_ERR_NOMEM);
      }
      std::memcpy(m_Region.Base(), m_lpPointer, m_Total);
    }
    m_lpPointer = m_Region.Base();
    m_Reserved = true;
  }
  // Committed bytes past the end are never read: a gap is cleared below. The region opens to the
  // largest end seen at once rather than a huge page at a time as the data arrives: the kept pages
  // a side takes back then move in a few large pieces instead of one call each.
  if (end > m_Region.Committed()) {
    const uint64_t ahead = std::max<uint64_t>(end, std::min<uint64_t>(m_LargestEnd, m_Region.Size()));
    if (!m_Region.CommitTo(ahead, ReservedRegion::Contents::Any) &&
        !m_Region.CommitTo(end, ReservedRegion::Contents::Any)) {
      OXA_THROW(ZIZ_ERR_NOMEM);
    }
  }
  m_LargestEnd = std::max(m_LargestEnd, end);
  if (m_dwOffset > m_Total) std::memset(m_lpPointer + m_Total, 0, m_dwOffset - m_Total);
}

uint8_t* CLargeBuffer::Room(uint32_t n) {
  std::lock_guard g(m_Lock);
  m_Room = 0;
  const uint64_t end = uint64_t{m_dwOffset} + n;
  if (n == 0 || m_Spilled || m_dwOffset != m_Total || end > UINT32_MAX) return nullptr;
  // Past the limit the stream goes to the file; attached bytes would move first.
  const uint64_t limit = m_Reserved ? std::min<uint64_t>(m_Limit, m_Region.Size()) : m_Limit;
  if ((m_Fd >= 0 && end > limit) || (!m_Reserved && m_lpPointer)) return nullptr;
  OpenMemoryLocked(end);
  m_Room = n;
  return m_lpPointer + m_dwOffset;
}

void CLargeBuffer::Keep(uint32_t k) {
  std::lock_guard g(m_Lock);
  if (k > m_Room) OXA_THROW(ERR_BAD_ARGUMENT);
  m_Room = 0;
  m_dwOffset += k;
  m_Total = m_dwOffset;
}

void CLargeBuffer::WriteFileLocked(const uint8_t* data, uint32_t n, uint64_t) {
  if (m_Fd < 0) OXA_THROW(ERR_FILE_MISSING);
  // The file ends at the stream's end, so a gap before the position reads as zeros.
  if (!WriteAll(m_Fd, data, n, m_dwOffset)) OXA_THROW(ERR_WRITE_FAILED);
}

void* CLargeBuffer::Read(void* destination, uint32_t n) {
  std::lock_guard g(m_Lock);
  m_Room = 0;
  if (n == 0) return destination;
  if (!destination) OXA_THROW(ERR_BAD_ARGUMENT);
  if (uint64_t{m_dwOffset} + n > m_Total) OXA_THROW(ERR_READ_PAST_END);
  if (m_Spilled) {
    if (m_Fd < 0) OXA_THROW(ERR_FILE_MISSING);
    if (!ReadAll(m_Fd, static_cast<uint8_t*>(destination), n, m_dwOffset)) OXA_THROW(ERR_READ_PAST_END);
  } else {
    std::memcpy(destination, m_lpPointer + m_dwOffset, n);
  }
  m_dwOffset += n;
  return destination;
}

void CLargeBuffer::Clear() {
  std::lock_guard g(m_Lock);
  m_Room = 0;
  m_dwOffset = 0;
  m_Total = 0;
  m_Spilled = false;
}

uint32_t CLargeBuffer::SetPointer(int32_t distance, int32_t* high, platform::DWORD method) {
  std::lock_guard g(m_Lock);
  m_Room = 0;
  const int64_t move =
      high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                  static_cast<uint32_t>(distance))
           : int64_t{distance};
  int64_t base = 0;
  switch (method) {
    case 0: base = 0; break;
    case 1: base = m_dwOffset; break;
    case 2: base = m_Total; break;
    default: OXA_THROW(ERR_SEEK_FAILED);
  }
  const int64_t position = base + move;
  if (position < 0 || position > int64_t{UINT32_MAX}) OXA_THROW(ERR_SEEK_FAILED);
  m_dwOffset = static_cast<uint32_t>(position);
  if (high) *high = 0;
  return m_dwOffset;
}

uint32_t CLargeBuffer::GetOffset() const {
  std::lock_guard g(m_Lock);
  return m_dwOffset;
}

uint32_t CLargeBuffer::GetSize() const {
  std::lock_guard g(m_Lock);
  return m_Total;
}

void CLargeBuffer::SetEnd() {
  std::lock_guard g(m_Lock);
  m_Room = 0;
  if (m_dwOffset >= m_Total) return;
  if (m_Spilled && m_Fd >= 0 && ftruncate(m_Fd, m_dwOffset) != 0) OXA_THROW(ERR_WRITE_FAILED);
  m_Total = m_dwOffset;
}

void CLargeBuffer::Truncate() {
  std::lock_guard g(m_Lock);
  m_Room = 0;
  // The committed pages are not given to the system: faulting a page's worth in afresh costs far
  // more than writing over touched memory. A small region keeps them for the next page's data; a
  // page-sized one lends them to the process's other page buffers until the next page takes kept
  // pages again, since it would otherwise hold a page's worth idle beside them. A gap written past
  // the end is cleared anyway.
  if (m_Reserved) m_Region.GiveBack();
  if (!m_Reserved) m_lpPointer = nullptr;
  if (m_Fd >= 0 && ftruncate(m_Fd, 0) != 0) {
    // The file keeps stale bytes; the next spill overwrites and cuts it.
  }
  m_Total = 0;
  m_Spilled = false;
}

void CLargeBuffer::Attach(void* memory, uint32_t size) {
  std::lock_guard g(m_Lock);
  m_Room = 0;
  m_Region.Release();
  m_Reserved = false;
  m_lpPointer = static_cast<uint8_t*>(memory);
  m_Total = memory ? size : 0;
  m_dwOffset = 0;
  m_Spilled = false;
}

size_t CLargeBuffer::CommittedBytes() const {
  std::lock_guard g(m_Lock);
  return m_Reserved ? m_Region.Committed() : 0;
}

bool CLargeBuffer::IsSpilled() const {
  std::lock_guard g(m_Lock);
  return m_Spilled;
}

bool CLargeBuffer::HasTempFile() const {
  std::lock_guard g(m_Lock);
  return m_Fd >= 0;
}

uint32_t CLargeBuffer::Limit() const {
  std::lock_guard g(m_Lock);
  return m_Limit;
}

void CLargeBuffer::CloseFile() {
  if (m_Fd >= 0) close(m_Fd);
  m_Fd = -1;
}
