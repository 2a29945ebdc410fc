// COxaEraseBackPage and COxaFullColorDrop as the normal chain drives them, and the binding of all
// seven correcting and output wrappers.

#include "tests/virtualscan/CorrectorWrapperFixture.h"
#include "virtualscan/imagelib/Binalize.h"
#include "virtualscan/imagelib/ColorGapCorrect.h"
#include "virtualscan/imagelib/Edge.h"
#include "virtualscan/imagelib/EraseBackPage.h"
#include "virtualscan/imagelib/FullColorDrop.h"
#include "virtualscan/imagelib/Gamma.h"
#include "virtualscan/imagelib/ReduceMoire.h"

namespace {

using namespace imagelibtest;

// Runs the correcting and output wrappers on small gray pieces and generated pages, using the
// library that the base fixture's SetUp installs into a fresh sysroot. A page is rendered to
// bytes, cut into a raster and processed in place, so the outcome is read from that same raster's
// descriptor and pixels. The wrappers' records are checked for the settings and handle they carry.
// One test stands outside the fixture, to see the calls fail where nothing was installed.
class CorrectionWrappers : public CorrectorWrappers {};

TEST_F(CorrectionWrappers, EveryWrapperBindsTheStagedLibrary) {
  COxaColorGapCorrect gap;
  EXPECT_TRUE(gap.Initialize());
  COxaReduceMoire moire;
  EXPECT_TRUE(moire.Initialize());
  COxaEraseBackPage erase;
  EXPECT_TRUE(erase.Initialize());
  COxaFullColorDrop drop;
  EXPECT_TRUE(drop.Initialize());
  COxaGamma gamma;
  EXPECT_TRUE(gamma.Initialize());
  COxaEdge edge;
  EXPECT_TRUE(edge.Initialize());
  COxaBinalize binalize;
  EXPECT_TRUE(binalize.Initialize());
}

// A plain TEST, so the fixture's SetUp does not run and this sysroot stays without InstallStage.
TEST(CorrectionWrappersWithoutLibrary, FailWithoutCallingAnything) {
  m470test::TestSysroot empty;
  COxaEraseBackPage erase;
  EXPECT_FALSE(erase.Init(4));
  auto piece = GrayPiece(8, 2, 0, 8, 0, 2, 300);
  EXPECT_FALSE(erase.Erase(*piece));
  COxaFullColorDrop drop;
  const uint32_t colour = 0xFF;
  EXPECT_FALSE(drop.SetFullColorDrop(&colour, kFullColorDropOut, 40));
  COxaBinalize binalize;
  EXPECT_FALSE(binalize.Binalize(*piece));
  // Still 8 bits per sample: the failed call has not turned the descriptor into a bilevel one.
  EXPECT_EQ(piece->GetImageInfo().Bps, 8u);
}

TEST_F(CorrectionWrappers, EraseSucceedsWhenTheLibrarySaysOne) {
  COxaEraseBackPage erase(12, 4, 30);
  EXPECT_EQ(erase.Record().Size, 12u);
  ASSERT_TRUE(erase.Init(6));
  EXPECT_EQ(erase.Record().Setting, 6u);
  EXPECT_EQ(erase.Record().Level, 30u);
  PageSpec spec = SmallPage(DocumentKind::ShowThrough, PixelFormat::Rgb8, 100);
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  auto image = PieceOf(page, bytes, 0, page.Length());
  ASSERT_TRUE(erase.Erase(*image));
  const VSImageInfo& info = image->GetImageInfo();
  const auto& t = page.Truth();
  // The sheet inside its border is white now: the show-through is gone.
  for (int32_t y = t.top + 5; y < t.top + t.height - 5; ++y) {
    const uint8_t* line = image->GetBuffer() + size_t{info.Sync} * y;
    // Compares only the first of each pixel's three bytes, hence the 3 * x.
    for (int32_t x = t.left + 5; x < t.left + t.width - 5; ++x) ASSERT_EQ(line[3 * x], 255) << x << ", " << y;
  }
  // A gray piece is refused by the library (it returns 0): the wrapper fails.
  auto gray = GrayPiece(8, 2, 0, 8, 0, 2, 300);
  EXPECT_FALSE(erase.Erase(*gray));
}

TEST_F(CorrectionWrappers, FullColorDropTurnsColourIntoGray) {
  PageSpec spec = SmallPage(DocumentKind::CustomColor, PixelFormat::Rgb8, 100);
  spec.document.custom = {30, 60, 200};
  spec.paperWidthMm = spec.paperLengthMm = 80;
  spec.imageWidth = 350;
  spec.noise = 0;
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  const double mm = 100 / 25.4;
  // Row 40 mm is 10 + 10 + 20 and column 32 mm is 2 + 10 + 20; at 3.937 pixels per mm they
  // truncate to row 157, column 125. The column is not scaled by samples per pixel, so this fits
  // only the one-byte result.
  const auto square = [&](COxaImageRaster& gray) {
    // The middle of the square: 20 mm from 10 mm inside the border of a sheet lying at (2, 10) mm.
    return gray.GetBuffer()[size_t{gray.GetImageInfo().Sync} * static_cast<uint32_t>(40 * mm) +
                            static_cast<uint32_t>(32 * mm)];
  };
  // Shifts bind tighter than |, so this packs to 0x00C83C1E.
  const uint32_t colour = 30 | 60 << 8 | 200 << 16;  // 0x00BBGGRR
  // The same colour must come out white in one mode and nearly black in the other. Each pass cuts
  // a new raster, because the call rewrites it from three samples to one.
  for (const uint32_t mode : {kFullColorDropOut, kFullColorEmphasis}) {
    COxaFullColorDrop drop;
    ASSERT_TRUE(drop.Initialize());
    ASSERT_TRUE(drop.SetFullColorDrop(&colour, mode, 30));
    EXPECT_NE(drop.Record().Handle, 0u);
    EXPECT_EQ(drop.Record().Count, 1u);
    auto image = PieceOf(page, bytes, 0, page.Length());
    ASSERT_TRUE(drop.FullColorDrop(*image));
    const VSImageInfo& info = image->GetImageInfo();
    EXPECT_EQ(info.Spp, 1u);
    EXPECT_EQ(info.Bps, 8u);
    EXPECT_EQ(info.Sync, info.Width);
    EXPECT_EQ(info.Height, page.Length());
    if (mode == kFullColorDropOut) {
      EXPECT_EQ(square(*image), 255);
    } else {
      EXPECT_LT(square(*image), 20);
    }
    drop.Release();
    EXPECT_EQ(drop.Record().Handle, 0u);
  }
}

TEST_F(CorrectionWrappers, FullColorDropRefusesGrayAndKeepsIt) {
  COxaFullColorDrop drop;
  ASSERT_TRUE(drop.Initialize());
  const uint32_t colour = 0x0000FF;
  // Setting the colour has to succeed first, so that the failure below comes from the gray piece
  // and not from a missing setting.
  ASSERT_TRUE(drop.SetFullColorDrop(&colour, kFullColorDropOut, 30));
  auto gray = GrayPiece(8, 2, 0, 8, 0, 2, 300);
  EXPECT_FALSE(drop.FullColorDrop(*gray));
  EXPECT_EQ(gray->GetImageInfo().Width, 8u);
  EXPECT_EQ(gray->GetBuffer()[0], 230);
}

}  // namespace
