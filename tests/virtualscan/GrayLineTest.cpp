// Colour to gray of one line and the brightness to slice level table.
#include <gtest/gtest.h>

#include <vector>

#include "virtualscan/image/GrayLine.h"

namespace {

// Pins the integer arithmetic of the gray conversion and the table from brightness to slice level.
// Gray is expected as (299 R + 587 G + 114 B) / 1000 with the fraction dropped, first for chosen
// pixels, then along each channel by itself. The slice levels are checked at chosen points and
// then for their slope over the whole range.
TEST(GrayLine, ColorToGrayWeighsRedGreenBlue) {
  const struct {
    uint8_t r, g, b, gray;
  } cases[] = {
      {.r = 255, .g = 255, .b = 255, .gray = 255},
      {.r = 0, .g = 0, .b = 0, .gray = 0},
      {.r = 255, .g = 0, .b = 0, .gray = 76},   // 76245 / 1000
      {.r = 0, .g = 255, .b = 0, .gray = 149},  // 149685 / 1000
      {.r = 0, .g = 0, .b = 255, .gray = 29},   // 29070 / 1000
      {.r = 10, .g = 200, .b = 30, .gray = 123},  // (2990 + 117400 + 3420) / 1000
  };
  std::vector<uint8_t> line, expected;
  for (const auto& c : cases) {
    line.insert(line.end(), {c.r, c.g, c.b});
    expected.push_back(c.gray);
  }
  std::vector<uint8_t> out(expected.size());
  ColorToGrayLine(out.data(), line.data(), static_cast<uint32_t>(out.size()));
  EXPECT_EQ(out, expected);
  // In place: the gray samples land in the front of the line.
  ColorToGrayLine(line.data(), line.data(), static_cast<uint32_t>(out.size()));
  // The line holds 18 bytes but the gray samples fill just the first 6, so the rest is left out of
  // the comparison.
  EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + static_cast<long>(out.size())), expected);
}

TEST(GrayLine, ColorToGrayOverEveryValueOfOneChannelAtATime) {
  for (int channel = 0; channel < 3; ++channel) {
    const uint32_t weight = channel == 0 ? 299 : channel == 1 ? 587 : 114;
    std::vector<uint8_t> line(256 * 3, 0), out(256);
    for (int v = 0; v < 256; ++v) line[3 * v + channel] = static_cast<uint8_t>(v);
    ColorToGrayLine(out.data(), line.data(), 256);
    // The other two channels are 0, so the sum is a single product: blue gives 0 at 8 (912 / 1000)
    // and 1 at 9 (1026 / 1000).
    for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(out[v], weight * v / 1000) << channel << " " << v;
  }
}

TEST(GrayLine, SliceLevels) {
  const struct {
    uint8_t brightness, level;
  } cases[] = {
      {.brightness = 0, .level = 245}, {.brightness = 4, .level = 241},  {.brightness = 5, .level = 241},
      {.brightness = 6, .level = 240}, {.brightness = 127, .level = 132}, {.brightness = 128, .level = 132},
      {.brightness = 129, .level = 131}, {.brightness = 130, .level = 131}, {.brightness = 253, .level = 41}, {.brightness = 254, .level = 41},
      {.brightness = 255, .level = 40},
  };
  for (const auto& c : cases) EXPECT_EQ(BrightnessToSliceLevel(c.brightness), c.level) << int(c.brightness);
  // Never rising, one step or none at a time.
  for (int b = 1; b < 256; ++b) {
    // Kept as int, so a rising level would show as a negative step.
    const int step = BrightnessToSliceLevel(uint8_t(b - 1)) - BrightnessToSliceLevel(uint8_t(b));
    EXPECT_TRUE(step == 0 || step == 1) << b;
  }
}

}  // namespace
