// Colour drop-out, emphasis and the sRGB conversion on tables of colours, and the conversion
// against a 64-bit reference over every sample value.
#include <gtest/gtest.h>

#include <array>

#include "virtualscan/raster/ColorLine.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

struct ColourCase {
  Rgb in;
  int code;
  Rgb dropOut, emphasis;
};

const ColourCase kColours[] = {
    {.in = {10, 200, 30}, .code = DROPOUT_COLOR_RED, .dropOut = {10, 10, 10}, .emphasis = {115, 115, 115}},
    {.in = {10, 200, 30}, .code = DROPOUT_COLOR_GREEN, .dropOut = {200, 200, 200}, .emphasis = {20, 20, 20}},
    {.in = {10, 200, 30}, .code = DROPOUT_COLOR_BLUE, .dropOut = {30, 30, 30}, .emphasis = {105, 105, 105}},
    {.in = {255, 255, 254}, .code = DROPOUT_COLOR_RED, .dropOut = {255, 255, 255}, .emphasis = {254, 254, 254}},
    {.in = {0, 1, 0}, .code = DROPOUT_COLOR_BLUE, .dropOut = {0, 0, 0}, .emphasis = {0, 0, 0}},
    {.in = {7, 8, 9}, .code = 0, .dropOut = {7, 8, 9}, .emphasis = {7, 8, 9}},
    {.in = {7, 8, 9}, .code = 4, .dropOut = {7, 8, 9}, .emphasis = {7, 8, 9}},
    // Codes the drop-out page does not define leave the pixels as they are.
    {.in = {7, 8, 9}, .code = 5, .dropOut = {7, 8, 9}, .emphasis = {7, 8, 9}},
    {.in = {7, 8, 9}, .code = 255, .dropOut = {7, 8, 9}, .emphasis = {7, 8, 9}},
    {.in = {7, 8, 9}, .code = -1, .dropOut = {7, 8, 9}, .emphasis = {7, 8, 9}},
};

// Each case as a line of four copies, so every pixel of a line is seen to.
std::vector<uint8_t> Line(const Rgb& rgb) {
  std::vector<uint8_t> line;
  for (int i = 0; i < 4; ++i) line.insert(line.end(), rgb.begin(), rgb.end());
  return line;
}

TEST(ColorLine, DropOutAndEmphasis) {
  for (const ColourCase& c : kColours) {
    SCOPED_TRACE(testing::Message() << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << " code " << c.code);
    auto line = Line(c.in);
    DropOutLine(line.data(), c.code, 4);
    EXPECT_EQ(line, Line(c.dropOut));
    line = Line(c.in);
    EmphasisLine(line.data(), c.code, 4);
    EXPECT_EQ(line, Line(c.emphasis));
  }
}

TEST(ColorLine, SRGBWithTheDefaultMatrix) {
  const struct {
    Rgb in, out;
  } cases[] = {
      {.in = {255, 255, 255}, .out = {255, 255, 255}},
      {.in = {255, 0, 0}, .out = {201, 9, 16}},
      {.in = {0, 0, 255}, .out = {3, 0, 252}},
      {.in = {0, 255, 0}, .out = {51, 250, 0}},
      {.in = {0, 0, 0}, .out = {0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto line = Line(c.in);
    ConvertLineToSRGB(line.data(), 4, nullptr);
    EXPECT_EQ(line, Line(c.out)) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
  }
}

// The rule as written: (row · rgb + 512) / 1024 truncated toward zero, clamped to 0..255.
uint8_t Reference(const int32_t* row, int64_t r, int64_t g, int64_t b) {
  const int64_t v = (row[0] * r + row[1] * g + row[2] * b + 512) / 1024;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

TEST(ColorLine, SRGBMatchesTheRuleForEverySampleAndForLargeCoefficients) {
  const int32_t large[9] = {2000000000, -2000000000, 7, -1, 1 << 22, -(1 << 22), 1024, 0, 0};
  for (const int32_t* matrix : {static_cast<const int32_t*>(kSRGBMatrix), large}) {
    std::vector<uint8_t> line, expected;
    for (int v = 0; v < 256; ++v) {
      const Rgb in = {uint8_t(v), uint8_t(255 - v), uint8_t(v * 7)};
      line.insert(line.end(), in.begin(), in.end());
      for (int row = 0; row < 3; ++row) expected.push_back(Reference(matrix + 3 * row, in[0], in[1], in[2]));
    }
    ConvertLineToSRGB(line.data(), 256, matrix);
    EXPECT_EQ(line, expected);
  }
}

}  // namespace
