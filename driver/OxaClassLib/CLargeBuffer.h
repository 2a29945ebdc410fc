#pragma once
// CLargeBuffer: one byte stream with a position, kept in reserved memory up to a size limit and
// moved to a private temporary file when a write would pass it.
//
// The temporary file is made with mkstemp in the private temporary folder and unlinked at once, so
// it has no name anyone could reach and disappears with its descriptor. Memory is committed page
// by page as data arrives; bytes between the end of the data and a write beyond it read as zeros,
// in memory and in the file. Every operation holds the object's lock, so one thread may write
// while another asks for the size. A spill copies the data to the file before the memory is given
// back, so a failed spill loses nothing: the stream stays in memory and the write reports the code.
//
// Codes thrown (int32_t): ZIZ_ERR_NOMEM (-4500) memory, ERR_FILE_MISSING (-4510) no temporary file
// when one is needed, ERR_WRITE_FAILED (-4512) the file cannot be written, ERR_SEEK_FAILED (-4517)
// a position outside 0 .. 4 GiB - 1, ERR_READ_PAST_END (-4546) a read past the end or a failed read.

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "driver/OxaClassLib/PageMemory.h"
#include "platform/WinTypes.h"

class CLargeBuffer {
 public:
  static constexpr uint32_t kDefaultLimit = 0x100000;
  static constexpr uint32_t kWritePiece = 0x800000;

  // Limit 0x100000; the temporary file in platform::folders::TempDir() (none when that folder
  // cannot be had: the stream then stays within its limit).
  CLargeBuffer();
  ~CLargeBuffer();
  CLargeBuffer(const CLargeBuffer&) = delete;
  CLargeBuffer& operator=(const CLargeBuffer&) = delete;

  // Drops any earlier temporary file and makes a new one in `folder`; false when it cannot.
  bool SetTempDir(const std::filesystem::path& folder);
  // The memory limit, for the next reservation.
  void SetBufferSize(uint32_t limit);

  // Writes n bytes at the position; afterwards the position is 0 with `rewind`, else advanced by n.
  const void* Write(const void* data, uint32_t n, bool rewind = false);
  // Reads n bytes at the position and advances it.
  void* Read(void* destination, uint32_t n);
  // Room for n bytes at the end of the stream, in its own memory, for a reader that fills it in
  // place instead of writing a copy: the caller writes up to n bytes there and keeps the first k
  // of them with Keep(k). Null, with the stream as it was, when the position is not the end or the
  // bytes would go to the file (Write then spills as usual). The caller is the stream's only writer
  // between the two calls.
  uint8_t* Room(uint32_t n);
  // Ends the stream k bytes further on, at the end of the bytes written into Room's memory, and
  // moves the position there; k at most Room's n.
  void Keep(uint32_t k);
  // Position and size 0, back to memory mode; the reserved region and the file stay.
  void Clear();
  // method 0 from the start, 1 from the position, 2 from the end. `high` (optional) carries the
  // upper 32 bits of the distance in and of the new position out. Returns the new position.
  uint32_t SetPointer(int32_t distance, int32_t* high, platform::DWORD method);
  uint32_t GetOffset() const;
  uint32_t GetSize() const;
  // Ends the stream at the position (SetEndOfFile): the bytes behind it are gone. A position past
  // the end leaves the stream as it is.
  void SetEnd();
  // Empties the file, size 0, memory mode; the position stays. The memory already committed is
  // kept for the next data: by the object (it goes with it), or from 2 MiB on in the process's kept
  // page memory, from which the next data takes pages again.
  void Truncate();
  // Uses the caller's `size` bytes as the stream's content (never freed here): position 0,
  // memory mode. A write beyond them moves the stream into memory of its own first.
  void Attach(void* memory, uint32_t size);

  // Calls `use(bytes, size)` on the stream's bytes where they lie in memory, under the lock, so
  // that a page is read or rewritten where it lies rather than through a copy; false, without the
  // call, when they lie in the file. `use` must not call back into the stream.
  template <class Use>
  bool UseMemory(Use&& use) {
    std::lock_guard g(m_Lock);
    if (m_Spilled || (!m_lpPointer && m_Total > 0)) return false;
    use(m_lpPointer, m_Total);
    return true;
  }

  bool IsSpilled() const;
  // Bytes of the stream's own memory that are committed now.
  size_t CommittedBytes() const;
  bool HasTempFile() const;
  uint32_t Limit() const;

 private:
  void SpillLocked();
  void WriteMemoryLocked(const uint8_t* data, uint32_t n, uint64_t end);
  // The stream's own memory committed to `end`, the bytes of a gap before the position cleared.
  void OpenMemoryLocked(uint64_t end);
  void WriteFileLocked(const uint8_t* data, uint32_t n, uint64_t end);
  void CloseFile();

  mutable std::mutex m_Lock;
  OxaClassLib::ReservedRegion m_Region;
  uint8_t* m_lpPointer = nullptr;  // the region's base, or the caller's memory after Attach
  bool m_Reserved = false;
  uint32_t m_dwOffset = 0;
  uint32_t m_Limit = kDefaultLimit;
  uint32_t m_Total = 0;
  uint64_t m_LargestEnd = 0;  // the largest end written in memory, to which the region opens at once
  uint32_t m_Room = 0;        // the bytes Room opened at the end
  int m_Fd = -1;
  bool m_Spilled = false;
};
