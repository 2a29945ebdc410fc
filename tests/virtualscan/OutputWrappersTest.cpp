// COxaGamma, COxaEdge and COxaBinalize as the chains drive them.

#include <numeric>

#include "tests/virtualscan/CorrectorWrapperFixture.h"
#include "virtualscan/imagelib/Binalize.h"
#include "virtualscan/imagelib/Edge.h"
#include "virtualscan/imagelib/Gamma.h"

namespace {

using namespace imagelibtest;

// Runs the gamma, edge and one-bit wrappers on small synthetic pages and checks the rasters they
// change in place. This helper builds the colour input: interleaved 8-bit samples, three per
// pixel, all at one level, so a changed byte can be traced to its table. Gamma is set up for a
// pixel depth before it is applied. Edge carries a line over between the pieces of a page, so
// heights shift from one call to the next.
std::unique_ptr<COxaImageRaster> ColourPiece(uint32_t width, uint32_t lines, uint8_t level) {
  auto raster = std::make_unique<COxaImageRaster>();
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Height = lines;
  info.Sync = 3 * width;
  info.Bps = 8;
  info.Spp = 3;
  info.XRes = info.YRes = 300;
  EXPECT_TRUE(raster->CreateImageEx(info));
  std::memset(raster->GetBuffer(), level, raster->GetSize());
  return raster;
}

class OutputWrappers : public CorrectorWrappers {};

// Three tables of 256 entries serve 24 bits per pixel and one serves 8 bits; a table index past
// those in use gives null. A refused depth leaves no tables behind.
TEST_F(OutputWrappers, GammaTablesBySizeAndTheirUse) {
  COxaGamma g;
  ASSERT_TRUE(g.Initialize());
  EXPECT_FALSE(g.IsReady());
  EXPECT_FALSE(g.SetUp(1, kGammaBinary, 0, 4)) << "one bit per pixel";
  EXPECT_EQ(g.TableBytes(), 0u);
  ASSERT_TRUE(g.SetUp(24, kGammaColor, 0, 4));
  EXPECT_EQ(g.TableBytes(), 768u);
  EXPECT_TRUE(g.IsReady());
  ASSERT_NE(g.Table(2), nullptr);
  EXPECT_EQ(g.Table(3), nullptr);
  EXPECT_EQ(g.Record().Blue, g.Table(2));
  // The device filter writes its own curves over the tables.
  for (uint32_t c = 0; c < 3; ++c) std::fill_n(g.Table(c), 256, static_cast<uint8_t>(10 * (c + 1)));
  auto colour = ColourPiece(4, 2, 100);
  ASSERT_TRUE(g.Apply(*colour));
  EXPECT_EQ(colour->GetBuffer()[0], 10);
  EXPECT_EQ(colour->GetBuffer()[1], 20);
  // Byte 5 is the third sample of the second pixel, so it goes through table 2, filled with 30.
  EXPECT_EQ(colour->GetBuffer()[5], 30);

  ASSERT_TRUE(g.SetUp(8, kGammaGray, 0, 4));
  EXPECT_EQ(g.TableBytes(), 256u);
  EXPECT_EQ(g.Table(1), nullptr);
  auto gray = GrayPiece(256, 1, 0, 256, 0, 1, 300);
  // Each sample equals its position, so after Apply the line must be a copy of the table.
  std::iota(gray->GetBuffer(), gray->GetBuffer() + 256, 0);
  ASSERT_TRUE(g.Apply(*gray));
  EXPECT_TRUE(std::equal(g.Table(0), g.Table(0) + 256, gray->GetBuffer()));

  // Drops the tables but not the ready mark, and an Apply without tables succeeds.
  g.Reset();
  EXPECT_TRUE(g.IsReady()) << "the ready mark stays for the next page";
  EXPECT_EQ(g.TableBytes(), 0u);
  EXPECT_EQ(g.Record().Red, nullptr);
  EXPECT_TRUE(g.Apply(*gray)) << "nothing to apply";
}

// The first piece gives back 9 of its 10 lines and holds one; the finish adds it to its own 3 and
// gives 4, so 13 lines go in and 13 come out.
TEST_F(OutputWrappers, EdgeOnGrayAndColourPages) {
  COxaEdge gray;
  ASSERT_TRUE(gray.Initialize());
  gray.SetIntensity(100);
  auto piece = GrayPiece(40, 10, 20, 40, 0, 10, 300);
  ASSERT_TRUE(gray.Start(*piece));
  EXPECT_EQ(gray.Record().Intensity, 100u);
  EXPECT_EQ(gray.Record().Mode, 0u);
  EXPECT_EQ(piece->GetImageInfo().Height, 9u);
  EXPECT_EQ(gray.HeldLines(), 1u);
  auto last = GrayPiece(40, 3, 20, 40, 0, 3, 300);
  ASSERT_TRUE(gray.Finish(*last));
  EXPECT_EQ(last->GetImageInfo().Height, 4u) << "one line taller than given";
  EXPECT_FALSE(gray.Running());

  COxaEdge colour;
  ASSERT_TRUE(colour.Initialize());
  colour.SetIntensity(100);
  auto c1 = ColourPiece(8, 4, 90);
  ASSERT_TRUE(colour.Start(*c1));
  EXPECT_EQ(colour.Record().Intensity, 100u + kEdgeColorBias);
  EXPECT_EQ(colour.Record().Mode, kEdgeColorMode);
  auto c2 = ColourPiece(8, 4, 90);
  // Starting again discards the line held from the first piece, so the finish with an empty raster
  // yields just the one line held from this piece.
  ASSERT_TRUE(colour.Start(*c2)) << "a page started again";
  EXPECT_EQ(colour.Record().Intensity, 100u + kEdgeColorBias) << "the bias is added once";
  COxaImageRaster none;
  ASSERT_TRUE(colour.Finish(none));
  EXPECT_EQ(none.GetImageInfo().Height, 1u);
}

// Without a run the finish does the whole page, and a continue starts one.
TEST_F(OutputWrappers, EdgeFinishWithoutARunIsTheWholePage) {
  COxaEdge e;
  ASSERT_TRUE(e.Initialize());
  e.SetIntensity(60);
  auto page = GrayPiece(30, 12, 10, 20, 3, 9, 300);
  ASSERT_TRUE(e.Finish(*page));
  EXPECT_EQ(page->GetImageInfo().Height, 12u);
  auto piece = GrayPiece(30, 5, 10, 20, 0, 5, 300);
  ASSERT_TRUE(e.Continue(*piece));
  EXPECT_TRUE(e.Running());
  EXPECT_EQ(piece->GetImageInfo().Height, 4u);
}

TEST_F(OutputWrappers, BinalizeMakesOneBitLinesWhiteAsOne) {
  COxaBinalize b;
  ASSERT_TRUE(b.Initialize());
  EXPECT_FALSE(b.IsConfigured());
  b.Configure(false, 132, 132);
  EXPECT_TRUE(b.IsConfigured());
  auto piece = GrayPiece(10, 3, 0, 5, 0, 3, 300);  // paper (230) on the left, backing (40) on the right
  ASSERT_TRUE(b.Binalize(*piece));
  const VSImageInfo& info = piece->GetImageInfo();
  EXPECT_EQ(info.Bps, 1u);
  EXPECT_EQ(info.Spp, 1u);
  // Ten pixels at one bit each need two bytes.
  EXPECT_EQ(info.Sync, 2u);
  EXPECT_EQ(info.Height, 3u);
  // The five paper pixels become ones and the backing zeros: 11111000 is 0xF8, and the second byte
  // with the last two pixels stays 0.
  EXPECT_EQ(piece->GetBuffer()[0], 0xF8);
  EXPECT_EQ(piece->GetBuffer()[1], 0x00);
  b.ReleaseHandle();
  EXPECT_FALSE(b.IsConfigured());
  EXPECT_EQ(b.Record().Handle, 0u);
  COxaImageRaster none;
  // An empty raster succeeds even after the handle has been released.
  EXPECT_TRUE(b.Binalize(none));

  auto colour = ColourPiece(10, 2, 200);
  EXPECT_FALSE(b.Binalize(*colour));
  EXPECT_EQ(colour->GetImageInfo().Spp, 3u) << "a refused piece keeps its lines";
}

}  // namespace
