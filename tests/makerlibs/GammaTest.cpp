// Tone curves and their application to gray and colour images.

#include <array>
#include <numeric>

#include "tests/makerlibs/CorrectorFixture.h"

namespace {

using namespace roruztest;

using Table = std::array<uint8_t, 256>;

class Gamma : public Correctors {
 protected:
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns a table. A failed call is recorded and the test goes on with whatever
  // the table holds.
  Table Curve(uint32_t kind, int32_t brightness, uint32_t contrast) {
    Table t{};
    EXPECT_EQ(getGammaData(t.data(), 256, kind == kGammaColor ? 24 : 8, kind, brightness, contrast), kRorUzOk);
    return t;
  }
};

TEST_F(Gamma, CurvesRiseAndFollowBrightnessAndContrast) {
  for (const uint32_t kind : {kGammaColor, kGammaGray, kGammaHalftone, kGammaBinary}) {
    SCOPED_TRACE(kind);
    const Table t = Curve(kind, 0, 4);
    // Equal neighbours count as sorted, so a curve held flat at either end passes; the check after
    // it rules out a table that is flat throughout.
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    EXPECT_GT(t[255], t[0]);
  }
  // Middle contrast and brightness: the gray curve is x^(1/1.2) x 290 + 8.
  const Table gray = Curve(kGammaGray, 0, 4);
  EXPECT_EQ(gray[0], 8);
  // (128 / 255)^(1/1.2) is about 0.563; times 290 plus 8 gives 171.3. At 255 the sum is 298, which
  // is held to 255.
  EXPECT_EQ(gray[128], 171);
  EXPECT_EQ(gray[255], 255);
  EXPECT_GT(Curve(kGammaGray, 60, 4)[100], Curve(kGammaGray, 0, 4)[100] + 50);
  EXPECT_LT(Curve(kGammaGray, -60, 4)[100], Curve(kGammaGray, 0, 4)[100] - 50);
  const Table soft = Curve(kGammaGray, 0, 1), hard = Curve(kGammaGray, 0, 7);
  // Contrast is measured as the rise between two inputs, so a shift of the whole curve does not
  // count.
  EXPECT_GT(hard[150] - hard[60], soft[150] - soft[60]);
}

TEST_F(Gamma, CurveArgumentsOutsideTheirRanges) {
  Table t{};
  EXPECT_EQ(getGammaData(nullptr, 256, 8, kGammaGray, 0, 4), kRorUzBadRecord);
  EXPECT_EQ(getGammaData(t.data(), 1, 8, kGammaGray, 0, 4), kRorUzBadRecord);
  EXPECT_EQ(getGammaData(t.data(), 256, 1, kGammaGray, 0, 4), kRorUzBadRecord);
  EXPECT_EQ(getGammaData(t.data(), 256, 8, 77, 0, 4), kRorUzBadRecord);
  // Held to their ranges: brightness -128..127 and contrast 1..7.
  EXPECT_EQ(getGammaData(t.data(), 256, 8, kGammaGray, 1000, 99), kRorUzOk);
  // 1000 must give the table of 127 and 99 that of 7, entry for entry.
  EXPECT_EQ(t, Curve(kGammaGray, 127, 7));
}

TEST_F(Gamma, TablesMapEachChannel) {
  Table red, green, blue;
  for (int i = 0; i < 256; ++i) {
    // Three curves that differ plainly, so channels taken in the wrong order show up.
    red[i] = static_cast<uint8_t>(255 - i);
    green[i] = static_cast<uint8_t>(i / 2);
    blue[i] = 9;
  }
  RorUzGammaRecord r{.Size = sizeof(RorUzGammaRecord), .Red = red.data(), .Green = green.data(), .Blue = blue.data()};

  Image gray(256, 3, 8, 1);
  for (uint32_t y = 0; y < 3; ++y) std::iota(gray.Row(y), gray.Row(y) + 256, 0);
  // Source and destination are the same image, so the tables are applied in place. A one-channel
  // image goes through the red table.
  ASSERT_EQ(gammaFuncEx(&gray.info, &gray.info, &r), kRorUzOk);
  for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(gray.Row(2)[x], 255 - x);

  Image colour(256, 2, 8, 3);
  for (uint32_t x = 0; x < 256; ++x) colour.Row(1)[3 * x] = colour.Row(1)[3 * x + 1] = colour.Row(1)[3 * x + 2] = static_cast<uint8_t>(x);
  ASSERT_EQ(gammaFuncEx(&colour.info, &colour.info, &r), kRorUzOk);
  for (uint32_t x = 0; x < 256; ++x) {
    ASSERT_EQ(colour.Row(1)[3 * x], red[x]);
    ASSERT_EQ(colour.Row(1)[3 * x + 1], green[x]);
    ASSERT_EQ(colour.Row(1)[3 * x + 2], 9);
  }

  Image planes(4, 1, 8, 3);
  planes.info.Order = kRorUzLineOrder;
  // Each channel's line is 4 bytes, so the 12 bytes are four reds, four greens, then four blues:
  // 100 becomes 155, 50 and 9.
  planes.info.Sync = 4;
  planes.bytes.assign(12, 100);
  planes.Refresh();
  ASSERT_EQ(gammaFuncEx(&planes.info, &planes.info, &r), kRorUzOk);
  EXPECT_EQ(planes.bytes, (std::vector<uint8_t>{155, 155, 155, 155, 50, 50, 50, 50, 9, 9, 9, 9}));

  r.Blue = nullptr;
  EXPECT_EQ(gammaFuncEx(&colour.info, &colour.info, &r), kRorUzBadRecord);
  Image wide(256, 3, 16, 1);
  // The record still has no blue table here, yet the answer expected is the one about the 16-bit
  // image.
  EXPECT_EQ(gammaFuncEx(&wide.info, &wide.info, &r), kRorUzBadImage);
}

}  // namespace
