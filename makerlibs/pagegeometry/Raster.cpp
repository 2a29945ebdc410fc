#include "makerlibs/pagegeometry/Raster.h"

#include <algorithm>

namespace pagegeometry {

int64_t Raster::PixelBytes() const {
  switch (bits) {
    case 1: return (int64_t{width} + 7) / 8;
    case 24: return int64_t{width} * 3;
    default: return width;
  }
}

bool IsUsable(const Raster& raster) {
  if (!raster.data || raster.width <= 0 || raster.height <= 0) return false;
  if (raster.width > kMaxSide || raster.height > kMaxSide) return false;
  if (raster.bits != 1 && raster.bits != 8 && raster.bits != 24 && raster.bits != kPlanarColour) return false;
  return raster.pitch >= raster.PixelBytes();
}

void LineLevels(const Raster& raster, int32_t y, uint8_t* out, bool setBitIsWhite) {
  const uint8_t* line = raster.Line(y);
  const int32_t w = raster.width;
  switch (raster.bits) {
    case 1: {
      const uint8_t on = setBitIsWhite ? 255 : 0, off = setBitIsWhite ? 0 : 255;
      for (int32_t x = 0; x < w; ++x) out[x] = (line[x >> 3] >> (7 - (x & 7))) & 1 ? on : off;
      break;
    }
    case 8: std::copy(line, line + w, out); break;
    case 24:
      for (int32_t x = 0; x < w; ++x) out[x] = std::max({line[3 * x], line[3 * x + 1], line[3 * x + 2]});
      break;
    default: {
      const uint8_t *r = line, *g = line + raster.pitch, *b = line + 2 * raster.pitch;
      for (int32_t x = 0; x < w; ++x) out[x] = std::max({r[x], g[x], b[x]});
    }
  }
}

}  // namespace pagegeometry
