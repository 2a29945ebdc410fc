#pragma once
// A raster owns at most one byte buffer (any storage) and can move its content from one storage
// to another. Every forwarding operation answers 0, false or null while the raster has no buffer.
// A type-fixed raster keeps the storage kind it has (the driver-side page stays a list).

#include <cstdint>
#include <memory>

#include "virtualscan/raster/OxaBuffer.h"

namespace rst {

// A new, empty buffer of the kind: 0 and VECTORBUFFER memory, LISTBUFFER, FILEBUFFER; null for any
// other kind.
std::unique_ptr<COxaBufferBase> MakeBuffer(uint32_t type);

class COxaRaster {
 public:
  COxaRaster() = default;
  virtual ~COxaRaster() = default;
  COxaRaster(const COxaRaster&) = delete;
  COxaRaster& operator=(const COxaRaster&) = delete;

  // Moves the content into a new buffer of the kind; the old buffer stays when that fails.
  virtual bool SetType(uint32_t type);
  virtual uint32_t GetBufferTypeID() const;
  // Takes the buffer (the old one is deleted); a type-fixed raster refuses another kind and leaves
  // the buffer with the caller.
  virtual bool Attach(std::unique_ptr<COxaBufferBase>& buffer);
  // Takes the other raster's buffer; on refusal the buffer goes back to it.
  virtual bool Attach(COxaRaster& other);
  virtual std::unique_ptr<COxaBufferBase> Detach();
  virtual bool Seek(int32_t offset, int origin);
  virtual uint32_t GetRestSize() const;
  virtual uint32_t Read(void* dst, uint32_t len);
  virtual uint32_t Write(const void* src, uint32_t len);
  virtual uint32_t Extract(void* dst, uint32_t len);
  // A raster without a buffer first gets a memory buffer.
  virtual bool SetSize(uint32_t n);
  // As SetSize, but a memory buffer leaves the new bytes as they were: for a caller that writes
  // every one of them.
  bool SetSizeForFill(uint32_t n);
  virtual uint32_t GetSize() const;
  // Appends the buffer's bytes (a raster without a buffer becomes a list raster); the buffer is
  // taken on success and stays with the caller otherwise.
  virtual bool PutContent(std::unique_ptr<COxaBufferBase>& buffer);
  // Appends or takes the other raster's buffer; on success the other raster is deleted.
  virtual bool PutContent(std::unique_ptr<COxaRaster>& other);
  virtual bool PutContent(COxaRaster& other);
  // Gives this raster's first piece to an empty target.
  virtual bool DetachFrontTo(COxaRaster& target);
  virtual std::unique_ptr<COxaBufferBase>* GetBufferSlot() { return &m_Buffer; }
  // The first content byte as one block in memory: a file raster moves into memory, a list is
  // made one piece.
  virtual uint8_t* GetBuffer();

  bool IsTypeFixed() const { return m_TypeFixed; }
  void SetTypeFixed(bool fixed) { m_TypeFixed = fixed; }

 protected:
  std::unique_ptr<COxaBufferBase> m_Buffer;
  bool m_TypeFixed = false;
};

}  // namespace rst
