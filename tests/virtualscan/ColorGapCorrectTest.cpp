// COxaColorGapCorrect as the device filter drives it: runs of image pieces, blank padding pieces
// of the device model, and pieces that do not belong to the run.

#include "tests/virtualscan/CorrectorWrapperFixture.h"
#include "virtualscan/imagelib/ColorGapCorrect.h"

namespace {

using namespace imagelibtest;

VSImageInfo ColourInfo(uint32_t width) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Sync = 3 * width;
  info.Bps = 8;
  info.Spp = 3;
  info.XRes = info.YRes = 300;
  return info;
}

// A colour piece whose every byte is `level`.
std::unique_ptr<COxaImageRaster> Piece(uint32_t lines, uint8_t level, bool blank = false, uint32_t width = 16) {
  auto raster = std::make_unique<COxaImageRaster>();
  VSImageInfo info = ColourInfo(width);
  info.Height = lines;
  EXPECT_TRUE(raster->CreateImageEx(info));
  std::memset(raster->GetBuffer(), level, raster->GetSize());
  raster->SetBlankSpace(blank);
  return raster;
}

class ColorGapWrapper : public CorrectorWrappers {
 protected:
  void SetUp() override {
    CorrectorWrappers::SetUp();
    ASSERT_TRUE(m_Gap.Initialize());
  }
  COxaColorGapCorrect m_Gap;
};

TEST_F(ColorGapWrapper, ARunHoldsALineAndTheLastPieceReturnsIt) {
  auto first = Piece(10, 100);
  ASSERT_TRUE(m_Gap.First(*first));
  EXPECT_EQ(first->GetImageInfo().Height, 9u);
  EXPECT_EQ(m_Gap.HeldLines(), 1u);
  EXPECT_TRUE(m_Gap.RunOpen());
  auto mid = Piece(10, 100);
  ASSERT_TRUE(m_Gap.Mid(*mid));
  EXPECT_EQ(mid->GetImageInfo().Height, 10u);
  auto last = Piece(4, 100);
  ASSERT_TRUE(m_Gap.Last(*last));
  EXPECT_EQ(last->GetImageInfo().Height, 5u);
  EXPECT_FALSE(m_Gap.RunOpen());
  EXPECT_EQ(m_Gap.Record().Size, sizeof(RorUzColorGapRecord));
}

TEST_F(ColorGapWrapper, OnlyEightBitColourIsTaken) {
  auto gray = GrayPiece(16, 4, 0, 16, 0, 4, 300);
  EXPECT_FALSE(m_Gap.First(*gray));
  EXPECT_FALSE(m_Gap.RunOpen());
}

TEST_F(ColorGapWrapper, AMiddlePieceOfAnotherSyncIsRefusedUnchanged) {
  auto first = Piece(10, 100);
  ASSERT_TRUE(m_Gap.First(*first));
  auto other = Piece(6, 50, false, 20);
  EXPECT_FALSE(m_Gap.Mid(*other));
  EXPECT_EQ(other->GetImageInfo().Height, 6u);
  EXPECT_EQ(other->GetBuffer()[0], 50);
  EXPECT_TRUE(m_Gap.RunOpen()) << "the run goes on";
  auto last = Piece(2, 100);
  EXPECT_FALSE(m_Gap.Last(*Piece(2, 100, false, 20))) << "nor a last piece of another width";
  EXPECT_TRUE(m_Gap.Last(*last));
}

// A page of blank pieces only comes out one piece late; the empty last piece returns the held one.
TEST_F(ColorGapWrapper, BlankPiecesComeOutOnePieceLate) {
  auto a = Piece(5, 240, true), b = Piece(3, 241, true);
  ASSERT_TRUE(m_Gap.Mid(*a));
  EXPECT_EQ(a->GetSize(), 0u) << "nothing held before it";
  EXPECT_TRUE(m_Gap.BlankHeld());
  ASSERT_TRUE(m_Gap.Mid(*b));
  ASSERT_EQ(b->GetImageInfo().Height, 5u);
  EXPECT_EQ(b->GetBuffer()[0], 240);
  COxaImageRaster last;
  ASSERT_TRUE(m_Gap.Last(last));
  ASSERT_EQ(last.GetImageInfo().Height, 3u);
  EXPECT_EQ(last.GetBuffer()[0], 241);
  EXPECT_TRUE(last.IsBlankSpace());
  EXPECT_FALSE(m_Gap.BlankHeld());
}

// Padding after the image lines: the run's held line comes out before the padding, and every line
// of the page comes out once.
TEST_F(ColorGapWrapper, PaddingAfterTheImageKeepsEveryLineInOrder) {
  Lines out;
  auto first = Piece(6, 100);
  ASSERT_TRUE(m_Gap.First(*first));
  out.Append(*first);
  auto pad = Piece(4, 240, true);
  ASSERT_TRUE(m_Gap.Mid(*pad));
  out.Append(*pad);
  auto pad2 = Piece(2, 241, true);
  ASSERT_TRUE(m_Gap.Mid(*pad2));
  out.Append(*pad2);
  COxaImageRaster last;
  ASSERT_TRUE(m_Gap.Last(last));
  out.Append(last);
  ASSERT_EQ(out.height, 12u);
  const auto level = [&](uint32_t line) { return out.bytes[size_t{line} * 48]; };
  for (uint32_t y = 0; y < 6; ++y) EXPECT_EQ(level(y), 100) << y;
  for (uint32_t y = 6; y < 10; ++y) EXPECT_EQ(level(y), 240) << y;
  for (uint32_t y = 10; y < 12; ++y) EXPECT_EQ(level(y), 241) << y;
}

// The padding handed out at a page's end is gone: the next page starts with its own lines.
TEST_F(ColorGapWrapper, TheNextPageDoesNotStartWithThisPagesPadding) {
  auto pad = Piece(4, 240, true);
  ASSERT_TRUE(m_Gap.Mid(*pad));
  COxaImageRaster last;
  ASSERT_TRUE(m_Gap.Last(last));
  EXPECT_EQ(last.GetImageInfo().Height, 4u);
  auto next = Piece(5, 100);
  ASSERT_TRUE(m_Gap.Mid(*next));
  EXPECT_EQ(next->GetImageInfo().Height, 4u);
  EXPECT_EQ(next->GetBuffer()[0], 100);
  COxaImageRaster end;
  ASSERT_TRUE(m_Gap.Last(end));
  EXPECT_EQ(end.GetImageInfo().Height, 1u);
}

// Padding before the first image lines goes ahead of them, through the run, and the result is no
// longer padding.
TEST_F(ColorGapWrapper, PaddingBeforeTheImageGoesFirst) {
  Lines out;
  auto pad = Piece(3, 240, true);
  ASSERT_TRUE(m_Gap.Mid(*pad));
  out.Append(*pad);
  auto image = Piece(5, 100);
  ASSERT_TRUE(m_Gap.Mid(*image));
  EXPECT_FALSE(image->IsBlankSpace());
  EXPECT_FALSE(m_Gap.BlankHeld());
  out.Append(*image);
  COxaImageRaster last;
  ASSERT_TRUE(m_Gap.Last(last));
  EXPECT_FALSE(last.IsBlankSpace());
  out.Append(last);
  ASSERT_EQ(out.height, 8u);
  EXPECT_EQ(out.bytes[0], 240);
  EXPECT_EQ(out.bytes[7 * 48], 100);
}

TEST_F(ColorGapWrapper, AWholePageKeepsItsHeightAndClosesTheRun) {
  auto page = Piece(9, 77);
  ASSERT_TRUE(m_Gap.Whole(*page));
  EXPECT_EQ(page->GetImageInfo().Height, 9u);
  EXPECT_EQ(page->GetBuffer()[0], 77);
  EXPECT_FALSE(m_Gap.RunOpen());
  EXPECT_EQ(m_Gap.Record().LastCall, 0) << "the next page starts as a run";
}

}  // namespace
