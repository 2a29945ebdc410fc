#pragma once
// Checked row access for the correcting functions, which read and write whole lines of 8-bit
// pixel-ordered images (one sample per pixel, or red, green, blue side by side) and write 1-bit
// lines. A descriptor is taken apart once; a row pointer is never formed for a line outside its
// Height lines, and every line lies inside its Size bytes.

#include <cstdint>

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

enum class RowFormat : uint8_t {
  Gray8,    // 8 bits, one sample
  Rgb8,     // 8 bits, three samples side by side
  Any8,     // Gray8 or Rgb8
  Bits1,    // 1 bit, one sample
};

class ImageRows {
 public:
  // Refuses (kRorUzBadImage) a null descriptor, a size word other than sizeof(RorUzImageInfo), a
  // format other than asked, a Sync shorter than a line or lines outside the Size bytes. A
  // descriptor with Height 0 has no rows and needs no image.
  ImageRows(const RorUzImageInfo* info, RowFormat format);

  uint32_t Width() const { return m_Width; }
  uint32_t Height() const { return m_Height; }
  uint32_t Spp() const { return m_Spp; }
  // Bytes of the samples of one line (not the Sync padding).
  uint32_t LineBytes() const { return m_LineBytes; }
  uint8_t* Row(uint32_t y) const { return m_Image + uint64_t{m_Sync} * y; }
  uint64_t Stride() const { return m_Sync; }

 private:
  uint8_t* m_Image = nullptr;
  uint32_t m_Width = 0, m_Height = 0, m_Sync = 0, m_Spp = 0, m_LineBytes = 0;
};

}  // namespace roruz
