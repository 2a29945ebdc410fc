// The light-curve correction of white shading lines, gray and colour, plane or pixel order.
#include <gtest/gtest.h>

#include <vector>

#include "virtualscan/image/LightCurveLine.h"

namespace {

using Words = std::vector<uint16_t>;

// Checks the correction first on single samples and then on whole lines changed in place. Each
// result is black + (white - black) x curve / scale, held between black and 0xFFFF; 2000 x 3 / 4
// over a black of 1000 gives 2500. A scale of 0 returns the white unchanged instead of dividing.
// The line tests cover how a curve value is found for each sample, by plane or by pixel, and where
// the correction stops.
TEST(LightCurveLine, Samples) {
  const struct {
    uint32_t white, black, curve, scale;
    uint16_t out;
  } cases[] = {
      {.white = 3000, .black = 1000, .curve = 512, .scale = 1024, .out = 2000},
      {.white = 900, .black = 1000, .curve = 512, .scale = 1024, .out = 1000},
      {.white = 3000, .black = 1000, .curve = 1024, .scale = 1024, .out = 3000},
      {.white = 3000, .black = 1000, .curve = 3, .scale = 4, .out = 2500},
      {.white = 3001, .black = 1000, .curve = 1, .scale = 2, .out = 2001},  // 2001 / 2 + 1 rounds up
      {.white = 3000, .black = 1000, .curve = 7, .scale = 0, .out = 3000},
      {.white = 65535, .black = 0, .curve = 4, .scale = 1, .out = 0xFFFF},
      // A product past 32 bits still gives the fraction.
      {.white = 65535, .black = 0, .curve = 0x80000000u, .scale = 0x80000000u, .out = 65535},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdjustWhiteSample(c.white, c.black, c.curve, c.scale), c.out) << c.white << " " << c.curve;
  }
}

// Sample j takes curve value j: 2000 x 512 / 1024 + 1000 = 2000, then 2000 x 256 / 1024 + 1000 =
// 1500. The third sample has no value and stays 3000.
TEST(LightCurveLine, GrayLineUsesValueJ) {
  Words white = {3000, 3000, 3000}, black = {1000, 1000, 1000};
  const std::vector<uint32_t> curve = {512, 256};
  AdjustLightCurveLine({.white = white.data(), .black = black.data(), .width = 3, .spp = 1, .lineOrder = false, .sync = 6},
                       {.values = curve.data(), .valueCount = 2, .n = 2, .scale = 1024, .planeOrder = true}, 0);
  // min(n, width) = 2 samples corrected.
  EXPECT_EQ(white, (Words{2000, 1500, 3000}));
}

TEST(LightCurveLine, ColourPlanesAndPixels) {
  // Two pixels; curve plane by plane: red 1024, 512; green 256, 0; blue 768, 1024.
  const std::vector<uint32_t> planes = {1024, 512, 256, 0, 768, 1024};
  // Channel c of pixel j sits at c x n + j in plane order and at 3 x j + c in pixel order. Blue of
  // the second pixel is index 5 in both, but green of the first is index 2 there and 1 here.
  const std::vector<uint32_t> pixels = {1024, 256, 768, 512, 0, 1024};  // the same, pixel by pixel
  // With black at 0 the result is just 1000 x curve / 1024, so 768 gives 750 and each output names
  // the curve value that was used.
  const Words black = {0, 0, 0, 0, 0, 0};
  const Words expected = {1000, 500, 250, 0, 750, 1000};  // planes: red 0..1, green 2..3, blue 4..5
  // The order of the curve and the order of the line are independent, so all four combinations are
  // run and the curve's order must not affect the result.
  for (bool planeCurve : {true, false}) {
    // Line planes (Sync 4 bytes: two samples a plane).
    Words white(6, 1000);
    AdjustLightCurveLine({.white = white.data(), .black = black.data(), .width = 2, .spp = 3, .lineOrder = true, .sync = 4},
                         {.values = planeCurve ? planes.data() : pixels.data(), .valueCount = 6, .n = 2, .scale = 1024,
                          .planeOrder = planeCurve},
                         0);
    EXPECT_EQ(white, expected) << planeCurve;
    // Pixel-ordered line.
    Words interleaved(6, 1000);
    // In pixel order Sync spans all six 16-bit samples, 12 bytes, not one plane of 4.
    AdjustLightCurveLine(
        {.white = interleaved.data(), .black = black.data(), .width = 2, .spp = 3, .lineOrder = false, .sync = 12},
        {.values = planeCurve ? planes.data() : pixels.data(), .valueCount = 6, .n = 2, .scale = 1024,
         .planeOrder = planeCurve},
        0);
    EXPECT_EQ(interleaved, (Words{1000, 250, 750, 500, 0, 1000})) << planeCurve;
  }
}

// A gray line read with a drop-out colour uses one plane of the colour curve: 1 takes the first, 2
// the second, and 3 or a value beyond it, such as 9, the third.
TEST(LightCurveLine, DropOutTakesOneChannelOfAColourCurve) {
  const std::vector<uint32_t> planes = {1024, 1024, 512, 512, 256, 256};
  const struct {
    uint32_t dropOut;
    uint16_t out;
  } cases[] = {{.dropOut = 1, .out = 1000}, {.dropOut = 2, .out = 500}, {.dropOut = 3, .out = 250}, {.dropOut = 9, .out = 250}};
  for (const auto& c : cases) {
    Words white = {1000, 1000}, black = {0, 0};
    AdjustLightCurveLine({.white = white.data(), .black = black.data(), .width = 2, .spp = 1, .lineOrder = false, .sync = 4},
                         {.values = planes.data(), .valueCount = 6, .n = 2, .scale = 1024, .planeOrder = true}, c.dropOut);
    EXPECT_EQ(white, (Words{c.out, c.out})) << c.dropOut;
  }
}

// The curve claims n = 3 but holds one value. valueCount bounds the reading, so only the first
// sample changes and nothing is read past the vector.
TEST(LightCurveLine, ACurveShorterThanItsCountLeavesTheRest) {
  Words white = {3000, 3000, 3000}, black = {1000, 1000, 1000};
  const std::vector<uint32_t> curve = {512};
  AdjustLightCurveLine({.white = white.data(), .black = black.data(), .width = 3, .spp = 1, .lineOrder = false, .sync = 6},
                       {.values = curve.data(), .valueCount = 1, .n = 3, .scale = 1024, .planeOrder = true}, 0);
  EXPECT_EQ(white, (Words{2000, 3000, 3000}));
}

}  // namespace
