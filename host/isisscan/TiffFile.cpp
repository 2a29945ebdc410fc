/*
 * Collects the writes libtiff makes and sends them to the descriptor with positioned calls. Write
 * either adds a pointer to a run of adjoining held parts or, outside Hold, writes at once;
 * FlushHeld sends the run through WriteAt and empties it. A failed run leaves its errno in
 * m_Error, which makes further writes fail until Flush throws it and clears it. Held memory is not
 * copied, so the writer must keep it unchanged until the run has gone out.
 */
#include "host/isisscan/TiffFile.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/isisscan/TiffLibrary.h"

namespace isisscan {

namespace {

TiffFile& Of(thandle_t handle) { return *static_cast<TiffFile*>(handle); }

tmsize_t ReadProc(thandle_t h, void* to, tmsize_t n) { return Of(h).Read(to, n); }
tmsize_t WriteProc(thandle_t h, void* from, tmsize_t n) { return Of(h).Write(from, n); }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) { return Of(h).Seek(offset, whence); }
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return Of(h).Size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

::tiff* TiffFile::Open(const char* name) {
  return Tiff().ClientOpen(name, "w", static_cast<thandle_t>(this), ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                        MapProc, UnmapProc);
}

bool TiffFile::WriteAt(const iovec* parts, int count, uint64_t offset) {
  std::array<iovec, kMostHeldParts> rest{};
  const int n = std::min<int>(count, static_cast<int>(rest.size()));
  std::copy(parts, parts + n, rest.begin());
  int first = 0;
  while (first < n) {
    const ssize_t done = pwritev(m_Fd, rest.data() + first, n - first, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A return of 0 sets no errno, so one is supplied for the callers that report it; trying
      // again could loop forever.
      if (done == 0) errno = EIO;
      return false;
    }
    ++m_Writes;
    offset += static_cast<uint64_t>(done);
    // A short write: on from where it stopped.
    auto left = static_cast<size_t>(done);
    while (first < n && left >= rest[first].iov_len) left -= rest[first++].iov_len;
    // Parts of 100 and 50 bytes with 120 written: the first is skipped, and the second goes on 20
    // bytes in with 30 left.
    if (first < n) {
      rest[first].iov_base = static_cast<uint8_t*>(rest[first].iov_base) + left;
      rest[first].iov_len -= left;
    }
  }
  return true;
}

bool TiffFile::FlushHeld() {
  if (m_HeldParts == 0) return true;
  const bool written = WriteAt(m_Held.data(), static_cast<int>(m_HeldParts), m_HeldAt);
  // Emptied on failure too, so a failed run is not tried again.
  m_HeldParts = 0;
  m_HeldBytes = 0;
  if (!written) m_Error = errno;
  return written;
}

void TiffFile::Flush() {
  FlushHeld();
  if (m_Error != 0) {
    const int error = std::exchange(m_Error, 0);
    throw std::runtime_error(std::string("cannot write the TIFF page: ") + std::strerror(error));
  }
}

int64_t TiffFile::Read(void* to, int64_t n) {
  // Held bytes are not in the file yet, and pread would miss them.
  if (n < 0 || !FlushHeld()) return -1;
  int64_t done = 0;
  while (done < n) {
    const ssize_t got = pread(m_Fd, static_cast<uint8_t*>(to) + done, static_cast<size_t>(n - done),
                              static_cast<off_t>(m_Position + static_cast<uint64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  m_Position += static_cast<uint64_t>(done);
  return done;
}

int64_t TiffFile::Write(const void* from, int64_t n) {
  if (n < 0 || m_Error != 0) return -1;
  if (n == 0) return 0;
  const auto bytes = static_cast<uint64_t>(n);
  // One gathered write covers the run from m_HeldAt, so a part may join only where the run ends.
  const bool follows = m_HeldParts == 0 || m_Position == m_HeldAt + m_HeldBytes;
  if (m_Holding && follows && m_HeldParts < m_Held.size() && m_HeldBytes + bytes <= kMostHeldBytes) {
    if (m_HeldParts == 0) m_HeldAt = m_Position;
    m_Held[m_HeldParts++] = iovec{const_cast<void*>(from), static_cast<size_t>(bytes)};
    m_HeldBytes += bytes;
  } else {
    // What is held goes out first, so that a later write over the same bytes wins.
    if (!FlushHeld()) return -1;
    if (m_Holding) {
      // Held from here on: what was held went out, a run starts with these bytes.
      m_HeldAt = m_Position;
      // A part above kMostHeldBytes is held here too, alone.
      m_Held[m_HeldParts++] = iovec{const_cast<void*>(from), static_cast<size_t>(bytes)};
      m_HeldBytes = bytes;
    } else {
      const iovec part{const_cast<void*>(from), static_cast<size_t>(bytes)};
      if (!WriteAt(&part, 1, m_Position)) return -1;
    }
  }
  m_Position += bytes;
  m_Size = std::max(m_Size, m_Position);
  return n;
}

uint64_t TiffFile::Seek(uint64_t offset, int whence) {
  switch (whence) {
    case SEEK_SET: m_Position = offset; break;
    case SEEK_CUR: m_Position += offset; break;
    // m_Size counts held bytes, so seeking to the end needs no flush; a negative offset arrives as
    // a large unsigned value and wraps to the right place.
    case SEEK_END: m_Position = m_Size + offset; break;
    default: errno = EINVAL; return static_cast<uint64_t>(-1);
  }
  return m_Position;
}

}  // namespace isisscan
