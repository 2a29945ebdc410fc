/*
 * Checks the line routines on short byte buffers, those that work on whole bytes and those that
 * work on single bits. Random lines go through a routine and through a slow reference form, and
 * the two results must agree. Fixed cases with results worked out by hand cover the fill of
 * shifts, comparison by bit count, pixel order, strided writes and the backward search for a
 * character.
 */
#include "driver/OxaClassLib/LineRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace OxaClassLib;
using Bytes = std::vector<uint8_t>;

namespace {

// The output of mt19937 for a given seed is fixed by the standard, so a failing length gets the
// same bytes on each run.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Reference forms, one bit or byte at a time.
bool GetBit(const Bytes& line, size_t i) { return (line[i / 8] >> (7 - i % 8)) & 1; }
void PutBit(Bytes& line, size_t i, bool v) {
  // The mask mirrors the shift in GetBit: i = 10 gives 0x80 >> 2 = 0x20 in byte 1.
  const auto mask = static_cast<uint8_t>(0x80 >> (i % 8));
  line[i / 8] = static_cast<uint8_t>(v ? line[i / 8] | mask : line[i / 8] & ~mask);
}
// A positive k moves bits toward the end of the line: output bit i comes from input bit i - k, and
// a source outside the line leaves the zero already there.
Bytes ReferenceShiftBits(const Bytes& in, ptrdiff_t k) {
  Bytes out(in.size(), 0);
  const auto bits = static_cast<ptrdiff_t>(in.size() * 8);
  for (ptrdiff_t i = 0; i < bits; ++i) {
    const ptrdiff_t from = i - k;
    if (from >= 0 && from < bits) PutBit(out, static_cast<size_t>(i), GetBit(in, static_cast<size_t>(from)));
  }
  return out;
}
Bytes ReferenceReverseBits(const Bytes& in) {
  Bytes out(in.size(), 0);
  const size_t bits = in.size() * 8;
  for (size_t i = 0; i < bits; ++i) PutBit(out, i, GetBit(in, bits - 1 - i));
  return out;
}

}  // namespace

TEST(LineRoutinesTest, BitReverseTable) {
  EXPECT_EQ(kBitReverse[0x01], 0x80);
  EXPECT_EQ(kBitReverse[0xC0], 0x03);
  EXPECT_EQ(kBitReverse[0x5A], 0x5A);
  // Reversing twice must give the value back, so each entry is checked against its partner.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(kBitReverse[kBitReverse[i]], i);
}

// Every length from 0 to 40 bytes crosses the word paths and their tails.
TEST(LineRoutinesTest, WholeWordPathsAgreeWithTheByteByByteForm) {
  for (size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const Bytes in = RandomBytes(n, static_cast<uint32_t>(n) + 1);

    Bytes inverted = in;
    InvertBytes(inverted.data(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(inverted[i], static_cast<uint8_t>(~in[i]));

    Bytes reversed = in;
    ReverseBytes(reversed.data(), n);
    EXPECT_EQ(reversed, Bytes(in.rbegin(), in.rend()));

    Bytes bitReversed = in;
    ReverseBits(bitReversed.data(), n);
    EXPECT_EQ(bitReversed, ReferenceReverseBits(in));

    // Both signs straddle the byte and the 64-bit borders; on short lines the larger shifts push
    // everything out, as with n = 1 and k = 9.
    for (const ptrdiff_t k : {1, 3, 7, 8, 9, 13, 63, 64, 65, -1, -3, -7, -8, -9, -13, -63, -64, -65}) {
      Bytes shifted = in;
      ShiftBits(shifted.data(), k, n);
      ASSERT_EQ(shifted, ReferenceShiftBits(in, k)) << "k=" << k;
    }
  }
}

TEST(LineRoutinesTest, ShiftsFillWithZeros) {
  struct Case {
    Bytes in;
    ptrdiff_t k;
    Bytes bytesOut;  // ShiftBytes by k
    Bytes bitsOut;   // ShiftBits by k
  };
  // In the first row bits 7 and 8 are set; k = -3 moves them to 4 and 5, which is 0x0C, while
  // three bytes of shift empty the two-byte line.
  const Case cases[] = {
      {{0x01, 0x80}, -3, {0x00, 0x00}, {0x0C, 0x00}},
      {{0x01, 0x80}, 3, {0x00, 0x00}, {0x00, 0x30}},
      {{0x12, 0x34, 0x56}, 1, {0x00, 0x12, 0x34}, {0x09, 0x1A, 0x2B}},
      {{0x12, 0x34, 0x56}, -1, {0x34, 0x56, 0x00}, {0x24, 0x68, 0xAC}},
      {{0xFF, 0xFF}, 0, {0xFF, 0xFF}, {0xFF, 0xFF}},
      {{0xFF, 0xFF}, 2, {0x00, 0x00}, {0x3F, 0xFF}},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.in;
    ShiftBytes(bytes.data(), c.k, bytes.size());
    EXPECT_EQ(bytes, c.bytesOut) << "ShiftBytes k=" << c.k;
    Bytes bits = c.in;
    ShiftBits(bits.data(), c.k, bits.size());
    EXPECT_EQ(bits, c.bitsOut) << "ShiftBits k=" << c.k;
  }
}

TEST(LineRoutinesTest, CompareBitsLooksOnlyAtTheBitsAsked) {
  const Bytes a = {0xAB, 0b1100'0000};
  const Bytes b = {0xAB, 0b1110'0000};  // differs in the 11th bit
  EXPECT_EQ(CompareBits(a.data(), b.data(), 10), 0);
  EXPECT_LT(CompareBits(a.data(), b.data(), 11), 0);
  EXPECT_GT(CompareBits(b.data(), a.data(), 16), 0);
  const Bytes c = {0x10, 0x00};
  const Bytes d = {0x20, 0x00};
  // The result is exactly -1, not the byte difference of -16.
  EXPECT_EQ(CompareBits(c.data(), d.data(), 16), -1);
  EXPECT_EQ(CompareBits(d.data(), c.data(), 9), 1);
  EXPECT_EQ(CompareBits(c.data(), d.data(), 0), 0);
}

TEST(LineRoutinesTest, PixelRoutines) {
  Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The length counts bytes, so the tenth byte stays where it is.
  ReverseTriplets(rgb.data(), 9);
  EXPECT_EQ(rgb, (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3, 10}));

  Bytes bgr(6);
  const Bytes src = {1, 2, 3, 4, 5, 6};
  RgbToBgr(bgr.data(), src.data(), 2);
  EXPECT_EQ(bgr, (Bytes{3, 2, 1, 6, 5, 4}));
  Bytes inPlace = src;
  RgbToBgr(inPlace.data(), inPlace.data(), 2);
  EXPECT_EQ(inPlace, bgr);

  Bytes column(12, 0);
  // Stride 4 and count 3 from offset 1 reach bytes 1, 5 and 9.
  FillStrided(column.data() + 1, 0x7E, 4, 3);
  EXPECT_EQ(column, (Bytes{0, 0x7E, 0, 0, 0, 0x7E, 0, 0, 0, 0x7E, 0, 0}));

  Bytes bits(6, 0x01);
  SetBitRun(bits.data(), 9, 2, 3);  // bit 9: byte 1, mask 0x40
  EXPECT_EQ(bits, (Bytes{0x01, 0x41, 0x01, 0x41, 0x01, 0x41}));

  uint32_t words[2] = {0, 0xFFFF0000u};
  InvertDwords(words, 2);
  EXPECT_EQ(words[0], 0xFFFFFFFFu);
  EXPECT_EQ(words[1], 0x0000FFFFu);
  // A null line or a zero length leaves memory alone.
  InvertBytesChecked(nullptr, 4);
  Bytes untouched = {1};
  InvertBytesChecked(untouched.data(), 0);
  EXPECT_EQ(untouched[0], 1);

  Bytes target = {9, 9};
  CopyIfBoth(target.data(), nullptr, 2);
  EXPECT_EQ(target, (Bytes{9, 9}));
  CopyIfBoth(target.data(), src.data(), 2);
  EXPECT_EQ(target, (Bytes{1, 2}));
}

TEST(LineRoutinesTest, FindLastCharNeverStopsInsideAMultibyteCharacter) {
  const char* path = "C:\\dir\\file.txt";
  EXPECT_EQ(FindLastChar(path, '\\'), path + 6);
  EXPECT_EQ(FindLastChar(path, '/'), nullptr);
  EXPECT_EQ(FindLastChar(nullptr, 'a'), nullptr);
  // "é" is C3 A9; a search for its second byte finds nothing inside it.
  const char* text = "a/\xC3\xA9/b";
  EXPECT_EQ(FindLastChar(text, '/'), text + 4);
  EXPECT_EQ(FindLastChar(text, static_cast<char>(0xA9)), nullptr);
  // E2 starts a three-byte character and only two bytes are there, so a scan that skips by the
  // lead byte alone would step over the terminating zero.
  const char* cut = "x/\xE2\x82";  // a character cut short by the end
  EXPECT_EQ(FindLastChar(cut, '/'), cut + 1);
}
