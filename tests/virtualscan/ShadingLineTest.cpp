// Shading of sensor lines: gains from white levels and targets, the corrected samples of the worked
// examples, the vector form against the plain one, and the flat levels.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "virtualscan/image/ShadingLine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// The gain is target × 4096 / white with the fraction dropped, so 4096 means unity. 4312 × 4096 /
// 1000 is 17661.95 and becomes 17661. A quotient too large for 16 bits is held at 0xFFFF, as is a
// white level of 0, but a target of 0 gives gain 0 even then.
TEST(ShadingLine, GainsFromWhiteLevelsAndTargets) {
  const struct {
    uint32_t white, target;
    uint16_t gain;
  } cases[] = {
      {.white = 1000, .target = 4312, .gain = 17661},
      {.white = 4095, .target = 4095, .gain = 4096},
      {.white = 0, .target = 4312, .gain = 0xFFFF},
      {.white = 269, .target = 4312, .gain = 0xFFFF},  // 16 × 269 = 4304 ≤ 4312
      {.white = 270, .target = 4312, .gain = 65414},   // 4312 × 4096 / 270
      {.white = 1000, .target = 0, .gain = 0},
      {.white = 0, .target = 0, .gain = 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ShadingGain(c.white, c.target), c.gain) << c.white << " " << c.target;

  // A white line over a black line becomes levels, then gains.
  Words white = {1100, 50, 4095}, black = {100, 60, 0};
  // The result replaces the white line: 1100 - 100 = 1000, while 50 - 60 stops at 0 instead of
  // wrapping round to a huge level.
  ShadingSpanLine(white.data(), black.data(), 3);
  EXPECT_EQ(white, (Words{1000, 0, 4095}));
  // Works in place on the levels just made, so the span has to be taken first. The level 0 becomes
  // the top gain, and 4312 × 4096 / 4095 becomes 4313.
  ShadingGainLine(white.data(), 3, 4312);
  EXPECT_EQ(white, (Words{17661, 0xFFFF, 4313}));
}

// Each output is (sample - black) × gain / 4096, and the 16-bit form divides by a further 16. For
// sample 110 that is 10 × 17661 / 4096 = 43, and 43.1 / 16 = 2. At 200 the 431 is clamped to 255
// in the 8-bit form, but gives 26 in the other.
TEST(ShadingLine, CorrectedSamples) {
  const struct {
    uint16_t black, gain, sample;
    uint8_t out8, out16;
  } cases[] = {
      // Black 100, white 1100, target 4312: 8-bit 200 gives 431, kept at 255.
      {.black = 100, .gain = 17661, .sample = 200, .out8 = 255, .out16 = 26},
      {.black = 100, .gain = 17661, .sample = 160, .out8 = 255, .out16 = 16},
      {.black = 100, .gain = 17661, .sample = 110, .out8 = 43, .out16 = 2},
      {.black = 100, .gain = 17661, .sample = 90, .out8 = 0, .out16 = 0},  // below black
      {.black = 0, .gain = 4096, .sample = 77, .out8 = 77, .out16 = 4},    // unity: 16-bit / 16
      {.black = 0, .gain = 4096, .sample = 255, .out8 = 255, .out16 = 15},
      {.black = 0, .gain = 0xFFFF, .sample = 255, .out8 = 255, .out16 = 254},
  };
  for (const auto& c : cases) {
    uint8_t out = 0;
    // The table's samples all fit in a byte, so both forms are given the same value.
    const uint8_t in8 = static_cast<uint8_t>(c.sample);
    ShadeLine8Plain(&out, &in8, &c.black, &c.gain, 1);
    EXPECT_EQ(out, c.out8) << c.sample;
    ShadeLine16(&out, &c.sample, &c.black, &c.gain, 1);
    EXPECT_EQ(out, c.out16) << c.sample;
  }
  // 16-bit samples in the 12-bit range under unity gain: divided by 16.
  const uint16_t sample = 4000, black = 0, unity = 4096;
  uint8_t out = 0;
  ShadeLine16(&out, &sample, &black, &unity, 1);
  EXPECT_EQ(out, 250);
}

// The vector form against the plain one over every length around the vector width, and every
// combination of extreme and random values.
TEST(ShadingLine, VectorFormGivesThePlainBytes) {
  std::mt19937 random(11);
  const uint16_t extremes[] = {0, 1, 15, 16, 255, 256, 4095, 4096, 17661, 32767, 32768, 65535};
  for (uint32_t n = 0; n <= 70; ++n) {
    for (int round = 0; round < 20; ++round) {
      // The extra byte past the end is a guard: a vector form that stores beyond n changes it and
      // the comparison fails.
      Bytes src(n), plain(n + 1, 0xEE), vector(n + 1, 0xEE);
      Words black(n), gain(n);
      for (uint32_t i = 0; i < n; ++i) {
        src[i] = static_cast<uint8_t>(random());
        // Odd rounds draw black from the extremes, and rounds not divisible by 3 do so for the
        // gain; rounds 0 to 3 already cover all four pairings.
        black[i] = round % 2 ? extremes[random() % std::size(extremes)] : static_cast<uint16_t>(random() % 300);
        gain[i] = round % 3 ? extremes[random() % std::size(extremes)] : static_cast<uint16_t>(random());
      }
      ShadeLine8Plain(plain.data(), src.data(), black.data(), gain.data(), n);
      ShadeLine8(vector.data(), src.data(), black.data(), gain.data(), n);
      ASSERT_EQ(vector, plain) << "n " << n << " round " << round;
    }
  }
  // Every sample value against every gain of a coarse sweep.
  for (uint32_t g = 0; g <= 0xFFFF; g += 97) {
    Bytes src(256), plain(256), vector(256);
    // A black level of 3 puts samples 0 to 2 below black, so the floor at zero is tested with
    // every gain of the sweep.
    Words black(256, 3), gain(256, static_cast<uint16_t>(g));
    for (int v = 0; v < 256; ++v) src[v] = static_cast<uint8_t>(v);
    ShadeLine8Plain(plain.data(), src.data(), black.data(), gain.data(), 256);
    ShadeLine8(vector.data(), src.data(), black.data(), gain.data(), 256);
    ASSERT_EQ(vector, plain) << "gain " << g;
  }
}

TEST(ShadingLine, PlanesBecomePixelsWithOneBlackAndEachPlanesGain) {
  const Bytes red = {200, 10}, green = {150, 20}, blue = {120, 30};
  const Words black = {100, 0}, gainRed = {4096, 4096}, gainGreen = {8192, 4096}, gainBlue = {2048, 0};
  Bytes pixels(6);
  ShadePlanesToPixels8(pixels.data(), red.data(), green.data(), blue.data(),
                       {.black = black.data(), .gainRed = gainRed.data(), .gainGreen = gainGreen.data(),
                        .gainBlue = gainBlue.data()},
                       2);
  // First pixel: (200 - 100) × 1 = 100, (150 - 100) × 2 = 100, (120 - 100) × 0.5 = 10. In the
  // second, black is 0 and the blue gain of 0 wipes out the 30.
  EXPECT_EQ(pixels, (Bytes{100, 100, 10, 10, 20, 0}));
  const Words red16 = {1700, 160}, green16 = {1700, 320}, blue16 = {1700, 480};
  ShadePlanesToPixels16(pixels.data(), red16.data(), green16.data(), blue16.data(),
                        {.black = black.data(), .gainRed = gainRed.data(), .gainGreen = gainGreen.data(),
                         .gainBlue = gainBlue.data()},
                        2);
  // The same gains on 16-bit samples: 1600 above black gives 1600 / 16 = 100, 3200 / 16 = 200 and
  // 800 / 16 = 50.
  EXPECT_EQ(pixels, (Bytes{100, 200, 50, 10, 20, 0}));
}

TEST(ShadingLine, FlatLevelsAndNarrowingWithoutShadingData) {
  Bytes line = {50, 150, 250}, out(3);
  ShadeLineFlat8(out.data(), line.data(), 50, 8192, 3);
  // One black of 50 and one gain of 8192, which doubles, serve the whole line: 0, 100 × 2 = 200,
  // and 200 × 2 = 400 clamped to 255.
  EXPECT_EQ(out, (Bytes{0, 200, 255}));
  const Words wide = {0, 0x0FF0, 0x0FFF, 0x1000, 0xFFFF};
  Bytes narrow(5);
  NarrowLine16(narrow.data(), wide.data(), 5);
  // Narrowing drops the low four bits, so 0x0FFF becomes 0xFF; anything from 0x1000 up is clamped
  // instead of losing its high bits.
  EXPECT_EQ(narrow, (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Words mid = {0x0800, 0x0010};
  NarrowLine16(narrow.data(), mid.data(), 2);
  EXPECT_EQ(narrow[0], 0x80);
  EXPECT_EQ(narrow[1], 0x01);
  const Words levels = {4000, 4001, 4003};
  // 12004 / 3 is 4001.33, and the fraction is dropped. An empty line answers 0 instead of dividing
  // by zero.
  EXPECT_EQ(AverageLevel(levels.data(), 3), 4001u);
  EXPECT_EQ(AverageLevel(levels.data(), 0), 0u);
}

}  // namespace
