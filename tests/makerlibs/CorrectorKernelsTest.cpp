// The correctors' vector kernels give their plain forms' bytes at every width around their vector
// lengths (edge emphasis gray and colour, at the strengths where rounding and clamping bite; the
// 3 x 3 median and average, gray and colour side by side; the clip's copy of 1-bit pixels at
// every pair of bit offsets).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "makerlibs/pagegeometry/Raster.h"
#include "makerlibs/roruz/BandKernel.h"
#include "makerlibs/roruz/ColorGapKernel.h"
#include "makerlibs/roruz/KernelForms.h"
#include "makerlibs/roruz/SharpenKernel.h"

namespace {

// The edge emphasis and colour gap kernels in each form the processor has (a wider form leaves the
// line's end to the narrower ones).
class CorrectorForms : public ::testing::TestWithParam<roruz::KernelForms> {
 protected:
  void SetUp() override {
    const roruz::KernelForms forms = GetParam();
    if ((forms == roruz::KernelForms::Avx2 && !roruz::ProcessorHasAvx2()) ||
        (forms == roruz::KernelForms::Avx512 && !roruz::ProcessorHasAvx512())) {
      GTEST_SKIP() << "this processor has no such kernels";
    }
    roruz::KernelFormLimit().store(forms);
  }
  void TearDown() override { roruz::KernelFormLimit().store(roruz::KernelForms::Avx512); }
};

INSTANTIATE_TEST_SUITE_P(Forms, CorrectorForms,
                         ::testing::Values(roruz::KernelForms::Plain, roruz::KernelForms::Avx2,
                                           roruz::KernelForms::Avx512),
                         [](const ::testing::TestParamInfo<roruz::KernelForms>& info) {
                           switch (info.param) {
                             case roruz::KernelForms::Plain: return "Plain";
                             case roruz::KernelForms::Avx2: return "Avx2";
                             case roruz::KernelForms::Avx512: return "Avx512";
                           }
                           return "Unknown";
                         });

TEST_P(CorrectorForms, SharpenEqualsThePlainFormAtEdgeWidths) {
  std::mt19937 random(49);
  for (const uint32_t spp : {1u, 3u}) {
    // Up to 140 samples a line: the widest kernel's 64, the next one's 32 and 16, and the plain rest.
    for (uint32_t width = 1; width <= (spp == 1 ? 140u : 70u); ++width) {
      for (const int32_t strength : {0, 1, 3, 100, 255}) {
        const uint32_t n = width * spp;
        // Extremes often: the clamp at both ends and details of both signs.
        std::vector<uint8_t> lines(3 * n);
        for (uint8_t& b : lines) {
          const uint32_t r = random() % 8;
          b = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(random());
        }
        const uint8_t* rows[3] = {lines.data(), lines.data() + n, lines.data() + 2 * n};
        std::vector<uint8_t> plain(n), kernel(n);
        roruz::SharpenLinePlain(rows, plain.data(), width, spp, strength);
        roruz::SharpenLine(rows, kernel.data(), width, spp, strength);
        ASSERT_EQ(kernel, plain) << "spp " << spp << ", width " << width << ", strength " << strength;
      }
    }
  }
}

TEST_P(CorrectorForms, ColorGapEqualsThePlainFormAtEdgeWidths) {
  std::mt19937 random(3);
  // Up to 600 bytes a line: the kernel's steps of 96 and the plain rest.
  for (uint32_t width = 0; width <= 200; ++width) {
    const uint32_t n = 3 * width;
    std::vector<uint8_t> lines(3 * n);
    for (uint8_t& b : lines) {
      const uint32_t r = random() % 8;
      b = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(random());
    }
    const uint8_t* rows[3] = {lines.data(), lines.data() + n, lines.data() + 2 * n};
    std::vector<uint8_t> plain(n + 1, 0x5A), kernel(n + 1, 0x5A);
    roruz::CorrectColorGapLinePlain(rows, plain.data(), width);
    roruz::CorrectColorGapLine(rows, kernel.data(), width);
    ASSERT_EQ(kernel, plain) << "width " << width;
  }
}

// Every pair of a sample and its neighbour, red against the line below and blue against the one
// above, where the kernels' division by three could round otherwise.
TEST_P(CorrectorForms, ColorGapEqualsThePlainFormForEveryPairOfLevels) {
  const uint32_t width = 256 * 256, n = 3 * width;
  std::vector<uint8_t> lines(3 * n);
  for (uint32_t p = 0; p < width; ++p) {
    const auto s = static_cast<uint8_t>(p % 256), o = static_cast<uint8_t>(p / 256);
    lines[n + 3 * p] = s;           // red
    lines[2 * n + 3 * p] = o;       // below it
    lines[n + 3 * p + 2] = o;       // blue
    lines[3 * p + 2] = s;           // above it
    lines[n + 3 * p + 1] = s ^ o;   // green
  }
  const uint8_t* rows[3] = {lines.data(), lines.data() + n, lines.data() + 2 * n};
  std::vector<uint8_t> plain(n), kernel(n);
  roruz::CorrectColorGapLinePlain(rows, plain.data(), width);
  roruz::CorrectColorGapLine(rows, kernel.data(), width);
  ASSERT_EQ(kernel, plain);
}

// The streaming path keeps the line below while it corrects and may write over that line.
TEST_P(CorrectorForms, ColorGapKeepingTheLineBelowInPlaceEqualsThePlainForm) {
  std::mt19937 random(7);
  for (uint32_t width = 0; width <= 200; ++width) {
    const uint32_t n = 3 * width;
    // One byte past the line below shows a write past the line.
    std::vector<uint8_t> lines(3 * n + 1, 0x5A);
    for (uint32_t i = 0; i < 3 * n; ++i) {
      const uint32_t r = random() % 8;
      lines[i] = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(random());
    }
    const uint8_t* rows[3] = {lines.data(), lines.data() + n, lines.data() + 2 * n};
    std::vector<uint8_t> plain(n + 1, 0x5A);
    roruz::CorrectColorGapLinePlain(rows, plain.data(), width);
    const std::vector<uint8_t> below(lines.begin() + 2 * n, lines.begin() + 3 * n);
    std::vector<uint8_t> keep(n + 1, 0xA5);
    roruz::CorrectColorGapLine(rows, lines.data() + 2 * n, width, keep.data());
    EXPECT_EQ(std::vector<uint8_t>(lines.begin() + 2 * n, lines.end()), plain) << "width " << width;
    EXPECT_EQ(keep.back(), 0xA5) << "width " << width;
    keep.pop_back();
    ASSERT_EQ(keep, below) << "width " << width;
  }
}

TEST(BandKernel, MedianAndAverageEqualThePlainFormsAtEdgeWidths) {
  using Line = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint32_t, uint32_t);
  const struct {
    const char* name;
    Line plain, kernel;
  } kinds[] = {{"median", roruz::MedianLinePlain, roruz::MedianLine},
               {"average", roruz::AverageLinePlain, roruz::AverageLine}};
  std::mt19937 random(33);
  for (const auto& kind : kinds) {
    for (const uint32_t spp : {1u, 3u}) {
      for (uint32_t count = 1; count <= 80; ++count) {
        for (int trial = 0; trial < 3; ++trial) {
          const uint32_t n = count * spp;
          // Extremes often (sums at both ends), runs of equal samples (ties in the median).
          std::vector<uint8_t> lines(3 * n);
          for (uint8_t& v : lines) {
            const uint32_t r = random() % 8;
            v = r == 0 ? 0 : r == 1 ? 255 : r == 2 ? 128 : static_cast<uint8_t>(random());
          }
          if (trial == 2) std::fill(lines.begin(), lines.end(), 255);
          std::vector<uint8_t> plain(n + 1, 0x5A), kernel(n + 1, 0x5A);
          kind.plain(lines.data(), lines.data() + n, lines.data() + 2 * n, plain.data(), count, spp);
          kind.kernel(lines.data(), lines.data() + n, lines.data() + 2 * n, kernel.data(), count, spp);
          ASSERT_EQ(kernel, plain) << kind.name << ", spp " << spp << ", width " << count << ", trial " << trial;
        }
      }
    }
  }
}

TEST(ClipKernel, BitCopyEqualsThePlainFormAtEveryOffset) {
  std::mt19937 random(34);
  for (int64_t fromX = 0; fromX < 16; ++fromX) {
    for (int64_t toX = 0; toX < 16; ++toX) {
      for (int64_t count = 1; count <= 90; count += 1 + count / 10) {
        // Both buffers exactly as long as the pixels need, so that a read or write past them shows
        // under the sanitizers.
        std::vector<uint8_t> from(static_cast<size_t>((fromX + count + 7) / 8));
        for (uint8_t& b : from) b = static_cast<uint8_t>(random());
        std::vector<uint8_t> plain(static_cast<size_t>((toX + count + 7) / 8));
        for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
        std::vector<uint8_t> kernel = plain;
        pagegeometry::CopyBitsPlain(from.data(), fromX, plain.data(), toX, count);
        pagegeometry::CopyBits(from.data(), fromX, kernel.data(), toX, count);
        ASSERT_EQ(kernel, plain) << "from " << fromX << ", to " << toX << ", count " << count;
      }
    }
  }
}

}  // namespace
