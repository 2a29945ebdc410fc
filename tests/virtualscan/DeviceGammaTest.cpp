// The device's gamma tables, the choice of table for a page, and the colour-or-gray threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "virtualscan/image/DeviceGamma.h"

namespace {

// Pins the gamma arithmetic to values worked out by hand. Raw brightness and contrast first become
// a level and a brightness, which the three table builders take; the choice test then expects
// BuildInternalGamma to reach the same tables from the raw pair. Applying a table is a plain
// lookup for each byte, and the threshold table is built separately from a level of 1 to 7. Zero
// stands for the middle setting: contrast 0 gives level 4, as 128 does, and brightness 0 gives
// 128.
TEST(DeviceGamma, LevelsAndBrightness) {
  const struct {
    uint32_t contrast, level;
  } levels[] = {
      {.contrast = 0, .level = 4},   {.contrast = 1, .level = 1},   {.contrast = 36, .level = 1},
      {.contrast = 37, .level = 2},  {.contrast = 128, .level = 4}, {.contrast = 254, .level = 7},
      {.contrast = 255, .level = 7}, {.contrast = 1000, .level = 7},
  };
  for (const auto& l : levels) EXPECT_EQ(GammaLevel(l.contrast), l.level) << l.contrast;
  EXPECT_EQ(GammaBrightness(0), 128u);
  EXPECT_EQ(GammaBrightness(1), 1u);
  EXPECT_EQ(GammaBrightness(300), 255u);
}

// The + 0.5 followed by truncation rounds to nearest, and results outside 0 to 255 are held at the
// ends. For T1 at 128 that is 0.731 × 345 − 55 + 0.5 = 197.7, stored as 197.
TEST(DeviceGamma, TableEndsAndPoints) {
  GammaTable t{};
  BuildGammaT1(t, GammaBrightness(0), GammaLevel(0));
  EXPECT_EQ(t[0], 0);    // −55 + 0.5 kept at 0
  EXPECT_EQ(t[255], 255);  // 345 − 55 + 0.5 = 290.5 kept at 255
  // 128: (128/255)^(1/2.2) × 345 − 55 + 0.5
  EXPECT_EQ(t[128], static_cast<int>(std::pow(128 / 255.0, 1 / 2.2) * 345 - 55 + 0.5));
  BuildGammaT2(t, 128, 4);
  EXPECT_EQ(t[0], 8);  // 8 + 0.5
  EXPECT_EQ(t[255], 255);
  BuildGammaT2(t, 1, 1);
  EXPECT_EQ(t[0], 0);  // (1 − 128) × 128 / 127 + 8 + 49 < 0
  BuildGammaT3(t, 4);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);  // 280.5
  EXPECT_EQ(t[100], static_cast<int>(100 / 255.0 * 280 + 0.5));
  BuildGammaT3(t, 7);
  EXPECT_EQ(t[255], 255);  // 270.5
  EXPECT_EQ(t[1], 34);    // (1/255)^(1/3) × 280 − 10 + 0.5 = 34.4
}

// With filter mode 0 the page decides: colour and halftone take T1, a gray destination or bi-level
// source takes T2, the rest T3. A non-zero mode overrides that, so mode 1 gives T3 even for a
// colour page.
TEST(DeviceGamma, ChoiceOfTable) {
  GammaTable t1{}, t2{}, t3{}, identity{};
  BuildGammaT1(t1, 140, 5);
  BuildGammaT2(t2, 140, 5);
  BuildGammaT3(t3, 5);
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  const GammaChoice base = {.colour = false, .destinationGrayOrColour = false, .sourceBinary = false,
                            .destinationHalftone = false, .filterMode = 0, .brightness = 140, .contrast = 160};
  // The expected tables are built from level 5 directly while the choices carry contrast 160, so
  // the comparison means something only if the two agree.
  ASSERT_EQ(GammaLevel(160), 5u);
  const struct {
    const char* what;
    GammaChoice choice;
    const GammaTable& table;
  } cases[] = {
      {"colour", {.colour = true, .brightness = 140, .contrast = 160}, t1},
      {"gray destination", {.destinationGrayOrColour = true, .brightness = 140, .contrast = 160}, t2},
      {"bi-level source", {.sourceBinary = true, .brightness = 140, .contrast = 160}, t2},
      {"halftone", {.destinationHalftone = true, .brightness = 140, .contrast = 160}, t1},
      {"bi-level", base, t3},
      {"filter mode 1", {.colour = true, .filterMode = 1, .brightness = 140, .contrast = 160}, t3},
      {"filter mode 2", {.filterMode = 2, .brightness = 140, .contrast = 160}, t1},
      {"filter mode 3", {.destinationGrayOrColour = true, .filterMode = 3, .brightness = 140, .contrast = 160}, identity},
  };
  for (const auto& c : cases) {
    GammaTable t{};
    BuildInternalGamma(t, c.choice);
    GammaTable expected = c.table;
    // A non-zero filter mode must leave white at 255 whatever the chosen curve yields there, so
    // the expected copy is forced the same way.
    if (c.choice.filterMode) expected[255] = 255;
    EXPECT_EQ(t, expected) << c.what;
  }
}

TEST(DeviceGamma, ApplyingTables) {
  GammaTable invert{}, plus{};
  // The plus table wraps at the top: entry 255 becomes 0.
  for (int i = 0; i < 256; ++i) invert[i] = static_cast<uint8_t>(255 - i), plus[i] = static_cast<uint8_t>(i + 1);
  std::vector<uint8_t> gray = {0, 1, 255}, rgb = {0, 0, 0, 10, 20, 30};
  ApplyGammaLine(gray.data(), 3, invert);
  EXPECT_EQ(gray, (std::vector<uint8_t>{255, 254, 0}));
  // The count is in pixels, not bytes, so 2 covers six bytes. Red goes through invert (10 to 245),
  // green and blue through plus (20 to 21, 30 to 31).
  ApplyGammaRGBLine(rgb.data(), 2, invert, plus, plus);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 1, 1, 245, 21, 31}));
}

TEST(DeviceGamma, ColourOrGrayThreshold) {
  // Entry 255 at level 4 by hand: v = 292, w = 292 − (5 / 247 + 0.11) × 292 = 253.97,
  // y = ((w + 55) / 347)^2.2 × 255 = 197.53, n = trunc(255 − 197.53 + 0.5) = 57.
  const struct {
    int level;
    uint8_t at5, at20, at64, at128, at200, at255;
  } cases[] = {
      {.level = 1, .at5 = 5, .at20 = 10, .at64 = 6, .at128 = 7, .at200 = 9, .at255 = 10},
      {.level = 4, .at5 = 5, .at20 = 12, .at64 = 16, .at128 = 29, .at200 = 45, .at255 = 57},
      {.level = 7, .at5 = 5, .at20 = 14, .at64 = 27, .at128 = 56, .at200 = 89, .at255 = 114},
  };
  for (const auto& c : cases) {
    // The 0xEE fill makes an entry that Build skipped stand out, since it would break the bound of
    // table[i] ≤ i for low indexes.
    std::vector<uint8_t> table(256, 0xEE);
    ASSERT_TRUE(CBriskoColorOrGrayThreshold(c.level).Build(table.data(), 256));
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[5], c.at5);  // dark levels below the knee stay the identity
    EXPECT_EQ(table[20], c.at20);
    EXPECT_EQ(table[64], c.at64);
    EXPECT_EQ(table[128], c.at128);
    EXPECT_EQ(table[200], c.at200);
    EXPECT_EQ(table[255], c.at255);
    for (int i = 0; i < 256; ++i) ASSERT_LE(table[i], i) << c.level << " " << i;
  }
  // A refused level or a size of 255 must leave the buffer as it was, hence the comparison with
  // the untouched fill.
  std::vector<uint8_t> table(256, 0xEE);
  EXPECT_FALSE(CBriskoColorOrGrayThreshold(0).Build(table.data(), 256));
  EXPECT_FALSE(CBriskoColorOrGrayThreshold(8).Build(table.data(), 256));
  EXPECT_FALSE(CBriskoColorOrGrayThreshold(4).Build(table.data(), 255));
  EXPECT_EQ(table, std::vector<uint8_t>(256, 0xEE));
}

}  // namespace
