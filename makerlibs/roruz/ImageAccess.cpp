/*
 * Checks an image descriptor once and then reads pixel levels or RGB bytes from it by line. The
 * constructor does the checking; Levels and RgbLine rely on it and do not test the line number, so
 * y must be below Height.
 */
#include "makerlibs/roruz/ImageAccess.h"

#include <algorithm>
#include <cstring>

#include "makerlibs/roruz/CrossingKernel.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/LevelKernel.h"

namespace roruz {

ImageView::ImageView(const RorUzImageInfo* info) {
  if (info == nullptr || info->StructSize != sizeof(RorUzImageInfo)) Fail(kRorUzBadImage);
  // The members keep their zeros, so Empty() is true; the format fields of an empty piece are not
  // looked at.
  if (info->Height == 0 || info->Size == 0) return;
  const uint32_t bps = info->Bps, spp = info->Spp;
  // One sample per pixel is one plane whatever the order says: the scanner marks every raw line
  // line-ordered, gray ones included.
  const bool lineOrder = info->Order == kRorUzLineOrder && spp == 3;
  if ((bps != 8 && bps != 16) || (spp != 1 && spp != 3)) Fail(kRorUzBadImage);
  if (info->Order > kRorUzLineOrder) Fail(kRorUzBadImage);
  if (info->Width == 0 || info->Width > kMaxWidth || info->Height > kMaxLines) Fail(kRorUzBadImage);
  // Sync covers one plane in line order, else all the samples: at width 1000 and 16 bits, three
  // samples need 2000 bytes in line order and 6000 side by side.
  const uint64_t samplesPerLine = uint64_t{info->Width} * (lineOrder ? 1 : spp);
  if (uint64_t{info->Sync} < samplesPerLine * bps / 8) Fail(kRorUzBadImage);
  const uint64_t lineBytes = uint64_t{info->Sync} * (lineOrder ? 3 : 1);
  // The last line must have its full Sync too, padding included.
  if (info->Image == nullptr || lineBytes * info->Height > info->Size) Fail(kRorUzBadImage);
  m_Image = info->Image;
  m_LineBytes = lineBytes;
  m_Width = info->Width;
  m_Height = info->Height;
  m_Sync = info->Sync;
  m_Bps = bps;
  m_Spp = spp;
  m_LineOrder = lineOrder;
}

namespace {

// Copied bytewise because a line may start at an odd address, where a direct 16-bit read is
// undefined.
inline uint16_t Sample16(const uint8_t* at) {
  uint16_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

// Writes Width entries to out. Colour gives the largest of the three samples: 100, 900, 400 become
// 900. The 8-bit forms go to the kernels, the 16-bit ones are looped here.
void ImageView::Levels(uint32_t y, uint16_t* out) const {
  const uint8_t* line = m_Image + m_LineBytes * y;
  const uint32_t w = m_Width;
  if (m_Bps == 8) {
    if (m_Spp == 1) {
      GrayLevels(line, out, w);
    } else if (m_LineOrder) {
      PlaneLevels(line, line + m_Sync, line + 2 * uint64_t{m_Sync}, out, w);
    } else {
      RgbLevels(line, out, w);
    }
    return;
  }
  if (m_Spp == 1) {
    for (uint32_t x = 0; x < w; ++x) out[x] = Sample16(line + 2 * x);
  } else if (m_LineOrder) {
    const uint8_t *r = line, *g = line + m_Sync, *b = line + 2 * uint64_t{m_Sync};
    for (uint32_t x = 0; x < w; ++x) {
      out[x] = std::max({Sample16(r + 2 * x), Sample16(g + 2 * x), Sample16(b + 2 * x)});
    }
  } else {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = line + 6 * x;
      out[x] = std::max({Sample16(p), Sample16(p + 2), Sample16(p + 4)});
    }
  }
}

// The result may point into the image or into scratch, so it is valid only while both live and
// scratch is not refilled.
const uint8_t* ImageView::RgbLine(uint32_t y, uint8_t* scratch) const {
  const uint8_t* line = m_Image + m_LineBytes * y;
  if (!m_LineOrder) return line;
  const uint8_t *r = line, *g = line + m_Sync, *b = line + 2 * uint64_t{m_Sync};
  for (uint32_t x = 0; x < m_Width; ++x) {
    scratch[3 * x] = r[x];
    scratch[3 * x + 1] = g[x];
    scratch[3 * x + 2] = b[x];
  }
  return scratch;
}

// Height 0 passes, and a Height above kMaxLines is cut to it, not refused. Depth and resolution
// are handed on unchecked.
PageGeometry ReadPageGeometry(const RorUzImageInfo* info) {
  if (info == nullptr || info->StructSize != sizeof(RorUzImageInfo)) Fail(kRorUzBadImage);
  if (info->Width == 0 || info->Width > kMaxWidth) Fail(kRorUzBadImage);
  return PageGeometry{.width = info->Width,
                      .length = std::min(info->Height, kMaxLines),
                      .bps = info->Bps,
                      .spp = info->Spp,
                      .xres = info->XRes,
                      .yres = info->YRes};
}

}  // namespace roruz
