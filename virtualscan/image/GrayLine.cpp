/*
 * Reduces colour lines to gray with integer weights, and answers slice level queries from a table
 * built at compile time out of the repeat list.
 */
#include "virtualscan/image/GrayLine.h"

#include <algorithm>

void ColorToGrayLine(uint8_t* dst, const uint8_t* src, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, src += 3) {
    // The weights add up to 1000, so white gives 255000 / 1000 = 255.
    const uint32_t gray = (299u * src[0] + 587u * src[1] + 114u * src[2]) / 1000u;
    dst[i] = static_cast<uint8_t>(std::min(255u, gray));
  }
}

namespace {

constexpr std::array<uint8_t, 256> MakeSliceLevels() {
  std::array<uint8_t, 256> table{};
  table[0] = 245;
  for (int b = 1; b < 256; ++b) {
    const bool repeats = std::find(kSliceLevelRepeats.begin(), kSliceLevelRepeats.end(), b) != kSliceLevelRepeats.end();
    table[b] = static_cast<uint8_t>(repeats ? table[b - 1] : table[b - 1] - 1);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kSliceLevels = MakeSliceLevels();
// 255 steps less the 50 repeats lower the level by 205, from 245 to 40.
static_assert(kSliceLevels[128] == 132 && kSliceLevels[255] == 40);

}  // namespace

uint8_t BrightnessToSliceLevel(uint8_t brightness) { return kSliceLevels[brightness]; }
