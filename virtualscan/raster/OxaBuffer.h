#pragma once
// The byte buffer interface of the virtual scanner: every byte sequence (command blocks, data
// pages, image pieces, whole pages) lives behind it, in one of three storages:
//   COxaVectorBuffer  one contiguous block of memory
//   COxaListBuffer    an ordered list of owned pieces, appended and handed out without copying
//   COxaFileBuffer    a temporary file in the private temporary directory, for pages past 64 MiB
//
// Contract shared by every storage:
// - Sizes and counts are unsigned 32-bit byte counts. Read, Write and Extract return the bytes
//   moved (0 on any refusal); structural operations return true/false and leave the buffer as it
//   was when they refuse.
// - Ownership is said by the type: Append takes the buffer it is given out of the caller's
//   unique_ptr only when it returns true (an empty buffer is always taken and dropped);
//   DetachFront hands the first piece to the caller.
// - Nothing throws except At past the end and allocation failures.

#include <cstdint>
#include <memory>

namespace rst {

enum VSBufferType : uint32_t {
  VECTORBUFFER = 1,
  LISTBUFFER = 2,
  FILEBUFFER = 3,
};

enum VSSeekOrigin : int {
  OXA_SEEK_SET = 0,
  OXA_SEEK_CUR = 1,
  OXA_SEEK_END = 2,
};

class COxaBufferBase {
 public:
  virtual ~COxaBufferBase() = default;

  virtual uint32_t GetBufferTypeID() const = 0;
  virtual uint32_t Read(void* dst, uint32_t len) = 0;
  virtual uint32_t Write(const void* src, uint32_t len) = 0;
  // Reads and gives up what was read (a list drops the pieces it empties).
  virtual uint32_t Extract(void* dst, uint32_t len) = 0;
  // Resizes (new bytes 0) and rewinds.
  virtual bool SetSize(uint32_t n) = 0;
  virtual uint32_t GetSize() const = 0;
  virtual void Clear() = 0;
  // The first byte of the content as one block; null when empty or not in memory.
  virtual uint8_t* GetBuffer() = 0;
  virtual bool Append(std::unique_ptr<COxaBufferBase>& other) = 0;
  virtual std::unique_ptr<COxaBufferBase> DetachFront() = 0;
  // Bytes after the position.
  virtual uint32_t GetRestSize() const = 0;
  // origin: OXA_SEEK_SET, OXA_SEEK_CUR or OXA_SEEK_END; moved receives the distance moved.
  virtual bool Seek(int32_t offset, int origin, uint32_t* moved = nullptr) = 0;

 protected:
  COxaBufferBase() = default;
  COxaBufferBase(const COxaBufferBase&) = default;
  COxaBufferBase& operator=(const COxaBufferBase&) = default;
};

}  // namespace rst
