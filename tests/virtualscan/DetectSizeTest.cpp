// COxaDetectSize adds the library's per-piece answers up into the page's paper rectangle.

#include <gtest/gtest.h>

#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/ImageLibraryFixture.h"
#include "virtualscan/imagelib/DetectSize.h"

namespace {

using imagelibtest::GrayPiece;

class DetectSizeWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Sysroot.InstallStage();
    ASSERT_TRUE(m_Detector.Initialize());
  }
  // Pieces of 100 lines, 520 pixels, the paper from x 10 for 500 pixels over (y0, y1) of each piece.
  void FeedPieces(uint32_t dpi) {
    const uint32_t bands[][2] = {{0, 0}, {40, 100}, {0, 100}, {0, 30}};
    for (const auto& band : bands) {
      auto piece = GrayPiece(520, 100, 10, 510, band[0], band[1], dpi);
      ASSERT_TRUE(m_Detector.DetectSize(*piece, 0));
    }
  }

  m470test::TestSysroot m_Sysroot;
  COxaDetectSize m_Detector;
};

TEST_F(DetectSizeWrapper, PiecesAddUpAsTheFilterExpects) {
  FeedPieces(300);
  EXPECT_EQ(m_Detector.Uly(), 140u);
  EXPECT_EQ(m_Detector.Length(), 190u);
  EXPECT_EQ(m_Detector.TmpLength(), 70u);
  EXPECT_EQ(m_Detector.Ulx(), 10u);
  EXPECT_EQ(m_Detector.Rulx(), 10u);
  uint32_t x, y, w, l;
  ASSERT_TRUE(m_Detector.GetAutoSizeResult(x, y, w, l, 1200));
  EXPECT_EQ(x, 40u);
  EXPECT_EQ(y, 560u);
  EXPECT_EQ(w, 2000u);
  EXPECT_EQ(l, 760u);
}

// 250 dpi does not divide 1200: the unit's quotient alone (4) would make every result 17 % short.
TEST_F(DetectSizeWrapper, ResolutionsThatDoNotDivideTheUnitScaleExactly) {
  FeedPieces(250);
  uint32_t x, y, w, l;
  ASSERT_TRUE(m_Detector.GetAutoSizeResult(x, y, w, l, 1200));
  EXPECT_EQ(x, 48u);
  EXPECT_EQ(y, 672u);
  EXPECT_EQ(w, 2400u);
  EXPECT_EQ(l, 912u);
}

TEST_F(DetectSizeWrapper, ResolutionZeroLeavesPixels) {
  FeedPieces(0);
  uint32_t x, y, w, l;
  ASSERT_TRUE(m_Detector.GetAutoSizeResult(x, y, w, l, 1200));
  EXPECT_EQ(x, 10u);
  EXPECT_EQ(y, 140u);
  EXPECT_EQ(w, 500u);
  EXPECT_EQ(l, 190u);
}

// Without paper in any piece the answer is no rectangle, not one built from the start markers.
TEST_F(DetectSizeWrapper, NoPaperGivesNoRectangle) {
  auto piece = GrayPiece(520, 100, 0, 0, 0, 0, 300);
  ASSERT_TRUE(m_Detector.DetectSize(*piece, 0));
  uint32_t x = 1, y = 1, w = 1, l = 1;
  ASSERT_TRUE(m_Detector.GetAutoSizeResult(x, y, w, l, 1200));
  EXPECT_EQ(x | y | w | l, 0u);
}

TEST_F(DetectSizeWrapper, InitializeStartsAgain) {
  FeedPieces(300);
  ASSERT_TRUE(m_Detector.Initialize());
  EXPECT_EQ(m_Detector.Ulx(), 0xFFFFFFFFu);
  EXPECT_EQ(m_Detector.Length(), 0u);
  EXPECT_EQ(m_Detector.Uly(), 0u);
}

TEST_F(DetectSizeWrapper, EmptyAndUnreadablePieces) {
  COxaImageRaster empty;
  EXPECT_TRUE(m_Detector.DetectSize(empty, 0));
  VSImageInfo info = EmptyImageInfo();
  info.Width = info.Sync = 8;
  info.Height = 2;
  info.Bps = 1;  // not a depth the library measures
  info.Spp = 1;
  COxaImageRaster oneBit;
  ASSERT_TRUE(oneBit.CreateImageEx(info));
  EXPECT_FALSE(m_Detector.DetectSize(oneBit, 0));
}

}  // namespace
