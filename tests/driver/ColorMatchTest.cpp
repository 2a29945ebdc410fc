// The colour lattice's hue and grey tests.

#include <gtest/gtest.h>

#include "driver/core/ColorMatch.h"

namespace {

// Checks the pure arithmetic behind the lattice's cell selection, with no device or library
// involved. One table feeds HueDifference and IsHueWithin with the same pair of hues, so the
// distance and the decision based on it are checked together; the other covers IsGreyColor.
struct HueCase {
  int32_t a, b, tolerance;
  int32_t difference;
  bool within;
};

TEST(ColorMatchTest, HueDifferenceGoesTheShortWayRound) {
  // 350 and 10 are 340 apart one way and 20 the other, and the shorter counts; 0 and 181 give 360
  // - 181 = 179. The tolerance is inclusive, as 20 within 20 shows. -10 and 370 stand for 350 and
  // 10, so hues outside the circle are wrapped first.
  constexpr HueCase kCases[] = {
      {.a = 350, .b = 10, .tolerance = 20, .difference = 20, .within = true},
      {.a = 10, .b = 350, .tolerance = 19, .difference = 20, .within = false},
      {.a = 0, .b = 180, .tolerance = 180, .difference = 180, .within = true},
      {.a = 0, .b = 181, .tolerance = 179, .difference = 179, .within = true},
      {.a = 100, .b = 100, .tolerance = 0, .difference = 0, .within = true},
      {.a = 120, .b = 240, .tolerance = 60, .difference = 120, .within = false},
      {.a = 359, .b = 0, .tolerance = 1, .difference = 1, .within = true},
      {.a = -10, .b = 10, .tolerance = 20, .difference = 20, .within = true},
      {.a = 370, .b = 350, .tolerance = 20, .difference = 20, .within = true},
      {.a = 30, .b = 60, .tolerance = -1, .difference = 30, .within = false},
  };
  for (const HueCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(HueDifference(c.a, c.b), c.difference);
    EXPECT_EQ(IsHueWithin(c.a, c.b, c.tolerance), c.within);
  }
}

TEST(ColorMatchTest, GreyWhenTheTopThreeBitsAgree) {
  struct GreyCase {
    uint32_t colour;
    bool grey;
  };
  // Only bits 5 to 7 of each channel are compared: 0x5E starts with 010 and 0x6E with 011, so
  // those differ, while 0x1F and 0x00 both start with 000.
  constexpr GreyCase kCases[] = {
      {.colour = 0x000000, .grey = true},
      {.colour = 0x7F7F7F, .grey = true},
      {.colour = 0xFFFFFF, .grey = true},
      {.colour = 0x1F001F, .grey = true},          // only the low five bits differ
      {.colour = 0xFF7F7F7F, .grey = true},        // the top byte is not part of the colour
      {.colour = 0x202020 ^ 0x000020, .grey = false},
      {.colour = 0xE0E0C0, .grey = false},
      {.colour = 0x5E6E5E, .grey = false},         // one step apart in bit 5
      {.colour = 0x6E5E5E, .grey = false},
  };
  for (const GreyCase& c : kCases) {
    EXPECT_EQ(IsGreyColor(c.colour), c.grey) << std::hex << c.colour;
  }
}

}  // namespace
