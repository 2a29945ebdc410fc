#pragma once
// The memory storage: one growable byte array and a position (0 to size). Command blocks and
// data pages derive from it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "virtualscan/raster/OxaBuffer.h"

namespace rst {

// Page-sized storage comes from the process's kept page mappings, as a driver's page buffers do.
struct VectorBytesRelease {
  size_t mapped = 0;  // 0: from the heap
  void operator()(uint8_t* bytes) const;
};

class COxaVectorBuffer : public COxaBufferBase {
 public:
  COxaVectorBuffer() = default;
  COxaVectorBuffer(const COxaVectorBuffer& other);
  COxaVectorBuffer& operator=(const COxaVectorBuffer& other);
  ~COxaVectorBuffer() override = default;

  uint32_t GetBufferTypeID() const override { return VECTORBUFFER; }
  uint32_t Read(void* dst, uint32_t len) override;
  uint32_t Write(const void* src, uint32_t len) override;
  uint32_t Extract(void* dst, uint32_t len) override { return Read(dst, len); }
  bool SetSize(uint32_t n) override;
  uint32_t GetSize() const override { return m_Size; }
  void Clear() override;
  uint8_t* GetBuffer() override { return m_Size ? m_Bytes.get() : nullptr; }
  bool Append(std::unique_ptr<COxaBufferBase>& other) override;
  std::unique_ptr<COxaBufferBase> DetachFront() override { return nullptr; }
  uint32_t GetRestSize() const override;
  bool Seek(int32_t offset, int origin, uint32_t* moved = nullptr) override;

  // Address of byte index; throws std::out_of_range at or past the size.
  virtual uint8_t* At(uint32_t index);
  // Becomes exactly the len bytes at src.
  virtual bool Copy(const void* src, uint32_t len);
  virtual COxaVectorBuffer& CopyFrom(COxaBufferBase& other);

  // Resizes without clearing new bytes, for a caller that fills them at once; rewinds.
  bool SetSizeForFill(uint32_t n);

  const uint8_t* Data() const { return m_Size ? m_Bytes.get() : nullptr; }
  uint32_t Position() const { return m_Position; }

 private:
  // Resizes without clearing new bytes (growing by half again at least, so appends move each byte
  // a bounded number of times); false when memory runs out.
  bool Grow(uint32_t n);

  static std::unique_ptr<uint8_t[], VectorBytesRelease> Allocate(uint32_t capacity);

  std::unique_ptr<uint8_t[], VectorBytesRelease> m_Bytes;
  uint32_t m_Size = 0;
  uint32_t m_Capacity = 0;
  uint32_t m_Position = 0;
};

}  // namespace rst
