#pragma once
// An image raster: a VSImageInfo descriptor over one owned buffer. The scan thread puts each READ
// piece into one, the edit stage filters them and appends them into page images, the driver-side
// stage collects the pieces it answers READ from.
//
// VSImageInfo keeps the field order of the device-independent descriptor, with a pointer-width
// Image field on this 64-bit build. Its first word holds sizeof(VSImageInfo) (kVSImageInfoSize)
// and works as a version check: a record that does not carry it is refused.
//
// Line bytes: Sync × 3 for a LINE_ORDER colour image (three planes of Sync bytes, red, green,
// blue), else Sync. Colour samples run red, green, blue.

#include <cstdint>
#include <memory>

#include "virtualscan/raster/OxaBuffer.h"
#include "virtualscan/raster/Raster.h"

enum VSSampleOrder : uint32_t {
  PIXEL_ORDER = 0,  // the samples of a pixel side by side
  LINE_ORDER = 1,   // a line is three colour planes of Sync bytes
};

struct VSImageInfo {
  uint32_t StructSize;
  uint8_t* Image;  // first image byte, filled in on demand
  uint32_t Reserved1, Reserved2;  // carried with the record, not read here
  uint32_t Width;   // pixels
  uint32_t Height;  // lines
  uint32_t Sync;    // bytes per line (per plane line for LINE_ORDER)
  uint32_t Size;    // image bytes
  uint32_t Bps;     // bits per sample
  uint32_t Spp;     // samples per pixel
  uint32_t Order;   // VSSampleOrder
  uint32_t XRes, YRes;  // dots per inch
};

inline constexpr uint32_t kVSImageInfoSize = sizeof(VSImageInfo);

// A descriptor of zeros carrying its size word.
inline VSImageInfo EmptyImageInfo() {
  VSImageInfo info{};
  info.StructSize = kVSImageInfoSize;
  return info;
}

// Bytes of one image line for the descriptor.
uint64_t ImageLineBytes(const VSImageInfo& info);

// A page (or piece) that grows past this many bytes while being assembled in a list moves the
// piece being added to a temporary file first.
inline constexpr uint32_t kSpillThreshold = 0x4000000;

class COxaImageRaster : public rst::COxaRaster {
 public:
  COxaImageRaster() = default;
  // A copy in memory of the other's descriptor and bytes, rewound.
  COxaImageRaster(const COxaImageRaster& other);
  COxaImageRaster& operator=(const COxaImageRaster&) = delete;
  ~COxaImageRaster() override = default;

  using rst::COxaRaster::Attach;
  using rst::COxaRaster::PutContent;

  // As the base; Size follows the new size, and 0 also resets the descriptor.
  bool SetSize(uint32_t n) override;

  // Takes the descriptor (size word kVSImageInfoSize, Width and Height at least 1), works out Sync
  // when it is 0 and sizes the buffer; the image bytes are not copied. Unless `cleared`, a memory
  // buffer's bytes are left as they were: the caller writes all of them.
  bool CreateImageEx(const VSImageInfo& info, bool cleared = true);
  // Becomes a memory raster with the source's descriptor and bytes; both end rewound.
  bool Copy(COxaImageRaster& source);
  // Takes the source's descriptor and buffer; the source is left empty with a reset descriptor.
  bool Attach(COxaImageRaster& source);
  // Appends the source's lines to this image; the source keeps its descriptor and loses its bytes.
  bool PutContent(COxaImageRaster& source);
  // The same, and on success the source raster is deleted.
  bool PutContent(std::unique_ptr<COxaImageRaster>& source);
  // The descriptor with Image and Size taken from the buffer (a list raster's are left as they are;
  // a file raster has no Image address).
  const VSImageInfo& GetImageInfo();
  const VSImageInfo& Info() const { return m_Info; }
  VSImageInfo& MutableInfo() { return m_Info; }

  bool AllocateImage(bool cleared = true);
  void SetHeightFromSize(uint32_t n);
  bool ClipHorizontal(uint32_t x, uint32_t w);
  bool ClipVertical(uint32_t y, uint32_t h);
  bool PackLines();
  bool Invert();
  // Moves this raster's first piece, with the lines it holds, into an empty target.
  bool MoveFrontPiece(COxaImageRaster& target);

  // The debug BMP dump, always into the private temporary directory under the file part of name.
  static bool WriteBitmap(const char* name, COxaImageRaster& raster);

  bool IsBlankSpace() const { return m_BlankSpace; }
  void SetBlankSpace(bool blank) { m_BlankSpace = blank; }
  // Tests lower the spill threshold instead of appending 64 MiB.
  void SetSpillThreshold(uint32_t bytes) { m_SpillThreshold = bytes; }

 protected:
  VSImageInfo m_Info = EmptyImageInfo();
  bool m_BlankSpace = false;
  uint32_t m_SpillThreshold = kSpillThreshold;

 private:
  // The first image byte with the descriptor's lines all inside the buffer, or null.
  uint8_t* CheckedImage(uint64_t rows, uint64_t stride);
  VSImageInfo Refreshed() const;
};

// Swaps red and blue of n pixels from src into dst; returns src after the last pixel.
const uint8_t* SwapRedBlue(const uint8_t* src, uint8_t* dst, uint32_t n);
