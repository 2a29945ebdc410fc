// The sensor's line layouts: mirrored lines, two sides interleaved sample by sample, packed
// 12-bit samples.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "virtualscan/image/SensorLine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// Mirrors in place; the count is in samples, not bytes. The odd length has a middle sample that
// stays put, the even one has none.
TEST(SensorLine, MirrorsAOneSidedLine) {
  Bytes line = {0x01, 0x02, 0x03};
  MirrorLine8(line.data(), 3);
  EXPECT_EQ(line, (Bytes{0x03, 0x02, 0x01}));
  Words wide = {1, 2, 3, 4};
  MirrorLine16(wide.data(), 4);
  EXPECT_EQ(wide, (Words{4, 3, 2, 1}));
}

// The last argument counts the samples of both sides together: 6 gives 3 for each.
TEST(SensorLine, SeparatesTwoSidesWithTheFrontMirrored) {
  const Bytes line = {0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2};
  Bytes front(3), back(3);
  SeparateLine8(front.data(), back.data(), line.data(), 6);
  EXPECT_EQ(front, (Bytes{0xA2, 0xA1, 0xA0}));
  EXPECT_EQ(back, (Bytes{0xB0, 0xB1, 0xB2}));
}

TEST(SensorLine, Unpacks12BitGroups) {
  const Bytes packed = {0x21, 0x43, 0x65};
  Words samples(2);
  Unpack12Line(samples.data(), packed.data(), 2);
  // The middle byte is shared: its low nibble 3 tops 0x21 to make 0x321, its high nibble 4 is the
  // bottom of 0x654.
  EXPECT_EQ(samples, (Words{0x321, 0x654}));
  Unpack12MirrorLine(samples.data(), packed.data(), 2);
  EXPECT_EQ(samples, (Words{0x654, 0x321}));
  // An odd count ends with a group that carries its first sample only.
  const Bytes odd = {0x21, 0x43, 0x65, 0xFF, 0x0E};
  Words three(3);
  Unpack12Line(three.data(), odd.data(), 3);
  EXPECT_EQ(three, (Words{0x321, 0x654, 0xEFF}));
  // Two samples take three bytes, and a lone last one takes two: 3 + 2 = 5.
  EXPECT_EQ(Packed12Bytes(3), 5u);
  EXPECT_EQ(Packed12Bytes(4), 6u);
}

TEST(SensorLine, PackingIsTheInverseOfUnpackingForEveryLength) {
  std::mt19937 random(7);
  for (uint32_t n = 0; n <= 33; ++n) {
    Words samples(n);
    for (uint16_t& s : samples) s = static_cast<uint16_t>(random() & 0xFFF);
    // The extra byte is a guard: it must still be 0xEE after packing, or Pack12Line wrote past
    // Packed12Bytes(n).
    Bytes packed(Packed12Bytes(n) + 1, 0xEE);
    Pack12Line(packed.data(), samples.data(), n);
    EXPECT_EQ(packed.back(), 0xEE) << n;
    Words back(n);
    Unpack12Line(back.data(), packed.data(), n);
    EXPECT_EQ(back, samples) << n;
  }
  // The round trip would pass with any layout that both functions share, so a fixed pair pins the
  // actual bytes.
  const Words pair = {0x321, 0x654};
  Bytes group(3);
  Pack12Line(group.data(), pair.data(), 2);
  EXPECT_EQ(group, (Bytes{0x21, 0x43, 0x65}));
}

TEST(SensorLine, Separates12BitTwoSidedLines) {
  // Front samples 0x100 + i, back 0x200 + i, interleaved and packed.
  const uint32_t half = 5;
  Words interleaved;
  for (uint32_t i = 0; i < half; ++i) interleaved.insert(interleaved.end(), {uint16_t(0x100 + i), uint16_t(0x200 + i)});
  Bytes packed(Packed12Bytes(2 * half));
  Pack12Line(packed.data(), interleaved.data(), 2 * half);
  Words front(half), back(half);
  Separate12Line(front.data(), back.data(), packed.data(), 2 * half);
  EXPECT_EQ(front, (Words{0x104, 0x103, 0x102, 0x101, 0x100}));
  EXPECT_EQ(back, (Words{0x200, 0x201, 0x202, 0x203, 0x204}));
  Words front16(half), back16(half);
  // The same samples unpacked to 16 bits must separate alike, front mirrored and back in order.
  SeparateLine16(front16.data(), back16.data(), interleaved.data(), 2 * half);
  EXPECT_EQ(front16, front);
  EXPECT_EQ(back16, back);
}

}  // namespace
