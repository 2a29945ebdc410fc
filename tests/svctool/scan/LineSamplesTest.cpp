// The raw-line kernels, against the device's packing: two 12-bit samples in three bytes, the 24
// bits little-endian, the first sample in the low 12 bits.

#include "svctool/scan/LineSamples.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using brisko::PackedBytes;

std::vector<uint8_t> Pack(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> packed(PackedBytes(samples.size()), 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t bit = i * 12;
    const uint32_t v = samples[i] & 0xFFF;
    packed[bit / 8] |= static_cast<uint8_t>(v << (bit % 8));
    if (bit / 8 + 1 < packed.size()) packed[bit / 8 + 1] |= static_cast<uint8_t>(v >> (8 - bit % 8));
  }
  return packed;
}

std::vector<uint16_t> Samples(size_t n) {
  std::vector<uint16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint16_t>((i * 811 + 7) & 0xFFF);
  return s;
}

TEST(LineSamples, ExpandMirrorsTheLine) {
  for (const size_t n : {1u, 2u, 5u, 10208u}) {
    const std::vector<uint16_t> samples = Samples(n);
    std::vector<uint16_t> out(n, 0xFFFF);
    brisko::Expand12To16Bit(out, Pack(samples));
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[n - 1 - i], samples[i]) << n << " samples, sample " << i;
  }
  EXPECT_EQ(PackedBytes(5), 8u);
  std::vector<uint16_t> out(5);
  const std::vector<uint8_t> shortLine(7);
  EXPECT_THROW(brisko::Expand12To16Bit(out, shortLine), std::invalid_argument);
}

TEST(LineSamples, UnpackFromCentreSpreadsTheSidesOutwards) {
  const std::vector<uint16_t> samples = {0x101, 0x202, 0x303, 0x404, 0x505, 0x606};
  std::vector<uint16_t> out(6);
  brisko::UnpackFromCentre(out, Pack(samples));
  // Front samples (first of each pair) leftwards from the middle, back ones rightwards.
  EXPECT_EQ(out, (std::vector<uint16_t>{0x505, 0x303, 0x101, 0x202, 0x404, 0x606}));
  std::vector<uint16_t> odd(5);
  EXPECT_THROW(brisko::UnpackFromCentre(odd, Pack(samples)), std::invalid_argument);
}

TEST(LineSamples, GainTableAndItsApplication) {
  std::vector<uint32_t> gains = {0, 3904, 1952, 4000, 0x2000000};
  brisko::MakeGainTable(gains, 0x01000F40);  // only the low 24 bits are the target
  EXPECT_EQ(gains, (std::vector<uint32_t>{0, 256, 512, 249, 0}));

  struct Case {
    uint32_t sample, gain, offset, expected;
  };
  const Case cases[] = {
      {100, 0x100, 110, 0},     // below the offset
      {110, 0x100, 110, 0},     // at it
      {0x1000, 0x100, 0, 4095}, // above 0xFFEFF before the shift
      {0xFFF, 0x100, 0, 0xFFF},
      {1000, 0x180, 100, 1350},
      {0xFFFFFFFF, 0xFFFFFFFF, 0, 4095},  // no wrap-around
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> line = {c.sample};
    const std::vector<uint32_t> g = {c.gain}, o = {c.offset};
    brisko::ApplyGainOffset(line, g, o);
    EXPECT_EQ(line[0], c.expected) << c.sample << " gain " << c.gain << " offset " << c.offset;
  }
  std::vector<uint32_t> line(3);
  const std::vector<uint32_t> two(2);
  EXPECT_THROW(brisko::ApplyGainOffset(line, two, two), std::invalid_argument);
}

}  // namespace
