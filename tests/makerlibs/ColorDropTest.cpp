// Full-colour drop-out and emphasis of a custom colour given as 0x00BBGGRR with a hue range.

#include "tests/makerlibs/CorrectorFixture.h"

namespace {

using namespace roruztest;
using m470sim::pages::DocumentKind;
using m470sim::pages::Rgb;

constexpr Rgb kSquare{200, 40, 40};

struct Drop {
  Image gray;
  uint8_t square;  // the level in the middle of the coloured square
  uint8_t text;    // the darkest level outside it
};

class ColorDrop : public Correctors {
 protected:
  // Draws a noiseless page with the coloured square, takes it through create, set, filter and
  // release in that order, and reads two levels from the gray result.
  Drop Run(uint32_t colour, uint32_t range, uint32_t mode) {
    PageSpec spec;
    spec.format = PixelFormat::Rgb8;
    spec.xres = spec.yres = 100;
    spec.paperWidthMm = 80;
    spec.paperLengthMm = 80;
    spec.imageWidth = 350;
    // The tests compare exact levels such as 87 and 255, which noise would blur.
    spec.noise = 0;
    spec.document.kind = DocumentKind::CustomColor;
    spec.document.custom = kSquare;
    const PageGenerator generated(spec);
    const Image page = Render(generated);
    RorUzFullColorDropRecord r{};
    r.Size = sizeof r;
    r.Handle = createColorDrop();
    EXPECT_NE(r.Handle, 0u);
    // The record takes the colour by address; the parameter lives until Run returns, after the
    // release.
    r.Color = &colour;
    r.Mode = mode;
    r.Count = 1;
    r.Range = range;
    EXPECT_EQ(setColorDrop(&r), kRorUzOk);
    Drop d{Image(page.info.Width, page.info.Height, 8, 1, 100), 0, 255};
    EXPECT_EQ(colorDrop(&d.gray.info, &page.info, &r), kRorUzOk);
    EXPECT_EQ(releaseColorDrop(&r), kRorUzOk);
    EXPECT_EQ(r.Handle, 0u);
    // The square: 20 mm from 10 mm inside the border of a sheet lying at (2, 10) mm.
    const double mm = 100 / 25.4;
    // At 100 dpi a millimetre is 3.937 pixels: 40 mm down is row 157 and 32 mm across is column
    // 125, 10 mm inside the square both ways.
    d.square = d.gray.Row(static_cast<uint32_t>((10 + 20 + 10) * mm))[static_cast<uint32_t>((2 + 20 + 10) * mm)];
    const auto squareEnd = static_cast<uint32_t>((10 + 20 + 22) * mm);
    const auto& t = generated.Truth();
    // Only the sheet's rows from 52 mm down are searched, 2 mm past the square's lower edge at 50
    // mm, so the square cannot count as text.
    for (auto y = static_cast<int32_t>(squareEnd); y < t.top + t.height; ++y) {
      for (int32_t x = t.left; x < t.left + t.width; ++x) {
        d.text = std::min(d.text, d.gray.Row(y)[x]);
      }
    }
    return d;
  }
};

// Red goes in the lowest byte: Colour(200, 40, 40) is 0x002828C8.
constexpr uint32_t Colour(uint8_t r, uint8_t g, uint8_t b) { return r | g << 8 | uint32_t{b} << 16; }

TEST_F(ColorDrop, TheCustomColourDropsOutAndTextStays) {
  const Drop d = Run(Colour(200, 40, 40), 40, kFullColorDropOut);
  EXPECT_EQ(d.square, 255);
  EXPECT_LT(d.text, 60) << "black text keeps its gray";
}

TEST_F(ColorDrop, TheCustomColourIsEmphasised) {
  const Drop d = Run(Colour(200, 40, 40), 40, kFullColorEmphasis);
  // The square's plain gray is 87, so a level under 40 shows that it was darkened and not merely
  // converted.
  EXPECT_LT(d.square, 40);
  EXPECT_LT(d.text, 60);
}

struct MatchCase {
  const char* name;
  uint32_t colour;
  uint32_t range;
  bool dropped;
};

// The square is red (hue 0); its gray alone is (299 x 200 + 587 x 40 + 114 x 40) / 1000 = 87.
const MatchCase kMatches[] = {
    {.name = "SameColourOtherShade", .colour = Colour(120, 10, 10), .range = 6, .dropped = true},
    {.name = "BytesSwappedIsBlue", .colour = Colour(40, 40, 200), .range = 40, .dropped = false},
    {.name = "OrangeWithinForty", .colour = Colour(220, 110, 20), .range = 40, .dropped = true},
    {.name = "OrangeBeyondTwenty", .colour = Colour(220, 110, 20), .range = 20, .dropped = false},
    {.name = "MagentaAcrossZero", .colour = Colour(200, 20, 120), .range = 40, .dropped = true},
    {.name = "TopByteIgnored", .colour = 0xFF000000u | Colour(200, 40, 40), .range = 6, .dropped = true},
};

// Hues behind the cases: orange (220, 110, 20) lies at 60 x 90 / 200 = 27 degrees, inside 40 but
// outside 20; magenta (200, 20, 120) lies at about 327, which is 33 from red only when the
// distance wraps through zero.
TEST_F(ColorDrop, ColourEncodingAndHueRange) {
  for (const MatchCase& c : kMatches) {
    SCOPED_TRACE(c.name);
    // A square that does not match must keep exactly its plain gray.
    EXPECT_EQ(Run(c.colour, c.range, kFullColorDropOut).square, c.dropped ? 255 : 87);
  }
}

TEST_F(ColorDrop, RefusesUnsetAndForeignHandles) {
  Image page(4, 2, 8, 3), gray(4, 2, 8, 1);
  RorUzFullColorDropRecord r{};
  r.Size = sizeof r;
  r.Handle = createColorDrop();
  EXPECT_EQ(colorDrop(&gray.info, &page.info, &r), kRorUzBadPhase) << "no colour set yet";
  EXPECT_EQ(setColorDrop(&r), kRorUzBadRecord) << "no colour address";
  uint32_t colour = Colour(1, 2, 3);
  r.Color = &colour;
  r.Count = 1;
  // Colour address and count are filled in by now, so they no longer explain a refusal.
  r.Mode = 7;
  EXPECT_EQ(setColorDrop(&r), kRorUzBadRecord) << "unknown mode";
  EXPECT_EQ(releaseColorDrop(&r), kRorUzOk);
  r.Handle = 99;
  EXPECT_EQ(setColorDrop(&r), kRorUzBadHandle);
  EXPECT_EQ(releaseColorDrop(&r), kRorUzBadHandle);
}

}  // namespace
