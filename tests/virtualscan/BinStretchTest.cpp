// The word-wise 1-bit stretch against the plain StretchBinData: the same bytes for every ratio,
// width and source offset, nothing written past the destination line, nothing read past the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "virtualscan/image/BinStretch.h"
#include "virtualscan/image/StretchKernels.h"

namespace {

using StretchBytes = std::vector<uint8_t>;

size_t LineBytes(uint32_t width) { return (size_t{width} + 7) / 8; }

struct Ratio {
  uint32_t src, dst;
};

// Lines at every source offset within a byte-aligned buffer, random and with long runs of one
// colour, each through both forms; the destination is given in a larger buffer of garbage whose
// tail must stay.
void ExpectSameAsPlain(const Ratio& r, std::mt19937& random) {
  SCOPED_TRACE(testing::Message() << r.src << " to " << r.dst);
  std::vector<int32_t> map(r.src);
  MakeStretchMap(r.src, map.data(), r.dst);
  uint32_t longestRun = 0;
  for (uint32_t j = 0, start = 0; j < r.src; ++j) {
    if (map[j] != 0) longestRun = std::max(longestRun, j + 1 - std::exchange(start, j + 1));
  }
  BinStretchPlan plan;
  // Runs over 64 pixels are refused: the converter keeps the plain form for them.
  ASSERT_EQ(plan.Build(map.data(), r.src, r.dst), longestRun <= 64);
  if (!plan.Ready()) return;
  const size_t srcBytes = LineBytes(r.src), dstBytes = LineBytes(r.dst);
  for (uint32_t offset = 0; offset < 8; ++offset) {
    for (int kind = 0; kind < 3; ++kind) {
      // The source ends exactly at its line: a read past it is caught by the sanitizer build.
      std::vector<uint8_t> buffer(offset + srcBytes);
      uint8_t* src = buffer.data() + offset;
      for (size_t i = 0; i < srcBytes; ++i) {
        const uint8_t noise = static_cast<uint8_t>(random());
        src[i] = kind == 0 ? noise : kind == 1 ? (random() % 8 ? 0xFF : noise) : (random() % 8 ? 0x00 : noise);
      }
      StretchBytes plain(dstBytes + 9, 0xA5), fast(dstBytes + 9, 0x5A);
      StretchBinData(plain.data(), r.dst, src, r.src, map.data());
      plan.Stretch(fast.data(), src);
      ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + dstBytes, fast.begin())) << "offset " << offset;
      ASSERT_EQ(StretchBytes(fast.begin() + dstBytes, fast.end()), StretchBytes(9, 0x5A)) << "offset " << offset;
    }
  }
}

TEST(BinStretch, SameBytesAsThePlainKernel) {
  const Ratio ratios[] = {
      // The scanner's resolutions on A4 widths, and the two-thirds ratio both ways.
      {.src = 5100, .dst = 2550}, {.src = 5100, .dst = 1700}, {.src = 5100, .dst = 3400}, {.src = 2550, .dst = 5100},
      {.src = 4960, .dst = 3306}, {.src = 300, .dst = 200}, {.src = 200, .dst = 300}, {.src = 3, .dst = 2},
      // Equal widths, whole repeats (byte steps up to 8, then the general spread), odd widths.
      {.src = 64, .dst = 64}, {.src = 77, .dst = 77}, {.src = 13, .dst = 26}, {.src = 61, .dst = 488},
      {.src = 100, .dst = 900}, {.src = 9, .dst = 1000}, {.src = 1, .dst = 1}, {.src = 1, .dst = 200},
      // Widths off 8 and 64, runs up to the plan's reach of 64.
      {.src = 65, .dst = 63}, {.src = 127, .dst = 129}, {.src = 1000, .dst = 999}, {.src = 1001, .dst = 17},
      {.src = 4097, .dst = 64}, {.src = 640, .dst = 10}, {.src = 129, .dst = 2}, {.src = 191, .dst = 3},
      {.src = 7, .dst = 1}, {.src = 64, .dst = 1}, {.src = 2, .dst = 1},
  };
  std::mt19937 random(44);
  for (const Ratio& r : ratios) ExpectSameAsPlain(r, random);
}

TEST(BinStretch, SameBytesForPairsOfSmallWidths) {
  std::mt19937 random(7);
  for (uint32_t src = 1; src <= 140; src += 3) {
    for (uint32_t dst = 1; dst <= 140; ++dst) {
      ExpectSameAsPlain({.src = src, .dst = dst}, random);
    }
  }
}

TEST(BinStretch, MapsOutOfReachAreRefused) {
  const struct {
    const char* what;
    std::vector<int32_t> map;
    uint32_t dst;
  } cases[] = {
      {.what = "a run of 65 pixels", .map = std::vector<int32_t>(65, 0), .dst = 1},
      {.what = "a negative entry", .map = {1, -1, 1}, .dst = 3},
      {.what = "more pixels than the destination", .map = {2, 2}, .dst = 3},
  };
  for (auto c : cases) {
    if (c.map.size() == 65) c.map.back() = 1;
    BinStretchPlan plan;
    EXPECT_FALSE(plan.Build(c.map.data(), static_cast<uint32_t>(c.map.size()), c.dst)) << c.what;
    EXPECT_FALSE(plan.Ready()) << c.what;
  }
  std::vector<int32_t> map(6500);
  MakeStretchMap(6500, map.data(), 100);
  BinStretchPlan plan;
  EXPECT_FALSE(plan.Build(map.data(), 6500, 100));
}

}  // namespace
