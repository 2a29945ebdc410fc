// Colour gap correction on pages whose channels the generator shifts as the M-470's sensor does
// (green a third of a line behind red, blue two thirds).

#include <algorithm>
#include <cmath>

#include "makerlibs/roruz/ColorGapKernel.h"
#include "tests/makerlibs/CorrectorFixture.h"

namespace {

using namespace roruztest;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageTruth;

// How far channel c lies below green, in lines: the difference of the centres of their ink down
// the sheet (a channel blended between lines y and y + 1 by k has its centre k higher). Only the
// sheet inside its white border counts, so no ink enters or leaves the window as channels move.
double OffsetFromGreen(const Image& image, const PageTruth& truth, uint32_t c) {
  constexpr int32_t kInside = 20;
  constexpr int32_t kPaper = 235;
  double mass[2] = {0, 0}, moment[2] = {0, 0};
  for (int32_t y = truth.top + kInside; y < truth.top + truth.height - kInside; ++y) {
    const uint8_t* line = image.Row(static_cast<uint32_t>(y));
    for (int32_t x = truth.left + kInside; x < truth.left + truth.width - kInside; ++x) {
      for (const uint32_t k : {0u, 1u}) {
        const double ink = std::max(0, kPaper - line[3 * x + (k == 0 ? c : 1)]);
        mass[k] += ink;
        moment[k] += ink * y;
      }
    }
  }
  return moment[0] / mass[0] - moment[1] / mass[1];
}

PageGenerator ShiftedPage(DocumentKind kind) {
  PageSpec spec;
  spec.document.kind = kind;
  spec.format = PixelFormat::Rgb8;
  spec.xres = spec.yres = 200;
  spec.paperWidthMm = 80;
  spec.paperLengthMm = 60;
  spec.imageWidth = 700;
  spec.noise = 0;
  spec.channelShiftLines = {0.0, 1.0 / 3, 2.0 / 3};
  return PageGenerator(spec);
}

TEST_F(Correctors, ColorGapBringsRedAndBlueToGreen) {
  for (const DocumentKind kind : {DocumentKind::Text, DocumentKind::ThinLines}) {
    const PageGenerator generated = ShiftedPage(kind);
    const PageTruth& truth = generated.Truth();
    const Image page = Render(generated);
    // The measure sees the generator's shift: red a third of a line below green, blue above.
    EXPECT_NEAR(OffsetFromGreen(page, truth, 0), 1.0 / 3, 0.05);
    EXPECT_NEAR(OffsetFromGreen(page, truth, 2), -1.0 / 3, 0.05);
    for (const uint32_t lines : {7u, page.info.Height}) {
      const Image corrected = ColorGap(page, lines);
      ASSERT_EQ(corrected.info.Height, page.info.Height);
      EXPECT_LT(std::fabs(OffsetFromGreen(corrected, truth, 0)), 0.25);
      EXPECT_LT(std::fabs(OffsetFromGreen(corrected, truth, 2)), 0.25);
    }
  }
}

TEST_F(Correctors, ColorGapKeepsFlatAreasAndGreen) {
  Image flat(50, 20, 8, 3);
  for (uint32_t y = 0; y < 20; ++y) {
    for (uint32_t x = 0; x < 50; ++x) {
      uint8_t* p = flat.Row(y) + 3 * x;
      p[0] = 200, p[1] = static_cast<uint8_t>(y * 10), p[2] = 17;
    }
  }
  const Image out = ColorGap(flat, 20);
  for (uint32_t y = 0; y < 20; ++y) {
    for (uint32_t x = 0; x < 50; ++x) {
      const uint8_t* p = out.Row(y) + 3 * x;
      ASSERT_EQ(p[0], 200);
      ASSERT_EQ(p[1], y * 10);
      ASSERT_EQ(p[2], 17);
    }
  }
}

// The first call holds a line back and says so; the last call (here empty) returns it.
// Fed in pieces of any height and corrected in place, the page comes out as the plain form makes
// it line by line, the end lines repeated past the page.
TEST_F(Correctors, ColorGapInPiecesInPlaceEqualsThePlainForm) {
  const Image page = Render(ShiftedPage(DocumentKind::ColorPatches));
  const uint32_t width = page.info.Width, length = page.info.Height;
  Image expected = page;
  for (uint32_t y = 0; y < length; ++y) {
    const uint8_t* rows[3] = {page.Row(y == 0 ? 0 : y - 1), page.Row(y), page.Row(y + 1 < length ? y + 1 : y)};
    roruz::CorrectColorGapLinePlain(rows, expected.Row(y), width);
  }
  for (const uint32_t pieceLines : {1u, 2u, 7u, 256u}) {
    RorUzColorGapRecord r{};
    r.Size = sizeof r;
    Image out;
    for (uint32_t y = 0; y < length; y += pieceLines) {
      Image piece = page.Lines(y, std::min(pieceLines, length - y));
      ASSERT_EQ(colorGapCorrect(&piece.info, &piece.info, &r), kRorUzOk) << pieceLines;
      piece.Cut(piece.info.Height);
      out.Append(piece);
    }
    Image none = page.Lines(0, 0);
    Image rest = page.Lines(0, r.HeldLines);
    r.LastCall = 1;
    ASSERT_EQ(colorGapCorrect(&rest.info, &none.info, &r), kRorUzOk) << pieceLines;
    rest.Cut(rest.info.Height);
    out.Append(rest);
    ASSERT_EQ(out.info.Height, length) << pieceLines;
    EXPECT_TRUE(out.bytes == expected.bytes) << "pieces of " << pieceLines << " lines";
  }
}

TEST_F(Correctors, ColorGapHoldsOneLineUntilTheLastCall) {
  Image page(8, 5, 8, 3);
  RorUzColorGapRecord r{};
  r.Size = sizeof r;
  Image piece = page;
  ASSERT_EQ(colorGapCorrect(&piece.info, &piece.info, &r), kRorUzOk);
  EXPECT_EQ(piece.info.Height, 4u);
  EXPECT_EQ(r.HeldLines, 1u);
  EXPECT_NE(r.Handle, 0u);
  Image none = page.Lines(0, 0);
  Image rest(8, 1, 8, 3);
  r.LastCall = 1;
  ASSERT_EQ(colorGapCorrect(&rest.info, &none.info, &r), kRorUzOk);
  EXPECT_EQ(rest.info.Height, 1u);
  EXPECT_EQ(r.Handle, 0u);
  EXPECT_EQ(r.HeldLines, 0u);
}

// A destination too small for what the call would return is refused before anything changes.
TEST_F(Correctors, ColorGapRefusesAShortDestination) {
  Image page(8, 5, 8, 3);
  RorUzColorGapRecord r{};
  r.Size = sizeof r;
  r.LastCall = 1;
  Image dst(8, 4, 8, 3);
  EXPECT_EQ(colorGapCorrect(&dst.info, &page.info, &r), kRorUzBadImage);
  EXPECT_EQ(lastError(), kRorUzBadImage);
  Image gray(8, 5, 8, 1);
  EXPECT_EQ(colorGapCorrect(&gray.info, &gray.info, &r), kRorUzBadImage);
  EXPECT_EQ(r.Handle, 0u) << "no run left open by a refused call";
  r.Handle = 12345;
  EXPECT_EQ(releaseColorGap(&r), kRorUzBadHandle);
}

}  // namespace
