// COxaReduceMoire as the normal chain drives it.

#include "tests/virtualscan/CorrectorWrapperFixture.h"
#include "virtualscan/imagelib/ReduceMoire.h"

namespace {

using namespace imagelibtest;

class MoireWrapper : public CorrectorWrappers {};

TEST_F(MoireWrapper, PiecesOfOtherResolutionsPassButAWholePageConverts) {
  COxaReduceMoire m;
  ASSERT_TRUE(m.Init(100, 50, 100, 100, 200, 100, 200, 200));
  auto piece = GrayPiece(200, 20, 10, 190, 0, 20, 200);
  const std::vector<uint8_t> before(piece->GetBuffer(), piece->GetBuffer() + piece->GetSize());
  ASSERT_TRUE(m.First(*piece));
  m.SetMiddle(1, 8);
  ASSERT_TRUE(m.Process(*piece));
  EXPECT_EQ(piece->GetImageInfo().Width, 200u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), piece->GetBuffer()));
  auto page = GrayPiece(200, 100, 10, 190, 0, 100, 200);
  ASSERT_TRUE(m.Complete(*page));
  EXPECT_EQ(page->GetImageInfo().Width, 100u);
  EXPECT_EQ(page->GetImageInfo().Height, 50u);
  EXPECT_EQ(page->GetImageInfo().XRes, 100u);
  EXPECT_EQ(page->GetImageInfo().Sync, 100u);
}

// The library holds lines back from each piece and the last piece gives them, padded as the wrapper
// pads them; the page ends at its converted length.
TEST_F(MoireWrapper, TheLastPieceReturnsTheSavedLines) {
  COxaReduceMoire m;
  ASSERT_TRUE(m.Init(200, 80, 200, 200, 300, 120, 300, 300));
  uint32_t lines = 0;
  auto first = GrayPiece(300, 60, 0, 300, 0, 60, 300);
  ASSERT_TRUE(m.First(*first));
  EXPECT_TRUE(m.FirstDone());
  lines += first->GetImageInfo().Height;
  EXPECT_GT(m.SavedLines(), 0u);
  auto last = GrayPiece(300, 60, 0, 300, 0, 60, 300);
  ASSERT_TRUE(m.Last(*last));
  lines += last->GetImageInfo().Height;
  EXPECT_EQ(lines, 80u);
  EXPECT_EQ(last->GetImageInfo().Width, 200u);
  EXPECT_EQ(last->GetBuffer()[0], 230);

  COxaReduceMoire empty;
  ASSERT_TRUE(empty.Init(200, 80, 200, 200, 300, 120, 300, 300));
  auto whole = GrayPiece(300, 120, 0, 300, 0, 120, 300);
  ASSERT_TRUE(empty.First(*whole));
  COxaImageRaster none;
  ASSERT_TRUE(empty.Last(none));
  EXPECT_EQ(whole->GetImageInfo().Height + none.GetImageInfo().Height, 80u);
}

// Nothing to convert: no library session, and every piece passes as it is.
TEST_F(MoireWrapper, EqualResolutionsPassEveryPiece) {
  COxaReduceMoire m;
  ASSERT_TRUE(m.Init(300, 120, 300, 300, 300, 120, 300, 300));
  EXPECT_EQ(m.Record().Handle, 0u);
  auto piece = GrayPiece(300, 60, 0, 300, 0, 60, 300);
  EXPECT_TRUE(m.First(*piece));
  EXPECT_EQ(piece->GetImageInfo().Height, 60u);
  EXPECT_TRUE(m.Last(*piece));
  EXPECT_TRUE(m.Complete(*piece));
  EXPECT_EQ(piece->GetImageInfo().Height, 60u);
}

TEST_F(MoireWrapper, TheReleaseFreesEveryStage) {
  COxaReduceMoire m;
  ASSERT_TRUE(m.Init(200, 80, 200, 200, 300, 120, 300, 300));
  EXPECT_NE(m.Record().Handle, 0u);
  EXPECT_EQ(m.Record().MaskFilterHState, 0u);
  m.Release();
  EXPECT_EQ(m.Record().Handle, 0u);
  EXPECT_NE(m.Record().MaskFilterHState, 0u);
  EXPECT_NE(m.Record().ResolutionConvertVState, 0u);
  EXPECT_EQ(m.Record().Phase, kMoireRelease);
}

TEST_F(MoireWrapper, ARefusedPageFailsAndKeepsThePiece) {
  COxaReduceMoire m;
  EXPECT_FALSE(m.Init(200, 80, 0, 200, 300, 120, 300, 300)) << "destination resolution 0";
  ASSERT_TRUE(m.Init(200, 80, 200, 200, 300, 120, 300, 300));
  auto bits = std::make_unique<COxaImageRaster>();
  VSImageInfo info = EmptyImageInfo();
  info.Width = 300;
  info.Height = 4;
  info.Bps = 1;
  info.Spp = 1;
  info.XRes = info.YRes = 300;
  ASSERT_TRUE(bits->CreateImageEx(info));
  EXPECT_FALSE(m.First(*bits));
  EXPECT_EQ(bits->GetImageInfo().Width, 300u);
}

}  // namespace
