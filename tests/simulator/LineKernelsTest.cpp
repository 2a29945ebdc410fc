// The simulated device's line kernels: each vector form gives its plain form's bytes at every
// width around its step, on lines with levels at the ends of the range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "simulator/pages/InkLine.h"
#include "simulator/pages/LineFormats.h"
#include "simulator/pages/PhotoLine.h"
#include "simulator/pages/SensorNoise.h"
#include "simulator/scan/StreamOrder.h"

namespace {

using namespace m470sim::pages;
using m470sim::scan::MirrorFrontBesideBack;
using m470sim::scan::MirrorFrontBesideBackPlain;
using m470sim::scan::MirrorSamples;
using m470sim::scan::MirrorSamplesPlain;

// Widths around the kernels' step of sixteen pixels, and a full 300-dpi line.
std::vector<uint32_t> Widths() {
  std::vector<uint32_t> widths;
  for (uint32_t w = 0; w <= 50; ++w) widths.push_back(w);
  widths.push_back(2550);
  return widths;
}

// Random levels, a quarter of them 0 or 255.
std::vector<uint8_t> Levels(size_t n, std::mt19937& random) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 4 == 0 ? 255 * (random() % 2) : random());
  return bytes;
}

// Noise strengths from none to past the levels' range, on lines far apart.
struct NoiseCase {
  uint8_t noise;
  uint64_t seed;
  uint32_t y;
};
constexpr NoiseCase kNoiseCases[] = {{.noise = 2, .seed = 1, .y = 0},     {.noise = 2, .seed = 7, .y = 3507},
                                     {.noise = 1, .seed = 12345, .y = 9}, {.noise = 5, .seed = 3, .y = 70000},
                                     {.noise = 255, .seed = 2, .y = 1},   {.noise = 0, .seed = 4, .y = 5}};

TEST(LineKernels, SensorNoiseEqualsItsPlainForm) {
  std::mt19937 random(5);
  for (const NoiseCase& c : kNoiseCases) {
    for (const uint32_t width : Widths()) {
      std::vector<uint8_t> line = Levels(3 * size_t{width}, random), plain = line;
      AddNoiseLine(line.data(), width, c.seed, c.y, c.noise);
      AddNoiseLinePlain(plain.data(), width, c.seed, c.y, c.noise);
      ASSERT_EQ(line, plain) << width << " pixels, noise " << int{c.noise} << ", line " << c.y;
    }
  }
}

// Read as gray without storing the noisy levels: the gray of the plain noise, saturation and all.
TEST(LineKernels, NoisyGrayEqualsItsPlainForm) {
  std::mt19937 random(8);
  for (const NoiseCase& c : kNoiseCases) {
    for (const uint32_t width : Widths()) {
      std::vector<uint8_t> line = Levels(3 * size_t{width}, random), plain = line;
      std::vector<uint8_t> gray(width, 7), grayPlain(width, 9);
      NoisyGrayLine(line.data(), width, c.seed, c.y, c.noise, gray.data());
      NoisyGrayLinePlain(plain.data(), width, c.seed, c.y, c.noise, grayPlain.data());
      ASSERT_EQ(gray, grayPlain) << width << " pixels, noise " << int{c.noise} << ", line " << c.y;
    }
  }
}

TEST(LineKernels, GrayAndPlanesEqualTheirPlainForms) {
  std::mt19937 random(6);
  for (const uint32_t width : Widths()) {
    const std::vector<uint8_t> rgb = Levels(3 * size_t{width}, random);
    std::vector<uint8_t> gray(width), grayPlain(width), planes(3 * size_t{width}), planesPlain(3 * size_t{width});
    LumaLine(rgb.data(), width, gray.data());
    LumaLinePlain(rgb.data(), width, grayPlain.data());
    EXPECT_EQ(gray, grayPlain) << width << " pixels";
    SplitPlanes(rgb.data(), width, planes.data());
    SplitPlanesPlain(rgb.data(), width, planesPlain.data());
    EXPECT_EQ(planes, planesPlain) << width << " pixels";
  }
  // Every red and green level beside every blue one in turn: each weighted sum's rounding.
  std::vector<uint8_t> rgb;
  for (uint32_t i = 0; i < 65536; ++i) {
    rgb.insert(rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i * 7)});
  }
  std::vector<uint8_t> gray(65536), grayPlain(65536);
  LumaLine(rgb.data(), 65536, gray.data());
  LumaLinePlain(rgb.data(), 65536, grayPlain.data());
  EXPECT_EQ(gray, grayPlain);
}

// A sheet row with holes and partly covered pixels: the copy stops at the first pixel that is not
// wholly covered, wherever it lies.
TEST(LineKernels, CoveredPixelsAreCopiedUpToTheFirstUncoveredOne) {
  std::mt19937 random(7);
  for (const uint32_t width : Widths()) {
    for (const uint32_t stop : {0u, 1u, 15u, 16u, 17u, 33u, width / 2, width}) {
      std::vector<uint8_t> rgba = Levels(4 * size_t{width}, random);
      for (uint32_t x = 0; x < width; ++x) rgba[4 * size_t{x} + 3] = x == stop ? static_cast<uint8_t>(random() % 255) : 255;
      std::vector<uint8_t> rgb(3 * size_t{width}, 7), rgbPlain = rgb;
      const uint32_t copied = CopyCoveredPixels(rgba.data(), width, rgb.data());
      ASSERT_EQ(copied, CopyCoveredPixelsPlain(rgba.data(), width, rgbPlain.data())) << width << " pixels";
      EXPECT_EQ(copied, std::min(stop, width));
      EXPECT_EQ(rgb, rgbPlain) << width << " pixels, stop at " << stop;
    }
  }
}

// A sheet turned by a few degrees, sampled along lines that cross it: the same sheet pixels and
// the same stop at the first uncovered one, including lines that leave the sheet at either end
// (the samples clamped to its edge).
TEST(LineKernels, SamplingATurnedSheetEqualsItsPlainForm) {
  constexpr int32_t kWidth = 97, kLength = 61;
  std::mt19937 random(9);
  std::vector<uint8_t> sheet = Levels(4 * size_t{kWidth} * kLength, random);
  for (size_t i = 3; i < sheet.size(); i += 4) sheet[i] = random() % 50 == 0 ? static_cast<uint8_t>(random() % 255) : 255;
  for (const double degrees : {-7.5, -1.0, 0.02, 0.3, 4.0, 10.0}) {
    const double a = degrees * M_PI / 180, px = 300 / 25.4, py = 150 / 25.4;
    for (const double down : {-3.0, 0.0, 1.7, 4.2}) {
      const TurnedLine line{.u0 = -4.5 * std::cos(a) + down * std::sin(a), .du = std::cos(a) / px, .hw = 4.1, .px = px,
                            .v0 = 4.5 * std::sin(a) + down * std::cos(a), .dv = -std::sin(a) / px, .hl = 5.2, .py = py,
                            .width = kWidth, .length = kLength};
      for (const uint32_t first : {0u, 1u, 5u}) {
        for (uint32_t last = first; last <= 120; last += 13) {
          std::vector<uint8_t> rgb(3 * 120, 7), plain = rgb;
          for (uint32_t x = first; x < last;) {
            const uint32_t stop = SampleTurnedPixels(sheet.data(), line, x, last, rgb.data());
            ASSERT_EQ(stop, SampleTurnedPixelsPlain(sheet.data(), line, x, last, plain.data()))
                << degrees << " degrees, from " << x << " to " << last;
            x = stop + 1;
          }
          EXPECT_EQ(rgb, plain) << degrees << " degrees, " << first << " to " << last;
        }
      }
    }
  }
}

TEST(LineKernels, MirroredStreamOrderEqualsItsPlainForm) {
  std::mt19937 random(8);
  for (const uint32_t width : Widths()) {
    const std::vector<uint8_t> front = Levels(width, random), back = Levels(width, random);
    std::vector<uint8_t> out(2 * size_t{width}), plain(2 * size_t{width});
    MirrorSamples(front.data(), width, out.data());
    MirrorSamplesPlain(front.data(), width, plain.data());
    EXPECT_EQ(out, plain) << width << " samples";
    MirrorFrontBesideBack(front.data(), back.data(), width, out.data());
    MirrorFrontBesideBackPlain(front.data(), back.data(), width, plain.data());
    EXPECT_EQ(out, plain) << width << " samples of each side";
  }
}

// Glyph coverage laid on a row as ink: every level under every coverage, for the documents' ink
// and the ends of the range, and rows of bare, partly and wholly covered stretches at every width
// around the step, with and without the mask. The coverage is used up either way.
TEST(LineKernels, InkEqualsItsPlainFormAndUsesTheCoverageUp) {
  constexpr uint8_t kLevels[] = {25, 0, 255, 128};
  std::vector<uint8_t> every(256 * 256), rgba(4 * every.size());
  for (size_t i = 0; i < every.size(); ++i) {
    every[i] = static_cast<uint8_t>(i >> 8);
    for (size_t k = 0; k < 4; ++k) rgba[4 * i + k] = static_cast<uint8_t>(i + 85 * k);
  }
  const auto bare = [](const std::vector<uint8_t>& coverage) {
    return std::all_of(coverage.begin(), coverage.end(), [](uint8_t a) { return a == 0; });
  };
  for (const uint8_t level : kLevels) {
    std::vector<uint8_t> vector = rgba, plain = rgba, vectorCoverage = every, plainCoverage = every;
    const auto n = static_cast<uint32_t>(every.size());
    const InkSpan a = InkLine(vectorCoverage.data(), vector.data(), n, level, nullptr);
    const InkSpan b = InkLinePlain(plainCoverage.data(), plain.data(), n, level, nullptr);
    ASSERT_EQ(vector, plain) << "level " << int{level};
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.last, b.last);
    EXPECT_TRUE(bare(vectorCoverage));
    EXPECT_TRUE(bare(plainCoverage));
  }
  std::mt19937 random(11);
  for (const uint32_t width : Widths()) {
    for (int round = 0; round < 4; ++round) {
      std::vector<uint8_t> coverage(width);
      // Stretches of bare paper and of glyphs, a few pixels to a few steps long.
      for (uint32_t x = 0; x < width;) {
        const uint32_t run = std::min<uint32_t>(width - x, 1 + random() % (round < 2 ? 20 : 80));
        const bool bareRun = random() % 2 == 0;
        for (uint32_t i = 0; i < run; ++i, ++x) {
          coverage[x] = bareRun ? 0 : static_cast<uint8_t>(random() % 3 == 0 ? 255 * (random() % 2) : random());
        }
      }
      const std::vector<uint8_t> row = Levels(4 * size_t{width}, random);
      std::vector<uint8_t> vector = row, plain = row, vectorInk(width, 7), plainInk(width, 7);
      std::vector<uint8_t> vectorCoverage = coverage, plainCoverage = coverage;
      const uint8_t level = kLevels[round];
      uint8_t* const vectorMask = round % 2 ? vectorInk.data() : nullptr;
      uint8_t* const plainMask = round % 2 ? plainInk.data() : nullptr;
      const InkSpan a = InkLine(vectorCoverage.data(), vector.data(), width, level, vectorMask);
      const InkSpan b = InkLinePlain(plainCoverage.data(), plain.data(), width, level, plainMask);
      ASSERT_EQ(vector, plain) << width << " pixels, level " << int{level};
      ASSERT_EQ(vectorInk, plainInk) << width << " pixels";
      EXPECT_EQ(a.first, b.first) << width << " pixels";
      EXPECT_EQ(a.last, b.last) << width << " pixels";
      EXPECT_TRUE(bare(vectorCoverage)) << width << " pixels";
      EXPECT_TRUE(bare(plainCoverage)) << width << " pixels";
    }
  }
}

// A photograph's line of sky and grained ground, with the ground at the ends of the range (the
// grain saturates), on lines far apart, and its shading onto the sheet with shades from none to
// full light.
TEST(LineKernels, PhotographLinesEqualTheirPlainForms) {
  const PhotoRow kRows[] = {{.sky = {90, 120, 200}, .ground = {80, 100, 50}, .seed = 1, .y = 0},
                            {.sky = {0, 0, 0}, .ground = {5, 250, 10}, .seed = 99, .y = 700},
                            {.sky = {255, 255, 255}, .ground = {0, 255, 255}, .seed = 7, .y = 70000},
                            {.sky = {205, 212, 222}, .ground = {20, 25, 15}, .seed = 0xfeed, .y = 3}};
  std::mt19937 random(17);
  for (const PhotoRow& row : kRows) {
    for (const uint32_t width : Widths()) {
      // Skylines above, at and below the line.
      std::vector<uint32_t> skyline(width);
      for (uint32_t& s : skyline) s = row.y + static_cast<uint32_t>(random() % 3) - (row.y > 0 ? 1 : 0);
      std::vector<uint8_t> vector(4 * size_t{width}, 7), plain = vector;
      SkyAndGroundLine(skyline.data(), width, row, vector.data());
      SkyAndGroundLinePlain(skyline.data(), width, row, plain.data());
      ASSERT_EQ(vector, plain) << width << " pixels, line " << row.y;
    }
  }
  for (const uint32_t width : Widths()) {
    std::vector<uint16_t> shade(width);
    for (uint16_t& s : shade) s = static_cast<uint16_t>(random() % 4 == 0 ? 256 * (random() % 2) : random() % 257);
    const std::vector<uint8_t> line = Levels(4 * size_t{width}, random);
    std::vector<uint8_t> vector(4 * size_t{width}, 7), plain = vector;
    ShadeLine(line.data(), shade.data(), width, vector.data());
    ShadeLinePlain(line.data(), shade.data(), width, plain.data());
    ASSERT_EQ(vector, plain) << width << " pixels";
  }
}

}  // namespace
