/*
 * Checks how a rational is packed into a 32-bit word and read back: the numerator sits in the low
 * half and the denominator in the high half.
 */
#include "framework/values/PackRational16.h"
#include "tests/framework/ValuesRatParts.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(RatPack, HalvesBothWhileEitherExceeds16BitsAndPutsTheDenominatorHigh) {
  struct {
    long num;
    long den;
    uint32_t word;
  } const cases[] = {
      {510, 254, 0x00FE01FE},  // a 51 mm edge
      {131072, 3, 0x00008000},  // halved twice: 32768 over 0
      {65536, 1, 0x00008000},
      {65535, 65535, 0xFFFFFFFF},
      {1, 65536, 0x80000000},
      {17, 2, 0x00020011},
      {1L << 40, 1L << 40, 0x80008000},
      {-1, 2, 0x0002FFFF},  // a negative part is not halved, only cut to 16 bits
  };
  // 65535 still fits and stays as it is, while 2^40 is halved 25 times to 32768, which gives
  // 0x8000 in both halves.
  for (const auto& c : cases) {
    EXPECT_EQ(PackRational16(c.num, c.den), c.word) << c.num << "/" << c.den;
  }
}

TEST(RatPack, UnpacksLowOverHighNormalised) {
  struct {
    uint32_t word;
    RatParts value;
  } const cases[] = {
      {0x00FE01FE, {255, 127}},
      {0x00008000, {32768, 1}},  // zero denominator taken as 1
      {0xFFFFFFFF, {1, 1}},      // both halves unsigned
      {0x80000001, {1, 32768}},
      {0x00000000, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // 0x00FE01FE reads as 510 over 254 and is then reduced by 2 to 255/127.
    ExpectParts(UnpackRational16(c.word), c.value);
  }
}

TEST(RatPack, PageEdgesRoundTrip) {
  // Both parts of these edges fit 16 bits once reduced, for example 2100/254 as 1050/127, so
  // packing loses nothing.
  for (const SDKRatC& edge : {SDKRatC(17, 2), SDKRatC(11), SDKRatC(2100, 254), SDKRatC(2970, 254)}) {
    const SDKRatC back = UnpackRational16(PackRational16(edge.m_Num, edge.m_Den));
    EXPECT_EQ(back, edge);
  }
}

}  // namespace
