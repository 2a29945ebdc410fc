// The page's last geometry: scaling by run tables, mirror, packing to the application's width and
// bottom-up delivery, through the driver's stages as the page pass calls them.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "driver/pipeline/PipelineStages.h"
#include "driver/pipeline/SpreadRuns.h"
#include "tests/driver/ClassLibTestSupport.h"
#include "tests/driver/PipelineTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using pipelinetest::Bytes;
using pipelinetest::MakeImage;
using pipelinetest::PipelineFixture;

// Spreads n units over a slots. The slots start at -1, so one that SpreadRuns left unwritten fails
// the comparisons of both tests below.
std::vector<int32_t> Runs(int32_t n, int32_t a) {
  std::vector<int32_t> slots(static_cast<size_t>(a), -1);
  SpreadRuns(n, a, slots.data());
  return slots;
}

TEST(SpreadRunsTest, SpreadsUnitsInTheMakersPattern) {
  struct Case {
    int32_t n, a;
    std::vector<int32_t> slots;
  };
  // The exact order is fixed, not just the sum: 10 over 3 must give 2, 4, 4, where an even split
  // would give 3, 3, 4 in some order.
  const Case cases[] = {
      {10, 3, {2, 4, 4}}, {7, 5, {2, 1, 2, 1, 1}}, {5, 5, {1, 1, 1, 1, 1}}, {2, 1, {2}}, {4, 2, {2, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(Runs(c.n, c.a), c.slots) << c.n << " over " << c.a;
}

TEST(SpreadRunsTest, EverySlotTakesAUnitAndTheSlotsAddUpToTheUnits) {
  // Slot counts 1 to 64 are all tried; from there steps of 37 (101, 138 and so on) keep the number
  // of pairs down.
  for (int32_t a = 1; a <= 2000; a += (a < 64 ? 1 : 37)) {
    // The units start at the slot count, since fewer units than slots could not give every slot
    // one.
    for (int32_t n = a; n <= 2000; ++n) {
      const std::vector<int32_t> slots = Runs(n, a);
      ASSERT_EQ(std::accumulate(slots.begin(), slots.end(), int64_t{0}), n) << n << " over " << a;
      // A slot of 0 would drop a source pixel where an axis grows, and would be a division by zero
      // where it is averaged.
      ASSERT_EQ(*std::min_element(slots.begin(), slots.end()) > 0, true) << n << " over " << a;
    }
  }
}

class GeometryStagesTest : public ::testing::Test, public PipelineFixture {
 protected:
  std::vector<uint8_t> Ramp(int32_t w, int32_t h) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    // Pixel i of row r gets i * 7 + r * 13, cut to a byte. At width 100, pixel (1, 2) has i = 201:
    // 1407 + 26 = 1433, which leaves 153. Neighbours differ, so a shifted column or swapped line
    // shows.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + i / w * 13);
    return v;
  }
};

TEST_F(GeometryStagesTest, TwoHundredPerCentDoublesEveryPixelAndLine) {
  constexpr int32_t kW = 100, kH = 9;
  const std::vector<uint8_t> in = Ramp(kW, kH);
  tip.ImageWidthPercentage = {2, 1};
  tip.ImageLengthPercentage = {2, 1};
  auto out = driver.FltStretch(MakeImage(kW, kH, 8, 1, 0, in), &tip, kPageFlags, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Width(), 2 * kW);
  ASSERT_EQ(out->Height(), 2 * kH);
  EXPECT_EQ(out->XRes(), 600);
  for (int32_t y = 0; y < 2 * kH; ++y) {
    for (int32_t x = 0; x < 2 * kW; ++x) {
      // The output is addressed by its line pitch, which may exceed its width, while the input
      // vector has no padding. Output pixel (3, 5) must equal source pixel (1, 2).
      ASSERT_EQ(out->GetPtr()[y * out->LinePitch() + x], in[static_cast<size_t>(y / 2) * kW + x / 2]) << x << "," << y;
    }
  }
  // The stage also leaves the new size in the tip; FLTPacking takes its line width from
  // AddScaleWidth.
  EXPECT_EQ(tip.AddScaleWidth, 2 * kW);
  EXPECT_EQ(tip.AddScaleLength, 2 * kH);
}

TEST_F(GeometryStagesTest, HalfAveragesPairsWithRounding) {
  // 10 20 / 31 40 -> (10 + 20 + 1) / 2 = 15, (31 + 40 + 1) / 2 = 36, then (15 + 36 + 1) / 2 = 26 as the
  // lines are added first: sums 41, 60 -> (41 + 60 + 1) / 2 = 51 -> (51 + 1) / 2 = 26.
  tip.ImageWidthPercentage = {1, 2};
  tip.ImageLengthPercentage = {1, 2};
  auto out = driver.FltStretch(MakeImage(2, 2, 8, 1, 0, {10, 20, 31, 40}), &tip, kPageFlags, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Width(), 1);
  ASSERT_EQ(out->Height(), 1);
  // Rounding once over all four pixels would give (101 + 2) / 4 = 25, so 26 shows that each axis
  // rounds for itself.
  EXPECT_EQ(out->GetPtr()[0], 26);
}

// A page that grows across and shrinks down (and the reverse) is scaled on each axis alone: the
// growing axis repeats, the shrinking one averages.
TEST_F(GeometryStagesTest, GrowingOneAxisAndShrinkingTheOtherScalesEachAlone) {
  constexpr int32_t kW = 30, kH = 40;
  const std::vector<uint8_t> in = Ramp(kW, kH);
  struct Case {
    TipRational across, down;
  };
  // From 30 x 40 the three cases give 60 x 20, 15 x 80 and 90 x 10.
  for (const Case& c : {Case{{2, 1}, {1, 2}}, Case{{1, 2}, {2, 1}}, Case{{3, 1}, {1, 4}}}) {
    tip.ImageWidthPercentage = c.across;
    tip.ImageLengthPercentage = c.down;
    std::unique_ptr<CImageInfo> out;
    ASSERT_EQ(m470test::ThrownCode([&] { out = driver.FltStretch(MakeImage(kW, kH, 8, 1, 0, in), &tip, kPageFlags, nullptr); }), 0);
    ASSERT_TRUE(out);
    const int32_t w = kW * c.across.Numerator / c.across.Denominator, h = kH * c.down.Numerator / c.down.Denominator;
    ASSERT_EQ(out->Width(), w);
    ASSERT_EQ(out->Height(), h);
    // The reference: each axis by its own rule.
    std::vector<int32_t> xs(static_cast<size_t>(std::max(w, kW))), ys(static_cast<size_t>(std::max(h, kH)));
    const bool growX = w >= kW, growY = h >= kH;
    // The larger extent is always the units and the smaller the slots. When growing, a slot tells
    // how often a source pixel is repeated; when shrinking, how many source pixels one output
    // pixel averages.
    growX ? SpreadRuns(w, kW, xs.data()) : SpreadRuns(kW, w, xs.data());
    growY ? SpreadRuns(h, kH, ys.data()) : SpreadRuns(kH, h, ys.data());
    // Finds the source pixel that covers an output position, by adding runs until the sum passes
    // it. With runs 2, 2 and target 3 the sums are 2 and 4, so the result is 1. The loop ends
    // because the runs add up to the output size and the target is below it.
    auto sourceOf = [](const std::vector<int32_t>& runs, int32_t target) {
      int32_t t = 0;
      for (int32_t i = 0;; ++i) {
        t += runs[static_cast<size_t>(i)];
        if (t > target) return i;
      }
    };
    // Gives the first source pixel averaged into an output position, the sum of the runs before
    // it: with runs 2, 2, 2 and target 2 it is 4.
    auto firstOf = [](const std::vector<int32_t>& runs, int32_t target) {
      return std::accumulate(runs.begin(), runs.begin() + target, 0);
    };
    for (int32_t y = 0; y < h; ++y) {
      const int32_t y0 = growY ? sourceOf(ys, y) : firstOf(ys, y);
      const int32_t ny = growY ? 1 : ys[static_cast<size_t>(y)];
      for (int32_t x = 0; x < w; ++x) {
        const int32_t x0 = growX ? sourceOf(xs, x) : firstOf(xs, x);
        const int32_t nx = growX ? 1 : xs[static_cast<size_t>(x)];
        uint32_t sum = 0;
        for (int32_t j = 0; j < ny; ++j) {
          for (int32_t i = 0; i < nx; ++i) sum += in[static_cast<size_t>(y0 + j) * kW + x0 + i];
        }
        // Across is divided and rounded first, then down; one division by nx * ny could round
        // differently. On a growing axis the count is 1, which adds 0 and changes nothing: nx = 1,
        // ny = 2 and a sum of 41 give 41, then (41 + 1) / 2 = 21.
        const uint32_t across = (sum + static_cast<uint32_t>(nx) / 2) / static_cast<uint32_t>(nx);
        const uint32_t expected = (across + static_cast<uint32_t>(ny) / 2) / static_cast<uint32_t>(ny);
        ASSERT_EQ(out->GetPtr()[y * out->LinePitch() + x], expected) << x << "," << y;
      }
    }
  }
}

TEST_F(GeometryStagesTest, OnlyEightBitGrayIsScaled) {
  tip.ImageWidthPercentage = {1, 2};
  tip.ImageLengthPercentage = {1, 1};
  EXPECT_EQ(m470test::ThrownCode([&] { driver.FltStretch(MakeImage(16, 2, 1, 1, 0, std::vector<uint8_t>(4)), &tip, kPageFlags, nullptr); }),
            -4433);
  // A band is never scaled.
  auto band = driver.FltStretch(MakeImage(4, 2, 8, 1, 0, std::vector<uint8_t>(8)), &tip, kFirstPiece, nullptr);
  ASSERT_TRUE(band);
  // The width stays 4 although the tip still asks for half, because kFirstPiece alone marks the
  // image as a band.
  EXPECT_EQ(band->Width(), 4);
}

TEST_F(GeometryStagesTest, PackingOneBitLinesOf1700PixelsGives213Bytes) {
  constexpr int32_t kW = 1700, kH = 3;
  auto image = std::make_unique<CImageInfo>(kW, kH, 1, 1, 0);
  // 1700 bits need 213 bytes, and the image pads its lines to a multiple of 4, hence 216.
  EXPECT_EQ(image->Sync(), 216);
  // Each line gets its own value (0x11, 0x22, 0x33) in its 213 data bytes only, so padding carried
  // along or a line read from the wrong place shows.
  for (int32_t y = 0; y < kH; ++y) std::fill_n(image->GetPtr() + y * 216, 213, static_cast<uint8_t>(0x11 * (y + 1)));
  tip.AddScaleWidth = kW;
  image = driver.FLTPacking(std::move(image), &tip, kPageFlags, nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Sync(), 213);
  EXPECT_EQ(image->GetSize(), 213u * kH);
  for (int32_t y = 0; y < kH; ++y) EXPECT_EQ(image->GetPtr()[y * 213 + 212], 0x11 * (y + 1));
}

TEST_F(GeometryStagesTest, ABottomUpPageHasItsLastLineFirst) {
  const std::vector<uint8_t> in = Ramp(5, 4);
  tip.AddScaleWidth = 5;
  tip.BottomUp(1);
  auto out = driver.FLTPacking(MakeImage(5, 4, 8, 1, 0, in), &tip, kPageFlags, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Sync(), 5);
  for (int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(std::vector<uint8_t>(out->GetPtr() + y * 5, out->GetPtr() + y * 5 + 5),
              std::vector<uint8_t>(in.begin() + (3 - y) * 5, in.begin() + (4 - y) * 5));
  }
}

TEST_F(GeometryStagesTest, MirrorOnAFormatItCannotTurnIsSoftwareError) {
  tip.ScannerState |= SS_MIRROR;
  EXPECT_EQ(m470test::ThrownCode([&] { driver.FltMirror(MakeImage(4, 1, 16, 1, 0, std::vector<uint8_t>(8)), &tip, kPageFlags, nullptr); }),
            -4433);
}

// Mirror and packing work line by line: bands of any height give the page's bytes.
TEST_F(GeometryStagesTest, BandsGiveThePagesBytesForMirrorAndPacking) {
  struct Format {
    const char* what;
    int32_t width, bps, spp, order;
  };
  // A width of 1701 leaves 5 pixels in the last byte, so mirroring 1-bit lines has to move bits
  // across byte borders.
  const Format formats[] = {
      {"1-bit", 1701, 1, 1, 0}, {"gray", 1699, 8, 1, 0}, {"colour", 301, 8, 3, 0}, {"colour planes", 301, 8, 3, 1},
  };
  constexpr int32_t kH = 64;
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    tip.ScannerState |= SS_MIRROR;
    // Three pixels less than the image's width, so packing must cut real pixels and not just
    // padding.
    tip.AddScaleWidth = f.width - 3;
    auto source = std::make_unique<CImageInfo>(f.width, kH, f.bps, f.spp, f.order);
    // i * 131 alone repeats every 256 bytes; the added i >> 9 shifts the pattern every 512 bytes,
    // so that lines taken from the wrong place do not match by chance.
    for (uint32_t i = 0; i < source->GetSize(); ++i) source->GetPtr()[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    const int32_t pitch = source->LinePitch();
    // The bytes of one packed line, rounded up: (1698 + 7) / 8 = 213 for 1-bit, 1696 for gray, 298
    // * 3 = 894 for colour. With separate planes it is 298 for one plane, and the size check below
    // multiplies by the samples.
    const int64_t packed = (int64_t{tip.AddScaleWidth} * f.bps * (f.order == 0 ? f.spp : 1) + 7) / 8;
    auto slice = [&](int32_t first, int32_t lines) {
      auto band = std::make_unique<CImageInfo>(f.width, lines, f.bps, f.spp, f.order);
      std::memcpy(band->GetPtr(), source->GetPtr() + int64_t{first} * pitch, size_t(lines) * pitch);
      return band;
    };
    // Both stages take ownership of the image and hand one back, so every call gets a fresh slice.
    // Mirroring comes before the cut; the other way round, the pixels of the opposite edge would
    // be lost.
    auto run = [&](std::unique_ptr<CImageInfo> image, uint32_t flags) {
      image = driver.FltMirror(std::move(image), &tip, flags, nullptr);
      image = driver.FLTPacking(std::move(image), &tip, flags, nullptr);
      return Bytes(*image, image->LinePitch());
    };
    const std::vector<uint8_t> page = run(slice(0, kH), kPageFlags);
    ASSERT_EQ(page.size(), size_t(packed) * (f.order == 1 ? f.spp : 1) * kH);
    // 7 does not divide 64, so the last of those bands has a single line; 64 gives one band that
    // carries both piece flags, like a page.
    for (int32_t bandLines : {1, 7, 64}) {
      std::vector<uint8_t> joined;
      for (int32_t y = 0; y < kH; y += bandLines) {
        const int32_t lines = std::min(bandLines, kH - y);
        const uint32_t flags = (y == 0 ? kFirstPiece : 0) | (y + lines == kH ? kLastPiece : 0);
        const std::vector<uint8_t> b = run(slice(y, lines), flags);
        joined.insert(joined.end(), b.begin(), b.end());
      }
      EXPECT_EQ(joined, page) << "bands of " << bandLines;
    }
  }
}

// The quarter turn: front sides clockwise, back sides counter-clockwise, pixel for pixel; one sample
// per pixel only.
TEST_F(GeometryStagesTest, AQuarterTurnTurnsFrontSidesClockwiseAndBackSidesTheOtherWay) {
  tip.ScannerState |= SS_ROTATE90;
  struct Case {
    const char* what;
    int32_t bps;
    bool front;
  };
  // Neither side is a multiple of 8 and the two differ, so partly filled bytes and exchanged
  // dimensions are both covered.
  constexpr int32_t kW = 13, kH = 5;
  for (const Case& c : {Case{"gray front", 8, true}, Case{"gray back", 8, false}, Case{"1-bit front", 1, true},
                        Case{"1-bit back", 1, false}}) {
    SCOPED_TRACE(c.what);
    // The tip is shared by all the cases, so the side bit has to be cleared for a back side as
    // well as set for a front side.
    tip.ScannerState = c.front ? (tip.ScannerState | SS_FRONT_SIDE) : (tip.ScannerState & ~SS_FRONT_SIDE);
    auto source = std::make_unique<CImageInfo>(kW, kH, c.bps, 1, 0);
    // Two different resolutions, so that their exchange by the turn can be seen.
    source->SetResolution(300, 200);
    // 1-bit pixels start at the top bit of a byte: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
    auto pixel = [&](const CImageInfo& im, int32_t x, int32_t y) -> int {
      const uint8_t* line = im.GetPtr() + int64_t(y) * im.LinePitch();
      return im.Bps() == 1 ? (line[x / 8] >> (7 - x % 8)) & 1 : line[x];
    };
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        uint8_t* line = source->GetPtr() + y * source->LinePitch();
        // Every gray pixel is unique: the high four bits hold the column, the low four the row,
        // and the largest value, 12 * 16 + 4 = 196, fits a byte.
        if (c.bps == 8) line[x] = uint8_t(x * 16 + y);
        else if ((x * 3 + y) % 4 == 0) line[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
    // The stage takes the source away, so the comparison needs a copy made beforehand.
    auto copy = source->CreateCompatible();
    std::memcpy(copy->GetPtr(), source->GetPtr(), source->GetSize());
    auto out = driver.FltRotate90(std::move(source), &tip, kPageFlags, nullptr);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Width(), kH);
    ASSERT_EQ(out->Height(), kW);
    EXPECT_EQ(out->XRes(), 200);
    EXPECT_EQ(out->YRes(), 300);
    for (int32_t j = 0; j < kW; ++j) {
      for (int32_t i = 0; i < kH; ++i) {
        // The output's top left pixel comes from the source's bottom left (0, 4) on a front side,
        // which is clockwise, and from its top right (12, 0) on a back side.
        const int expected = c.front ? pixel(*copy, j, kH - 1 - i) : pixel(*copy, kW - 1 - j, i);
        ASSERT_EQ(pixel(*out, i, j), expected) << i << "," << j;
      }
    }
  }
  EXPECT_EQ(m470test::ThrownCode([&] { driver.FltRotate90(MakeImage(4, 2, 8, 3, 0, std::vector<uint8_t>(24)), &tip, kPageFlags, nullptr); }),
            -4433);
}

// A page of a form a stage cannot take ends in a trace line and -4433 on the filter's thread; no
// box waits for a user there.
TEST_F(GeometryStagesTest, AFormAStageCannotTakeIsAnErrorWithoutABox) {
  classlibtest::BoxCapture boxes;
  // Rotation, mirror and scaling are all requested, so that each stage really has to deal with the
  // 16-bit image.
  tip.ScannerState |= SS_ROTATE90 | SS_MIRROR;
  tip.ImageWidthPercentage = {2, 1};
  tip.ImageLengthPercentage = {2, 1};
  // Each call builds its image inside the lambda: std::function needs a copyable callable, which a
  // lambda holding a unique_ptr is not.
  const std::vector<std::function<void()>> calls = {
      [&] { driver.FltRotate90(MakeImage(4, 2, 16, 1, 0, std::vector<uint8_t>(16)), &tip, kPageFlags, nullptr); },
      [&] { driver.FltMirror(MakeImage(4, 2, 16, 1, 0, std::vector<uint8_t>(16)), &tip, kPageFlags, nullptr); },
      [&] { driver.FltStretch(MakeImage(4, 2, 16, 1, 0, std::vector<uint8_t>(16)), &tip, kPageFlags, nullptr); },
  };
  for (const auto& call : calls) EXPECT_EQ(m470test::ThrownCode(call), -4433);
  EXPECT_TRUE(boxes.Calls().empty());
}

}  // namespace
