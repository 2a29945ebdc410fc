#pragma once
// CImageInfo: the driver's one image object, passed from filter stage to filter stage and handed
// to the maker's image libraries through its IMAGEINFO record.
//
// Ownership: the object owns its record when it made it itself, never a caller's record; it owns
// its buffer only after AllocateBuffer, Create, FlipVertical or a Realign that grew it. Views (the
// copy constructor, a caller's record or buffer) never free the caller's memory. Buffers the object
// allocates carry one spare line behind dwBufferSize, for libraries that write one line beyond.
//
// Errors are thrown as int32_t codes: ZIZ_ERR_NOMEM when memory cannot be had, ZIZ_ERR_SOFTWARE for
// a geometry that does not fit 32 bits or has negative sizes.

#include <cstdint>
#include <memory>

#include "makerlibs/records/ImageInfo.h"

class CImageInfo {
 public:
  // No record, no buffer.
  CImageInfo() = default;
  // Wraps the caller's record (not owned) and sets its dwBufferSize to LinePitch x lHeight.
  explicit CImageInfo(IMAGEINFO* info);
  // A view: an owned copy of the other's record (same buffer, not owned) and its WhiteIsZero flag.
  CImageInfo(const CImageInfo& other);
  CImageInfo& operator=(const CImageInfo&) = delete;
  // Lines padded to 4 bytes, allocated through Create.
  CImageInfo(int32_t width, int32_t height, int32_t bps, int32_t spp, int32_t order);
  CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t order);
  // Describes the caller's buffer without owning it; sync 0 is computed as 4-byte padded lines.
  CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t order, void* buffer,
             uint32_t size);

  virtual ~CImageInfo();
  // size > 0: zero-filled virtual memory; 0: a zero-byte heap block. The record is not changed.
  virtual uint8_t* AllocateBuffer(uint32_t size);
  virtual void FreeBuffer();
  // When the object owns no buffer: lpBuffer = p. Returns lpBuffer.
  virtual uint8_t* AttachBuffer(void* p);
  // Hands an owned buffer to the caller (free it with OxaClassLib::FreeImageBuffer); else null.
  virtual uint8_t* DetachBuffer();
  // Refused (null) when the object owns its buffer.
  virtual uint8_t* SetBufferPointer(void* p);
  virtual int32_t SetWidth(int32_t width);
  virtual int32_t SetHeight(int32_t height);
  virtual int32_t SetSync(int32_t sync);
  // A changed depth scales the pitch; it never becomes shorter than a line of the new depth needs.
  virtual int32_t SetBps(int32_t bps);
  virtual void SetSize(uint32_t size);
  virtual void SetOrder(int32_t order);
  // The vertical resolution only when y > 0.
  virtual void SetResolution(int32_t x, int32_t y);

  // Allocates size = sync x height (x spp for order 1) plus one spare line under the memory retry
  // rule and fills the record; dwBufferSize does not count the spare line. Unless `cleared`, the
  // bytes are whatever the memory held: the caller writes all of them.
  void Create(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t order,
              bool cleared = true);
  // Fills the record (making it) without touching the ownership flags.
  void SetImage(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t order, void* buffer,
                uint32_t size);

  // Changing the flag inverts every byte of the data. Returns the new flag.
  bool SetWhiteIsZero(bool whiteIsZero);
  // SetWhiteIsZero(!blackIsZero); returns the black-is-zero state.
  bool SetBlackIsZero(bool blackIsZero);
  void Invert();
  // The flag alone, for data a library already wrote in that polarity.
  void MarkWhiteIsZero(bool whiteIsZero) { m_WhiteIsZero = whiteIsZero; }

  // A new image with an own buffer of the same geometry, resolution and WhiteIsZero; the pixels are
  // not copied. Null when it cannot be made.
  std::unique_ptr<CImageInfo> CreateCompatible() const;
  // Same geometry and every line's first width x lBps bits equal.
  bool IsSameImage(const CImageInfo& other) const;

  // Line edits. Column offsets count three samples per pixel for order 0.
  // Keeps the w x h area at (x, y): a view moves its pointer, an image that owns its buffer moves
  // the lines of the area to the buffer's start. False (nothing changed) for an area outside the image.
  bool Crop(int32_t x, int32_t y, int32_t w, int32_t h);
  // Keeps the centre (r x width) x (r x height) for 0 <= r < 1.
  void CropCenter(double r);
  void CutLeft(int32_t n);
  void PackLines(int32_t x);
  void Realign(int32_t align, int32_t x);
  void DeleteLines(int32_t first, int32_t count);
  void FlipVertical();
  // 1 when mirrored, 0 for a depth it cannot mirror (nothing changed).
  int Mirror();
  void FillColumn(int32_t x, int32_t y, int32_t count, uint32_t value);

  // Debug writers: 1 when written; 0 without data, for an unsupported format (no file is made) or
  // when the file cannot be written.
  int WriteBmp(const char* path) const;
  int WriteTiff(const char* path) const;

  // The record, made on first use.
  IMAGEINFO* GetInfo();
  const IMAGEINFO* Info() const { return m_Info; }
  IMAGEINFO GetImageInfo() const;
  struct Rect {
    int32_t x, y, width, height;
  };
  Rect GetRect() const;
  uint8_t* GetPtr() const { return m_Info ? m_Info->lpBuffer : nullptr; }
  uint32_t GetSize() const { return m_Info ? m_Info->dwBufferSize : 0; }
  int32_t Width() const { return Word(&IMAGEINFO::lWidth); }
  int32_t Height() const { return Word(&IMAGEINFO::lHeight); }
  int32_t Sync() const { return Word(&IMAGEINFO::lSync); }
  int32_t Bps() const { return Word(&IMAGEINFO::lBps); }
  int32_t Spp() const { return Word(&IMAGEINFO::lSpp); }
  int32_t Bpp() const { return Spp() * Bps(); }
  int32_t Order() const { return Word(&IMAGEINFO::lRGBOrder); }
  // lSync x lSpp for order 1, else lSync.
  int32_t LinePitch() const { return Order() == 1 ? Sync() * Spp() : Sync(); }
  int32_t XPosition() const { return Word(&IMAGEINFO::lXPosition); }
  int32_t YPosition() const { return Word(&IMAGEINFO::lYPosition); }
  int32_t XRes() const { return Word(&IMAGEINFO::lXResolution); }
  int32_t YRes() const { return Word(&IMAGEINFO::lYResolution); }
  bool IsWhiteIsZero() const { return m_WhiteIsZero; }
  bool OwnsBuffer() const { return m_OwnsBuffer; }
  bool IsVirtualMemory() const { return m_VirtualMemory; }

 private:
  uint8_t* Allocate(uint32_t size, bool cleared);
  int32_t Word(int32_t IMAGEINFO::*field) const { return m_Info ? m_Info->*field : 0; }
  // Bytes of one line's pixels (one plane line for order 1), rounded up to whole bytes.
  int64_t LineBytes() const;
  // Byte offset of column x inside a (plane) line.
  int64_t ColumnOffset(int32_t x) const;
  // Lines of lSync bytes the buffer holds: height, times spp for order 1.
  int64_t PlaneLines() const;
  // The first lineBytes of every plane line lie inside the line pitch and inside dwBufferSize, as
  // the writers demand before they read a line. True when there is nothing to touch.
  bool LinesFit(int64_t lineBytes) const;
  void TakeBuffer(uint8_t* buffer, bool virtualMemory);

  IMAGEINFO* m_Info = nullptr;
  bool m_OwnsInfo = false;
  bool m_OwnsBuffer = false;
  bool m_VirtualMemory = false;
  bool m_WhiteIsZero = false;
};
