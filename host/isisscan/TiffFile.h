#pragma once
// The file under a libtiff stream: libtiff's reads, writes and seeks go to an open descriptor at
// offsets of its own (the descriptor's position is never moved). A strip's bytes that the writer
// vouches for (they stay where they are until Flush) are not written at once: strips that follow
// each other in the file go out together, in one large write straight from the writer's memory,
// and a seek costs no system call.

#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct tiff;  // libtiff's TIFF

namespace isisscan {

class TiffFile {
 public:
  // `fd`: open for reading and writing, empty; not closed here.
  explicit TiffFile(int fd) : m_Fd(fd) {}
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  // A libtiff stream writing through this file ("w" mode); null when libtiff refuses. The file
  // outlives it.
  ::tiff* Open(const char* name);

  // Writes that libtiff makes until Unhold may be held: their bytes stay unchanged until Flush.
  void Hold() { m_Holding = true; }
  void Unhold() { m_Holding = false; }
  // Writes what is held; throws std::runtime_error when the file cannot take it.
  void Flush();
  uint64_t HeldBytes() const { return m_HeldBytes; }
  // System calls that wrote to the file.
  uint32_t Writes() const { return m_Writes; }

  // libtiff's procedures.
  int64_t Read(void* to, int64_t n);
  int64_t Write(const void* from, int64_t n);
  uint64_t Seek(uint64_t offset, int whence);
  uint64_t Size() const { return m_Size; }

 private:
  // All bytes of the parts, one after the other from `offset`; false with errno when the file refuses.
  bool WriteAt(const iovec* parts, int count, uint64_t offset);
  bool FlushHeld();

  // Held writes beyond this go out together; most of a page's strips come in fewer.
  static constexpr size_t kMostHeldParts = 64;
  static constexpr uint64_t kMostHeldBytes = uint64_t{4} << 20;

  const int m_Fd;
  uint64_t m_Position = 0;
  uint64_t m_Size = 0;  // with what is held
  bool m_Holding = false;
  int m_Error = 0;      // errno of a held write that failed, reported by Flush
  std::array<iovec, kMostHeldParts> m_Held{};
  size_t m_HeldParts = 0;
  uint64_t m_HeldAt = 0;  // the file offset of the first held byte
  uint64_t m_HeldBytes = 0;
  uint32_t m_Writes = 0;
};

}  // namespace isisscan
