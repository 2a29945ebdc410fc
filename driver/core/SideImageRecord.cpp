/*
 * Turns the extents sent for one side into its pixel, line and byte counts, worked out in 64 bits
 * and stored only once they all fit in 32, so a rejected call leaves the sizes at zero.
 */
#include "driver/core/SideImageRecord.h"

#include <limits>
#include <utility>

namespace {

constexpr int64_t kSpareLines = 16;

bool Fits(int64_t n) { return n >= 0 && n <= std::numeric_limits<int32_t>::max(); }

}  // namespace

bool SideImageRecord::Set(int32_t xResolution, int32_t extent1, int32_t extent2, int32_t rotationAngle,
                          int32_t bitsPerPixel, int32_t composition, int32_t base) {
  m_Resolution = xResolution;
  m_Rotation = rotationAngle;
  m_Width = m_Length = m_LineBytes = 0;
  m_BufferSize = 0;
  if (base <= 0 || xResolution < 0 || extent1 < 0 || extent2 < 0) return false;

  int64_t across = extent1, down = extent2;
  if (rotationAngle == 90 || rotationAngle == 270) std::swap(across, down);
  const int64_t pixels = int64_t{xResolution} * across / base;
  const int64_t lines = int64_t{xResolution} * down / base;
  int64_t bytes = bitsPerPixel == 1 ? (pixels + 7) / 8 : pixels * (composition == kCompositionColor ? 3 : 1);
  // 2550 one-bit pixels pack into 319 bytes and are rounded to 320; in colour they take 7650,
  // already even.
  bytes = (bytes + 1) / 2 * 2;
  if (!Fits(pixels) || !Fits(lines) || !Fits(bytes)) return false;

  m_Width = static_cast<int32_t>(pixels);
  m_Length = static_cast<int32_t>(lines);
  m_LineBytes = static_cast<int32_t>(bytes);
  m_BufferSize = (lines + kSpareLines) * bytes;
  return true;
}
