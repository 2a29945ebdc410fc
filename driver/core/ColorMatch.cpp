/*
 * Stateless integer tests on hues and packed colours; both hue functions rest on the same
 * shorter-way-round distance.
 */
#include "driver/core/ColorMatch.h"

namespace {

// The second modulo lifts a negative remainder: -30 becomes 330.
int32_t Circle(int32_t hue) { return (hue % 360 + 360) % 360; }

}  // namespace

int32_t HueDifference(int32_t a, int32_t b) {
  int32_t d = Circle(a) - Circle(b);
  if (d < 0) d = -d;
  // Hues 350 and 10 differ by 340, which gives 20.
  return d > 180 ? 360 - d : d;
}

bool IsHueWithin(int32_t a, int32_t b, int32_t tolerance) { return tolerance >= HueDifference(a, b); }

bool IsGreyColor(uint32_t colour) {
  constexpr uint32_t kTopBits = 0xE0;
  const uint32_t first = colour & kTopBits;
  return ((colour >> 8) & kTopBits) == first && ((colour >> 16) & kTopBits) == first;
}
