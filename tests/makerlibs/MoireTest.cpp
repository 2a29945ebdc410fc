// Moire reduction on the generator's halftone chart: converted to a lower resolution, a screen of
// flat coverage must come out flat; a plain point-sampling resize beats the screen against the new
// pixel grid.

#include <cmath>

#include "tests/makerlibs/CorrectorFixture.h"

namespace {

using namespace roruztest;
using m470sim::pages::DocumentKind;

constexpr double kPaperWidthMm = 70, kPaperLengthMm = 90;
constexpr double kBorderMm = 10;  // the documents' white border

PageSpec HalftoneSpec(uint32_t res) {
  PageSpec spec;
  spec.document.kind = DocumentKind::Halftone;
  spec.xres = spec.yres = res;
  spec.paperWidthMm = kPaperWidthMm;
  spec.paperLengthMm = kPaperLengthMm;
  spec.imageWidth = static_cast<uint32_t>(80 * res / 25.4);
  spec.noise = 0;
  return spec;
}

// Every destination pixel takes the source pixel under its centre.
Image PointSampled(const Image& page, uint32_t dstRes) {
  const double ratio = static_cast<double>(page.info.XRes) / dstRes;
  Image out(static_cast<uint32_t>(page.info.Width / ratio), static_cast<uint32_t>(page.info.Height / ratio), 8, 1,
            dstRes);
  for (uint32_t y = 0; y < out.info.Height; ++y) {
    const uint8_t* src = page.Row(static_cast<uint32_t>((y + 0.5) * ratio));
    for (uint32_t x = 0; x < out.info.Width; ++x) out.Row(y)[x] = src[static_cast<uint32_t>((x + 0.5) * ratio)];
  }
  return out;
}

// Moire is a slow beat the conversion adds: over the middle of each of the chart's four bands, the
// mean square difference between the mean level of each 1 mm block of the converted page and that
// of the same block of the source (a block spans a few periods of the screen, so the screen itself
// averages out; what the source's own rendering shows at that scale is not counted), averaged over
// the bands.
double MoireEnergy(const Image& image, const Image& source, const PageSpec& spec) {
  const double mm = image.info.XRes / 25.4;
  const auto block = static_cast<uint32_t>(std::lround(mm));
  // The cases' resolutions make a block a whole number of source pixels.
  const uint32_t sourceBlock = block * source.info.XRes / image.info.XRes;
  EXPECT_EQ(sourceBlock * image.info.XRes, block * source.info.XRes);
  const auto blockMean = [](const Image& im, uint32_t x0, uint32_t y0, uint32_t n) {
    double sum = 0;
    for (uint32_t y = y0; y < y0 + n; ++y) {
      for (uint32_t x = x0; x < x0 + n; ++x) sum += im.Row(y)[x];
    }
    return sum / (n * n);
  };
  const double band = (kPaperLengthMm - 2 * kBorderMm - 20) / 4;
  double total = 0;
  for (int b = 0; b < 4; ++b) {
    const double top = spec.offsetYmm + kBorderMm + 10 + b * band;
    const auto y0 = static_cast<uint32_t>((top + 1) * mm), y1 = static_cast<uint32_t>((top + band - 4) * mm);
    const auto x0 = static_cast<uint32_t>((spec.offsetXmm + 21) * mm);
    const auto x1 = static_cast<uint32_t>((spec.offsetXmm + kPaperWidthMm - 21) * mm);
    double squares = 0, n = 0;
    for (uint32_t by = y0; by + block <= y1; by += block) {
      for (uint32_t bx = x0; bx + block <= x1; bx += block) {
        const double d = blockMean(image, bx, by, block) -
                         blockMean(source, bx * sourceBlock / block, by * sourceBlock / block, sourceBlock);
        squares += d * d, n += 1;
      }
    }
    total += squares / n;
  }
  return total / 4;
}

struct MoireCase {
  uint32_t from, to;
};

class MoireOnHalftone : public Correctors, public ::testing::WithParamInterface<MoireCase> {};

TEST_P(MoireOnHalftone, LessMoireThanAPlainResize) {
  const MoireCase c = GetParam();
  const PageSpec spec = HalftoneSpec(c.from);
  const Image page = Render(PageGenerator(spec));
  const Image reduced = Moire(page, c.to, 64);
  const Image plain = PointSampled(page, c.to);
  ASSERT_GE(reduced.info.Height, plain.info.Height);
  EXPECT_EQ(reduced.info.Width, plain.info.Width);
  const double ours = MoireEnergy(reduced, page, spec), theirs = MoireEnergy(plain, page, spec);
  RecordProperty("moire_energy", std::to_string(ours) + " against " + std::to_string(theirs));
  EXPECT_LT(ours * 4, theirs) << ours << " against " << theirs;
}

INSTANTIATE_TEST_SUITE_P(Library, MoireOnHalftone,
                         ::testing::Values(MoireCase{600, 200}, MoireCase{600, 150}, MoireCase{300, 200},
                                           MoireCase{300, 100}),
                         [](const auto& info) {
                           return std::to_string(info.param.from) + "To" + std::to_string(info.param.to);
                         });

// A page of n lines gives round(n x new / old) lines, each of the record's width; a flat page stays
// flat to the level.
TEST_F(Correctors, MoireKeepsFlatLevelsAndTheScale) {
  Image flat(301, 97, 8, 3, 300);
  for (uint32_t y = 0; y < 97; ++y) {
    for (uint32_t x = 0; x < 301; ++x) {
      uint8_t* p = flat.Row(y) + 3 * x;
      p[0] = 10, p[1] = 128, p[2] = 251;
    }
  }
  const Image out = Moire(flat, 200, 10);
  EXPECT_EQ(out.info.Width, 200u);
  EXPECT_EQ(out.info.Height, 65u);
  for (uint32_t y = 0; y < out.info.Height; ++y) {
    for (uint32_t x = 0; x < out.info.Width; ++x) {
      const uint8_t* p = out.Row(y) + 3 * x;
      ASSERT_EQ(p[0], 10);
      ASSERT_EQ(p[1], 128);
      ASSERT_EQ(p[2], 251);
    }
  }
}

// The release calls of the four stages free the session once all four came; a stage called outside
// the release is refused.
TEST_F(Correctors, MoireStagesReleaseTheSession) {
  Image page(60, 30, 8, 1, 300);
  RorUzMoireRecord r = MoireRecord(page, 200);
  ASSERT_EQ(reduceMoire(nullptr, nullptr, &r), kRorUzOk);
  ASSERT_NE(r.Handle, 0u);
  EXPECT_EQ(r.MaskFilterHState, 0u);
  EXPECT_EQ(maskFilterH(nullptr, nullptr, &r), kRorUzBadPhase);
  r.Phase = kMoireRelease;
  for (RorUzMoireFn* stage : {maskFilterH, maskFilterV, resolutionConvertH}) {
    EXPECT_EQ(stage(nullptr, nullptr, &r), kRorUzOk);
    EXPECT_NE(r.Handle, 0u);
  }
  EXPECT_EQ(resolutionConvertV(nullptr, nullptr, &r), kRorUzOk);
  EXPECT_EQ(r.Handle, 0u);
  EXPECT_NE(r.MaskFilterHState * r.MaskFilterVState * r.ResolutionConvertHState * r.ResolutionConvertVState, 0u);
}

TEST_F(Correctors, MoireRefusesWhatItCannotConvert) {
  Image page(60, 30, 8, 1, 300);
  RorUzMoireRecord r = MoireRecord(page, 200);
  r.DstXRes = 0;
  EXPECT_EQ(reduceMoire(nullptr, nullptr, &r), kRorUzBadRecord);
  r = MoireRecord(page, 10);
  EXPECT_EQ(reduceMoire(nullptr, nullptr, &r), kRorUzBadRecord) << "more than 16 times smaller";
  r = MoireRecord(page, 200);
  ASSERT_EQ(reduceMoire(nullptr, nullptr, &r), kRorUzOk);
  r.Phase = kMoireWholePage;
  Image small(40, 5, 8, 1, 200);
  EXPECT_EQ(reduceMoire(&small.info, &page.info, &r), kRorUzBadImage) << "20 lines do not fit in 5";
  Image wide(page.info.Width, 30, 8, 1, 300);
  Image dst(40, 25, 8, 1, 200);
  EXPECT_EQ(reduceMoire(&dst.info, &wide.info, &r), kRorUzOk) << "the refused call changed nothing";
  EXPECT_EQ(dst.info.Height, 20u);
  EXPECT_EQ(reduceMoire(&dst.info, &wide.info, &r), kRorUzBadPhase) << "the page has ended";
  r.Phase = kMoireRelease;
  EXPECT_EQ(reduceMoire(nullptr, nullptr, &r), kRorUzOk);
}

}  // namespace
