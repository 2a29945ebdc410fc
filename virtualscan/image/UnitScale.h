#pragma once
// Pixels at a resolution to measurement units (MUD units: unitDivisor per inch). The product comes
// before the division, in 64 bits, so resolutions that do not divide the unit divisor (1200 / 500)
// scale right. A resolution or divisor of 0 leaves the value as it is.

#include <algorithm>
#include <cstdint>

inline uint32_t PixelsToUnits(uint32_t pixels, uint32_t unitDivisor, uint32_t resolution) {
  if (unitDivisor == 0 || resolution == 0) return pixels;
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{pixels} * unitDivisor / resolution, UINT32_MAX));
}
