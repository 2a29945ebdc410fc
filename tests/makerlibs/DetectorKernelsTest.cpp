// The detectors' kernels answer as their plain forms: the colour counter's run kernel for every
// line (widths around its vector length, runs that straddle its steps, every run length it takes,
// one chroma for every lightness and a table by lightness), the levels of colour pixels at every
// width.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "makerlibs/roruz/ColorRunKernel.h"
#include "makerlibs/roruz/LevelKernel.h"

namespace {

TEST(ColorRunKernel, AnswersAsThePlainForm) {
  std::mt19937 random(7);
  std::array<uint8_t, 256> flat{}, byLightness{};
  flat.fill(13);
  for (size_t i = 0; i < byLightness.size(); ++i) byLightness[i] = static_cast<uint8_t>(5 + i / 8);
  uint32_t coloured = 0, lines = 0;
  for (const auto* table : {&flat, &byLightness}) {
    for (uint32_t need = 1; need <= 18; ++need) {
      for (uint32_t w = 0; w <= 70; ++w) {
        for (int trial = 0; trial < 6; ++trial) {
          // Gray pixels with stretches of colour of random length, so that runs end just short of
          // need, reach it, and cross the kernel's steps.
          std::vector<uint8_t> line(3 * size_t{w} + 1, 0x77);
          for (uint32_t x = 0; x < w;) {
            const uint32_t length = 1 + random() % (need + 2);
            const bool colour = random() % 3 == 0;
            for (uint32_t k = 0; k < length && x < w; ++k, ++x) {
              const uint8_t v = static_cast<uint8_t>(random());
              line[3 * x] = v;
              line[3 * x + 1] = colour ? static_cast<uint8_t>(v ^ 0x80) : v;
              line[3 * x + 2] = colour && random() % 4 == 0 ? static_cast<uint8_t>(v + 14) : v;
            }
          }
          const bool plain = roruz::HasColourRunPlain(line.data(), w, *table, need);
          ASSERT_EQ(roruz::HasColourRun(line.data(), w, *table, need), plain)
              << "width " << w << ", run " << need << ", trial " << trial;
          coloured += plain;
          ++lines;
        }
      }
    }
  }
  EXPECT_GT(coloured, lines / 5) << "lines of both answers";
  EXPECT_LT(coloured, lines - lines / 5);
}

TEST(LevelKernel, EqualsThePlainFormAtEdgeWidths) {
  std::mt19937 random(8);
  for (uint32_t w = 0; w <= 70; ++w) {
    std::vector<uint8_t> line(3 * size_t{w});
    for (uint8_t& b : line) b = static_cast<uint8_t>(random());
    std::vector<uint16_t> plain(size_t{w} + 1, 0xBEEF), kernel(size_t{w} + 1, 0xBEEF);
    roruz::RgbLevelsPlain(line.data(), plain.data(), w);
    roruz::RgbLevels(line.data(), kernel.data(), w);
    ASSERT_EQ(kernel, plain) << "width " << w;
  }
}

}  // namespace
