// Binarisation: 1 = white, at the slice level or by ordered dither around it.

#include <bit>

#include "tests/makerlibs/CorrectorFixture.h"

namespace {

using namespace roruztest;

bool Bit(const Image& bits, uint32_t y, uint32_t x) { return (bits.Row(y)[x / 8] >> (7 - x % 8)) & 1; }

// Every level 0..255 across one line; slice levels as the chain computes them from brightness
// (245 - b + ..., e.g. 40 for brightness 255, 132 for 128) and the ends of the range.
TEST_F(Correctors, SliceLevelsPutWhiteAtOrAbove) {
  Image ramp(256, 1, 8, 1);
  for (uint32_t x = 0; x < 256; ++x) ramp.Row(0)[x] = static_cast<uint8_t>(x);
  for (const uint32_t slice : {0u, 1u, 40u, 128u, 132u, 200u, 255u, 256u}) {
    SCOPED_TRACE(slice);
    const Image bits = Binalize(ramp, 1, false, slice);
    ASSERT_EQ(bits.info.Sync, 32u);
    for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(Bit(bits, 0, x), x >= slice) << x;
  }
}

TEST_F(Correctors, PaperIsOneInkIsZeroPadIsZero) {
  Image piece(10, 2, 8, 1);
  std::fill_n(piece.Row(0), 10, uint8_t{250});
  std::fill_n(piece.Row(1), 10, uint8_t{5});
  for (const bool halftone : {false, true}) {
    const Image bits = Binalize(piece, 2, halftone, 132);
    ASSERT_EQ(bits.info.Sync, 2u);
    EXPECT_EQ(bits.Row(0)[0], 0xFF);
    EXPECT_EQ(bits.Row(0)[1], 0xC0) << "two white pixels, six pad bits of 0";
    EXPECT_EQ(bits.Row(1)[0], 0x00);
    EXPECT_EQ(bits.Row(1)[1], 0x00);
  }
}

// A flat level v comes out white in (v - slice + 128) / 256 of its pixels, to a step of the matrix.
TEST_F(Correctors, HalftoneCoverageFollowsTheLevel) {
  for (const uint32_t slice : {100u, 132u, 160u}) {
    for (uint32_t v = 40; v < 250; v += 30) {
      Image flat(64, 64, 8, 1);
      std::fill(flat.bytes.begin(), flat.bytes.end(), static_cast<uint8_t>(v));
      const Image bits = Binalize(flat, 5, true, slice);
      size_t white = 0;
      for (uint8_t b : bits.bytes) white += std::popcount(b);
      const double expected = std::clamp((static_cast<double>(v) - slice + 128) / 256, 0.0, 1.0);
      EXPECT_NEAR(white / 4096.0, expected, 1.0 / 64 + 1e-9) << "level " << v << ", slice " << slice;
    }
  }
}

TEST_F(Correctors, BinalizeRefusesOtherFormats) {
  Image colour(8, 2, 8, 3), bits(8, 2, 1, 1), gray(8, 2, 8, 1), shortBits(8, 1, 1, 1);
  RorUzBinalizeRecord r{};
  r.Size = sizeof r;
  EXPECT_EQ(binalize(&bits.info, &colour.info, &r), kRorUzBadImage);
  EXPECT_EQ(binalize(&shortBits.info, &gray.info, &r), kRorUzBadImage);
  EXPECT_EQ(binalize(&gray.info, &gray.info, &r), kRorUzBadImage);
  r.Halftone = 2;
  EXPECT_EQ(binalize(&bits.info, &gray.info, &r), kRorUzBadRecord);
  EXPECT_EQ(r.Handle, 0u);
  EXPECT_EQ(createBinalize(&r), kRorUzOk);
  EXPECT_NE(r.Handle, 0u);
  EXPECT_EQ(releaseBinalize(&r), kRorUzOk);
}

}  // namespace
