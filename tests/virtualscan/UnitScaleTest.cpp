// Pixels to measurement units with the product first.
#include <gtest/gtest.h>

#include "virtualscan/image/UnitScale.h"

namespace {

// The result is pixels × unitDivisor / resolution: 2480 × 1200 / 300 = 9920. A zero divisor or
// resolution returns the pixels unchanged.
TEST(UnitScale, PixelsToUnits) {
  const struct {
    uint32_t pixels, unitDivisor, resolution, units;
  } cases[] = {
      {.pixels = 2480, .unitDivisor = 1200, .resolution = 300, .units = 9920},
      {.pixels = 4960, .unitDivisor = 1200, .resolution = 600, .units = 9920},
      // 1200 / 500 is 2.4, not 2.
      {.pixels = 1000, .unitDivisor = 1200, .resolution = 500, .units = 2400},
      {.pixels = 7, .unitDivisor = 1200, .resolution = 0, .units = 7},
      {.pixels = 7, .unitDivisor = 0, .resolution = 300, .units = 7},
      // Past 32 bits before the division.
      {.pixels = 4000000, .unitDivisor = 12000, .resolution = 600, .units = 80000000},
      {.pixels = 0xFFFFFFFF, .unitDivisor = 1200, .resolution = 1, .units = 0xFFFFFFFF},
  };
  // The product needs 64 bits: 4000000 × 12000 is 48000000000 before dividing by 600. A quotient
  // beyond 32 bits is held at 0xFFFFFFFF.
  for (const auto& c : cases) EXPECT_EQ(PixelsToUnits(c.pixels, c.unitDivisor, c.resolution), c.units) << c.pixels;
}

}  // namespace
