// COxaDetectColorOrGray as the normal chain drives it, on generated pages.

#include <gtest/gtest.h>

#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/ImageLibraryFixture.h"
#include "virtualscan/imagelib/DetectColorOrGray.h"

namespace {

using imagelibtest::PageGenerator;
using imagelibtest::PieceOf;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;

// Feeds generated pages to the colour detector, in strips or as one raster, and compares its
// verdict with what the page was made of. Thresholds go in first, as two levels or as a table,
// then Init takes the page geometry, then the image follows; the results are read after the final
// piece.
struct Classified {
  bool colour;
  uint32_t lines;
};

Classified ByPieces(const PageGenerator& page, const std::vector<uint8_t>& bytes, uint32_t level1, uint32_t level2) {
  COxaDetectColorOrGray d;
  d.SetThresholdLevels(level1, level2);
  EXPECT_TRUE(d.Init(page.Width(), page.Length(), page.Spec().xres, page.Spec().yres));
  for (uint32_t y = 0; y < page.Length(); y += 50) {
    // The final strip may be short: 120 lines go as 50, 50 and 20. It goes to Last instead of
    // Piece, also when the length is an exact multiple of 50.
    const uint32_t n = std::min(50u, page.Length() - y);
    auto piece = PieceOf(page, bytes, y, n);
    EXPECT_TRUE(y + n == page.Length() ? d.Last(*piece) : d.Piece(*piece));
  }
  return {d.IsColor(), d.ColorLines()};
}

class ColorWrapper : public ::testing::Test {
 protected:
  void SetUp() override { m_Sysroot.InstallStage(); }
  m470test::TestSysroot m_Sysroot;
};

TEST_F(ColorWrapper, ColourAndGrayPagesWithTheirLines) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.format = PixelFormat::Rgb8;
  spec.document.kind = DocumentKind::ColorPatches;
  const PageGenerator colour(spec);
  const Classified c = ByPieces(colour, colour.RenderPage(), 2, 2);
  EXPECT_TRUE(c.colour);
  const auto band = colour.Truth().colorLines.front();
  // The count may differ from the generator's band by up to two lines.
  EXPECT_NEAR(c.lines, band[1] - band[0], 2);

  spec.document.kind = DocumentKind::Text;
  const PageGenerator gray(spec);
  const Classified g = ByPieces(gray, gray.RenderPage(), 2, 2);
  EXPECT_FALSE(g.colour);
  EXPECT_EQ(g.lines, 0u);
}

// The table the filter builds replaces the two levels.
TEST_F(ColorWrapper, TableModeAndTheWholePage) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.format = PixelFormat::Rgb8;
  spec.document.kind = DocumentKind::CustomColor;
  spec.document.custom = {225, 200, 205};  // pale: chroma 25
  spec.document.customSizeMm = 10;
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  // The two values lie either side of the patch's chroma, 225 - 200 = 25: it exceeds 10 and counts
  // as colour, but stays below 40 and counts as gray.
  for (uint8_t grayChroma : {uint8_t{10}, uint8_t{40}}) {
    COxaDetectColorOrGray d;
    std::fill_n(d.ThresholdTable(), 256, grayChroma);
    d.UseThresholdTable();
    ASSERT_TRUE(d.Init(page.Width(), page.Length(), 100, 100));
    auto whole = PieceOf(page, bytes, 0, page.Length());
    // Complete takes the whole page in one call, in place of the Piece and Last sequence.
    ASSERT_TRUE(d.Complete(*whole));
    EXPECT_EQ(d.IsColor(), grayChroma == 10) << int(grayChroma);
  }
}

TEST_F(ColorWrapper, InitWithoutTheLibraryFails) {
  m470test::TestSysroot bare;  // a machine without the install tree
  COxaDetectColorOrGray d;
  EXPECT_FALSE(d.Init(10, 10, 300, 300));
  COxaImageRaster empty;
  // After a failed Init the closing call must report failure too.
  EXPECT_FALSE(d.Last(empty));
}

}  // namespace
