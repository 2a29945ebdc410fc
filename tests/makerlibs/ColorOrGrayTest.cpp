// Colour or gray, with the colour line count, as the normal chain asks it piece by piece.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/makerlibs/RorUzFixture.h"

namespace {

using namespace roruztest;
using m470sim::pages::DocumentKind;
using m470sim::pages::Rgb;

class ColorOrGray : public RorUzLibrary {
 protected:
  // Start, pieces (the last one by phase 3), release; the record after the last piece.
  RorUzColorRecord Classify(const PageGenerator& page, std::vector<uint8_t>& bytes, uint32_t pieceLines,
                            RorUzColorRecord r) {
    r.Phase = kColorStart;
    EXPECT_EQ(isColor(nullptr, &r), kRorUzOk);
    for (uint32_t y = 0; y < page.Length(); y += pieceLines) {
      const uint32_t n = std::min(pieceLines, page.Length() - y);
      const RorUzImageInfo piece = Describe(page, bytes, y, n);
      r.Phase = y + n == page.Length() ? kColorLast : kColorPiece;
      EXPECT_EQ(isColor(&piece, &r), kRorUzOk);
    }
    const RorUzColorRecord result = r;
    r.Phase = kColorRelease;
    EXPECT_EQ(isColor(nullptr, &r), kRorUzOk);
    EXPECT_EQ(r.Handle, 0u);
    return result;
  }

  // The colour-patch document at 100 dpi, in `format`.
  static PageSpec Patches(PixelFormat format) {
    PageSpec spec;
    spec.xres = spec.yres = 100;
    spec.document.kind = DocumentKind::ColorPatches;
    spec.format = format;
    return spec;
  }

  static uint32_t TruthLines(const PageGenerator& page) {
    std::vector<bool> lines(page.Length());
    for (const auto& band : page.Truth().colorLines) {
      for (uint32_t y = band[0]; y < band[1]; ++y) lines[y] = true;
    }
    return static_cast<uint32_t>(std::count(lines.begin(), lines.end(), true));
  }
};

struct ColorCase {
  const char* name;
  DocumentKind document;
  Rgb custom;
  double customMm;
  double degrees;
  uint32_t mode, level1, level2;
  bool seen;    // the coloured area's pixels count as colour
  bool colour;  // the page is colour
};

// 100 dpi: the amount levels need 0.5, 1, 2, 3, 5, 7 and 10 mm of colour lines (level 1..7).
constexpr ColorCase kCases[] = {
    {.name = "TextIsGray", .document = DocumentKind::Text, .custom = {}, .customMm = 0, .degrees = 0,
     .mode = kColorThresholdLevels, .level1 = 1, .level2 = 1, .seen = false, .colour = false},
    {.name = "PatchesAreColour", .document = DocumentKind::ColorPatches, .custom = {}, .customMm = 0,
     .degrees = 0, .mode = kColorThresholdLevels, .level1 = 7, .level2 = 7, .seen = true, .colour = true},
    {.name = "TurnedPatchesAreColour", .document = DocumentKind::ColorPatches, .custom = {}, .customMm = 0,
     .degrees = 3, .mode = kColorThresholdLevels, .level1 = 4, .level2 = 4, .seen = true, .colour = true},
    {.name = "SmallLogoAboveTheAmount", .document = DocumentKind::CustomColor, .custom = {200, 40, 40},
     .customMm = 5, .degrees = 0, .mode = kColorThresholdLevels, .level1 = 2, .level2 = 2, .seen = true, .colour = true},
    {.name = "SmallLogoBelowTheAmount", .document = DocumentKind::CustomColor, .custom = {200, 40, 40},
     .customMm = 5, .degrees = 0, .mode = kColorThresholdLevels, .level1 = 2, .level2 = 7, .seen = true, .colour = false},
    {.name = "PaleLogoAtSensitiveLevel", .document = DocumentKind::CustomColor, .custom = {225, 200, 205},
     .customMm = 12, .degrees = 0, .mode = kColorThresholdLevels, .level1 = 1, .level2 = 2, .seen = true, .colour = true},
    {.name = "PaleLogoAtLenientLevel", .document = DocumentKind::CustomColor, .custom = {225, 200, 205},
     .customMm = 12, .degrees = 0, .mode = kColorThresholdLevels, .level1 = 7, .level2 = 2, .seen = false, .colour = false},
    {.name = "PaleLogoWithinTheTable", .document = DocumentKind::CustomColor, .custom = {225, 200, 205},
     .customMm = 12, .degrees = 0, .mode = kColorThresholdTable, .level1 = 1, .level2 = 2, .seen = false, .colour = false},
    {.name = "StrongLogoBeyondTheTable", .document = DocumentKind::CustomColor, .custom = {40, 90, 220},
     .customMm = 12, .degrees = 0, .mode = kColorThresholdTable, .level1 = 1, .level2 = 2, .seen = true, .colour = true},
};

TEST_F(ColorOrGray, PagesFollowTheThresholdRules) {
  for (const ColorCase& c : kCases) {
    SCOPED_TRACE(c.name);
    PageSpec spec;
    spec.xres = spec.yres = 100;
    spec.format = PixelFormat::Rgb8;
    spec.document.kind = c.document;
    spec.document.custom = c.custom;
    spec.document.customSizeMm = c.customMm;
    spec.angleDegrees = c.degrees;
    const PageGenerator page(spec);
    std::vector<uint8_t> bytes = page.RenderPage();
    RorUzColorRecord r = NewColorRecord(page);
    r.ThresholdMode = c.mode;
    r.Level1 = c.level1;
    r.Level2 = c.level2;
    std::fill(std::begin(r.Table), std::end(r.Table), uint8_t{30});  // table mode: chroma 30 is still gray
    const RorUzColorRecord result = Classify(page, bytes, 41, r);
    EXPECT_EQ(result.Result != 0, c.colour);
    // A turned area's first and last lines hold only its tips, shorter than a colour run.
    const double tips = 2 + c.degrees;
    EXPECT_NEAR(result.ColorLines, c.seen ? TruthLines(page) : 0, tips);
  }
}

TEST_F(ColorOrGray, PiecewiseEqualsWholePage) {
  PageSpec spec = Patches(PixelFormat::Rgb8);
  spec.angleDegrees = -2;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  RorUzColorRecord whole = NewColorRecord(page);
  whole.Phase = kColorStart;
  ASSERT_EQ(isColor(nullptr, &whole), kRorUzOk);
  const RorUzImageInfo all = Describe(page, bytes, 0, page.Length());
  whole.Phase = kColorWholePage;
  ASSERT_EQ(isColor(&all, &whole), kRorUzOk);
  for (uint32_t lines : {1u, 7u, 300u}) {
    const RorUzColorRecord pieces = Classify(page, bytes, lines, NewColorRecord(page));
    EXPECT_EQ(pieces.Result, whole.Result) << lines;
    EXPECT_EQ(pieces.ColorLines, whole.ColorLines) << lines;
  }
  whole.Phase = kColorRelease;
  EXPECT_EQ(isColor(nullptr, &whole), kRorUzOk);
}

TEST_F(ColorOrGray, GrayImagesAndEmptyLastPiecesAreGray) {
  const PageGenerator page(Patches(PixelFormat::Gray8));
  std::vector<uint8_t> bytes = page.RenderPage();
  RorUzColorRecord r = NewColorRecord(page);
  r.Phase = kColorStart;
  ASSERT_EQ(isColor(nullptr, &r), kRorUzOk);
  const RorUzImageInfo all = Describe(page, bytes, 0, page.Length());
  r.Phase = kColorPiece;
  ASSERT_EQ(isColor(&all, &r), kRorUzOk);
  const RorUzImageInfo empty = Describe(page, bytes, 0, 0);
  r.Phase = kColorLast;
  ASSERT_EQ(isColor(&empty, &r), kRorUzOk);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.ColorLines, 0u);
  r.Phase = kColorRelease;
  EXPECT_EQ(isColor(nullptr, &r), kRorUzOk);
}

// Gray bands on a light page whose edges are read with the three samples a little apart down the
// page, as a sensor whose colour lines lag does: every edge line has strong chroma, yet the page is
// gray. A colour band as high as a few of those fringes is colour. 100 dpi, pieces of 7 lines.
TEST_F(ColorOrGray, TheFringesOfHorizontalEdgesAreNotColour) {
  constexpr uint32_t kWidth = 200, kLength = 400;
  struct Case {
    const char* what;
    uint32_t fringe;  // lines of each edge's fringe
    bool colourBand;  // a red band 3 mm high at the page's foot
    uint32_t least, most;  // colour lines
  };
  const Case cases[] = {
      {"one-line fringes", 1, false, 0, 0},
      {"two-line fringes", 2, false, 0, 0},
      {"fringes and a colour band", 2, true, 10, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(size_t{kWidth} * kLength * 3);
    for (uint32_t y = 0; y < kLength; ++y) {
      // Bands of 20 lines, light and dark; the fringe lines of each edge mix the two, red from
      // the line above, blue from the line below.
      const bool dark = (y / 20) % 2 == 1;
      const uint32_t into = y % 20;
      uint8_t r = dark ? 40 : 235, g = r, b = r;
      if (y >= 20 && into < c.fringe) {
        r = dark ? 235 : 40;
        g = 137;
      }
      if (c.colourBand && y >= kLength - 14 && y < kLength - 2) r = 220, g = 40, b = 40;
      for (uint32_t x = 0; x < kWidth; ++x) {
        uint8_t* p = bytes.data() + (size_t{y} * kWidth + x) * 3;
        p[0] = r, p[1] = g, p[2] = b;
      }
    }
    RorUzColorRecord rec{};
    rec.Size = sizeof rec;
    rec.Width = kWidth;
    rec.Length = kLength;
    rec.XRes = rec.YRes = 100;
    rec.ThresholdMode = kColorThresholdLevels;
    rec.Level1 = 2;
    rec.Level2 = 2;
    rec.Word320 = 1;
    rec.Phase = kColorStart;
    ASSERT_EQ(isColor(nullptr, &rec), kRorUzOk);
    for (uint32_t y = 0; y < kLength; y += 7) {
      const uint32_t n = std::min(7u, kLength - y);
      RorUzImageInfo piece{};
      piece.StructSize = sizeof piece;
      piece.Image = bytes.data() + size_t{y} * kWidth * 3;
      piece.Width = kWidth;
      piece.Height = n;
      piece.Bps = 8;
      piece.Spp = 3;
      piece.Sync = kWidth * 3;
      piece.Size = n * kWidth * 3;
      rec.Phase = y + n == kLength ? kColorLast : kColorPiece;
      ASSERT_EQ(isColor(&piece, &rec), kRorUzOk);
    }
    EXPECT_GE(rec.ColorLines, c.least);
    EXPECT_LE(rec.ColorLines, c.most);
    EXPECT_EQ(rec.Result != 0, c.colourBand);
    rec.Phase = kColorRelease;
    EXPECT_EQ(isColor(nullptr, &rec), kRorUzOk);
  }
}


// A vertical resolution no scan has (millions of lines an inch) is refused with a clear error
// at its first piece, and the session is still released.
TEST_F(ColorOrGray, AnImpossibleResolutionIsRefused) {
  const PageGenerator page(Patches(PixelFormat::Rgb8));
  std::vector<uint8_t> bytes = page.RenderPage();
  RorUzColorRecord r = NewColorRecord(page);
  r.YRes = 75u * 65536u;
  r.Phase = kColorStart;
  ASSERT_EQ(isColor(nullptr, &r), kRorUzOk);
  const RorUzImageInfo piece = Describe(page, bytes, 0, 16);
  r.Phase = kColorPiece;
  EXPECT_EQ(isColor(&piece, &r), kRorUzBadRecord);
  r.Phase = kColorRelease;
  EXPECT_EQ(isColor(nullptr, &r), kRorUzOk);
  EXPECT_EQ(r.Handle, 0u);
}

// A record whose vertical resolution changes in the middle of a page is refused at the next piece
// and at the page's end, not read past the lines held for the first; the session is still released.
TEST_F(ColorOrGray, AResolutionChangedWithinThePageIsRefused) {
  const PageGenerator page(Patches(PixelFormat::Rgb8));
  std::vector<uint8_t> bytes = page.RenderPage();
  for (const int32_t phase : {kColorPiece, kColorLast}) {
    RorUzColorRecord r = NewColorRecord(page);
    r.Phase = kColorStart;
    ASSERT_EQ(isColor(nullptr, &r), kRorUzOk);
    const RorUzImageInfo first = Describe(page, bytes, 0, 16), next = Describe(page, bytes, 16, 16);
    r.Phase = kColorPiece;
    ASSERT_EQ(isColor(&first, &r), kRorUzOk);
    r.YRes = 600;
    r.Phase = phase;
    EXPECT_EQ(isColor(&next, &r), kRorUzBadRecord) << "phase " << phase;
    r.Phase = kColorRelease;
    EXPECT_EQ(isColor(nullptr, &r), kRorUzOk);
    EXPECT_EQ(r.Handle, 0u);
  }
}

}  // namespace
