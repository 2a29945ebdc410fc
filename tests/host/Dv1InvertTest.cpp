/*
 * Checks Dv1InvertBytes, which writes the complement of a counted run of bytes, against a plain
 * loop over the same input. Pattern makes the input and Inverted the expected result, so the tests
 * compare whole buffers. They cover lengths around eight bytes and at the limit, overlapping
 * ranges, and arguments that must be refused.
 */
#include <vector>

#include "tests/host/RuntimeTest.h"

namespace {

using InvertTest = RuntimeTest;

// 37 is odd, so the values repeat only after 256 bytes (11, 48, 85, ...) and a byte taken from the
// wrong place nearby shows.
std::vector<unsigned char> Pattern(size_t n) {
  std::vector<unsigned char> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  return bytes;
}

std::vector<unsigned char> Inverted(std::vector<unsigned char> bytes) {
  for (auto& b : bytes) b = static_cast<unsigned char>(~b);
  return bytes;
}

TEST_F(InvertTest, InvertsEveryLengthUpToTheLimit) {
  for (const int32_t n : {0, 1, 7, 8, 9, 15, 4096, DV1_INVERT_MAX}) {
    // The extra byte keeps a write past the count inside the vector, where the comparison finds
    // it.
    const auto source = Pattern(static_cast<size_t>(n) + 1);
    std::vector<unsigned char> destination(source.size(), 0x5A);
    ASSERT_EQ(Dv1InvertBytes(destination.data(), source.data(), n), 0) << n;
    auto expected = Inverted(source);
    expected.back() = 0x5A;  // nothing beyond count
    EXPECT_EQ(destination, expected) << n;
  }
}

TEST_F(InvertTest, InPlaceAndOverlapping) {
  auto buffer = Pattern(100);
  ASSERT_EQ(Dv1InvertBytes(buffer.data(), buffer.data(), 100), 0);
  EXPECT_EQ(buffer, Inverted(Pattern(100)));

  // With shift 3 a forward byte loop would overwrite source bytes it has not read yet, and with -3
  // a backward loop would. Starting at 10 keeps both destinations, 13..112 and 7..106, inside the
  // 120 bytes.
  for (const int shift : {3, -3}) {
    auto bytes = Pattern(120);
    const auto original = bytes;
    unsigned char* source = bytes.data() + 10;
    unsigned char* destination = source + shift;
    ASSERT_EQ(Dv1InvertBytes(destination, source, 100), 0);
    const std::vector<unsigned char> expected = Inverted({original.begin() + 10, original.begin() + 110});
    EXPECT_EQ(std::vector<unsigned char>(destination, destination + 100), expected) << shift;
  }
}

TEST_F(InvertTest, RefusesMoreThanTheLimitAndBadArguments) {
  std::vector<unsigned char> source(DV1_INVERT_MAX + 1, 0x0F);
  std::vector<unsigned char> destination(source.size(), 0x33);
  EXPECT_EQ(Dv1InvertBytes(destination.data(), source.data(), DV1_INVERT_MAX + 1), DV1_ERR_BAD_ARGUMENT);
  // The size must be refused before the first write, not after part of the work.
  EXPECT_EQ(destination, std::vector<unsigned char>(source.size(), 0x33));
  EXPECT_EQ(Dv1InvertBytes(destination.data(), source.data(), -1), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1InvertBytes(nullptr, source.data(), 4), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1InvertBytes(destination.data(), nullptr, 4), DV1_ERR_BAD_ARGUMENT);
}

}  // namespace
