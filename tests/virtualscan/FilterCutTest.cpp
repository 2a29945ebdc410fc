// Lines and columns cut across the pieces of a page: the base family's cut-off of the front/back
// offset and its centred crop, and the re-sampling pass's cut-out of a new area.
#include <gtest/gtest.h>

#include "tests/virtualscan/FilterFixtures.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/filter/OxaBriskoFilter.h"

namespace {

using namespace filtertest;

// A gray piece of `lines` lines of `width` pixels whose line y (page line first + y) holds the
// byte first + y.
std::unique_ptr<COxaImageRaster> Lines(uint32_t first, uint32_t lines, uint32_t width = 4) {
  std::vector<uint8_t> bytes(size_t{lines} * width);
  // The cast wraps at 256, so line numbers can be told apart within the first 256 lines of a page;
  // the lines compared below stay under that.
  for (uint32_t y = 0; y < lines; ++y) std::fill_n(bytes.begin() + size_t{y} * width, width, uint8_t(first + y));
  return Raster(Info(width, lines, 8, 1, PIXEL_ORDER, width), bytes);
}

std::vector<uint8_t> FirstColumn(COxaImageRaster& r) {
  std::vector<uint8_t> column;
  const std::vector<uint8_t> b = Bytes(r);
  // Steps by Sync, the bytes per line, so the column is still right when a cut has changed the
  // line's length.
  for (uint32_t y = 0; y < r.Info().Height; ++y) column.push_back(b[size_t{y} * r.Info().Sync]);
  return column;
}

std::vector<uint8_t> Span(uint32_t first, uint32_t count) {
  std::vector<uint8_t> v(count);
  for (uint32_t i = 0; i < count; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// The filter counts lines from call to call, so the tests feed pieces in page order and use a new
// or reset filter for each page.
class CutOff : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    // A two-sided scan, window 200 lines long at 300 dpi; the back reads 40 lines (3387 µm) early.
    Window w;
    w.length = 200 * kMud / 300;
    for (uint32_t d = 0; d < kDirectionCount; ++d) SetWindow(m_Setting, d, w);
    ASSERT_TRUE(m_Setting.ReadControl(DRIVER).SetDataContent(ScanModeField::ScanSide, 2));
    // 3387 µm at 300 dpi is 3387 × 300 / 25400 = 40 lines; the negative sign makes the front the
    // side that loses them.
    SetFrontBackOffset(m_Setting, -3387);
  }

  // Heights of the pieces of 32 lines after the cut-off on the side.
  std::vector<uint32_t> Heights(COxaNuvFilter& filter, VSSide side, uint32_t pieces) {
    std::vector<uint32_t> heights;
    for (uint32_t i = 0; i < pieces; ++i) {
      auto piece = Lines(32 * i, 32);
      EXPECT_TRUE(filter.CutOffSet(*piece, i == 0 ? FIRST_IMAGE : MIDLE_IMAGE, SCANNER, DRIVER, side));
      // A piece that is cut away entirely has no bytes left, and its size is what tells, so it is
      // recorded as height 0.
      heights.push_back(piece->GetSize() == 0 ? 0 : piece->Info().Height);
      // Heights alone do not show which end was cut. The second piece's column does, as that is
      // where the 40-line cut ends.
      if (i == 1) m_SecondPiece = piece->GetSize() ? FirstColumn(*piece) : std::vector<uint8_t>{};
    }
    return heights;
  }
  std::vector<uint8_t> m_SecondPiece;  // its first column
};

TEST_F(CutOff, TheLateSideLosesItsFirstLinesTheOtherItsTail) {
  ASSERT_EQ(m_Setting.GetCutOffsetLines(), -40);
  COxaBriskoFilter front(&m_Setting);
  EXPECT_EQ(Heights(front, FRONT, 4), (std::vector<uint32_t>{0, 24, 32, 32}));
  EXPECT_EQ(m_SecondPiece, Span(40, 24));
  COxaBriskoFilter back(&m_Setting);
  EXPECT_EQ(Heights(back, BACK, 8), (std::vector<uint32_t>{32, 32, 32, 32, 32, 32, 8, 0}));
}

TEST_F(CutOff, OneSidedOrCancelledScansAreNotCut) {
  vstest::SetFilterValue("CancelCutOff", 1);
  COxaBriskoFilter cancelled(&m_Setting);
  EXPECT_EQ(Heights(cancelled, FRONT, 2), (std::vector<uint32_t>{32, 32}));
  vstest::SetFilterValue("CancelCutOff", 0);
  for (uint32_t scanSide : {0u, 1u}) {
    ASSERT_TRUE(m_Setting.ReadControl(DRIVER).SetDataContent(ScanModeField::ScanSide, scanSide));
    COxaBriskoFilter oneSided(&m_Setting);
    auto piece = Lines(0, 32);
    ASSERT_TRUE(oneSided.CutOffSet(*piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
    EXPECT_EQ(piece->Info().Height, 32u) << scanSide;
  }
}

// The cancel value is taken up at the start of a page. The second piece therefore still loses the
// 8 lines that remain of the 40, and the new value counts only after ResetBatch.
TEST_F(CutOff, ACancelChangedMidPageHoldsFromTheNextPage) {
  COxaBriskoFilter filter(&m_Setting);
  auto piece = Lines(0, 32);
  ASSERT_TRUE(filter.CutOffSet(*piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(piece->GetSize(), 0u);
  vstest::SetFilterValue("CancelCutOff", 1);
  piece = Lines(32, 32);
  ASSERT_TRUE(filter.CutOffSet(*piece, MIDLE_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(FirstColumn(*piece), Span(40, 24));
  filter.ResetBatch();
  EXPECT_EQ(Heights(filter, FRONT, 2), (std::vector<uint32_t>{32, 32}));
  vstest::SetFilterValue("CancelCutOff", 0);
}

// Without the reset the 40 lines would already be used up, and the second run would come out uncut
// as 32, 32.
TEST_F(CutOff, ResetBatchStartsTheCountsAgain) {
  COxaBriskoFilter filter(&m_Setting);
  EXPECT_EQ(Heights(filter, FRONT, 2), (std::vector<uint32_t>{0, 24}));
  filter.ResetBatch();
  EXPECT_EQ(Heights(filter, FRONT, 2), (std::vector<uint32_t>{0, 24}));
}

using BaseFamilyCrop = FilterTest;

// The spare width is split evenly: (8 − 4) / 2 = 2 columns go on each side, leaving 2 to 5.
TEST_F(BaseFamilyCrop, CentresTheDriversWidthAndRefusesAWiderOne) {
  Window scanner;
  scanner.width = 8 * kMud / 300;
  SetWindow(m_Setting, SCANNER, scanner);
  Window driver;
  driver.width = 4 * kMud / 300;
  SetWindow(m_Setting, DRIVER, driver);
  COxaNuvFilter filter(&m_Setting);
  auto line = Raster(Info(8, 1, 8, 1, PIXEL_ORDER, 8), {0, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_TRUE(filter.CutOutVertical(*line, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*line), (std::vector<uint8_t>{2, 3, 4, 5}));

  driver.width = 10 * kMud / 300;
  SetWindow(m_Setting, DRIVER, driver);
  auto wide = Raster(Info(8, 1, 8, 1, PIXEL_ORDER, 8), {0, 1, 2, 3, 4, 5, 6, 7});
  // Ten pixels cannot be cut from a line of eight. The same filter is used, so the changed window
  // has to be noticed on this call, and a refusal leaves the piece as it was.
  EXPECT_FALSE(filter.CutOutVertical(*wide, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*wide), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// CalcCutOut has to run first: it works out the plan for a side from the windows, and each CutOut
// call then uses up part of that plan.
class CutOut : public FilterTest {
 protected:
  // The stored page: 320 lines of 8 pixels at 300 dpi; the re-sampling area starts 100 lines and
  // 2 columns in and is 150 lines by 4 columns.
  void SetUp() override {
    FilterTest::SetUp();
    Window driver;
    driver.width = 8 * kMud / 300;
    driver.length = 320 * kMud / 300;
    SetWindow(m_Setting, DRIVER, driver);
    SetWindow(m_Setting, SCANNER, driver);
    Window area = driver;
    area.ulx = 2 * kMud / 300;
    area.uly = 100 * kMud / 300;
    area.width = 4 * kMud / 300;
    area.length = 150 * kMud / 300;
    SetWindow(m_Setting, RESAMPLING, area);
  }
};

TEST_F(CutOut, AreaIsTakenAcrossPiecesOfTheStoredPage) {
  COxaBriskoFilter filter(&m_Setting);
  auto first = Lines(0, 64, 8);
  filter.CalcCutOut(*first, false);
  const COxaCutOut* cut = filter.CutOutOf(FRONT);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->offsetX, 2);
  EXPECT_EQ(cut->offsetY, 100);
  EXPECT_EQ(cut->newWidth, 4);
  EXPECT_EQ(cut->newLength, 150);

  const struct {
    uint32_t first, kept;
  } expected[] = {{0, 0}, {100, 28}, {128, 64}, {192, 58}, {0, 0}};
  for (uint32_t i = 0; i < 5; ++i) {
    auto piece = Lines(64 * i, 64, 8);
    ASSERT_TRUE(filter.CutOut(*piece, i == 0 ? FIRST_IMAGE : MIDLE_IMAGE, DRIVER, RESAMPLING, FRONT));
    const uint32_t height = piece->GetSize() == 0 ? 0 : piece->Info().Height;
    EXPECT_EQ(height, expected[i].kept) << "piece " << i;
    if (i == 0) {
      // The plan is changed in place: the 64 lines dropped with piece 0 leave 100 − 64 = 36 to
      // skip.
      EXPECT_EQ(filter.CutOutOf(FRONT)->offsetY, 36);
    }
    if (height) {
      EXPECT_EQ(piece->Info().Width, 4u);
      EXPECT_EQ(FirstColumn(*piece), Span(expected[i].first, expected[i].kept));
    }
  }
  // The normal pass never cuts.
  auto normal = Lines(0, 64, 8);
  // The direction pair decides, not the plan: from SCANNER to DRIVER the piece passes whole,
  // although the area is already used up.
  ASSERT_TRUE(filter.CutOut(*normal, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(normal->Info().Height, 64u);
}

// An area as large as the stored page must leave the bytes untouched.
TEST_F(CutOut, EqualWindowsPassAndALeftAreaStartsAtColumnZero) {
  COxaBriskoFilter filter(&m_Setting);
  SetWindow(m_Setting, RESAMPLING, [] {
    Window w;
    w.width = 8 * kMud / 300;
    w.length = 320 * kMud / 300;
    return w;
  }());
  auto piece = Lines(0, 64, 8);
  filter.CalcCutOut(*piece, false);
  ASSERT_TRUE(filter.CutOut(*piece, FIRST_IMAGE, DRIVER, RESAMPLING, FRONT));
  EXPECT_EQ(Bytes(*piece), Bytes(*Lines(0, 64, 8)));

  Window left;
  // The cast comes before the minus so that the negation is done on a signed value. A start left
  // of the page is then held at column 0.
  left.ulx = -static_cast<int32_t>(kMud);
  left.width = 4 * kMud / 300;
  SetWindow(m_Setting, RESAMPLING, left);
  filter.CalcCutOut(*piece, false);
  EXPECT_EQ(filter.CutOutOf(FRONT)->offsetX, 0);
}

// The windows still say 8 by 320, but with auto size on, the plan takes 6 by 77 from the raster it
// is given.
TEST_F(CutOut, AutoSizeTakesTheStoredPagesOwnSize) {
  ASSERT_TRUE(m_Setting.ReadControl(SCANNER).SetDataContent(ScanModeField::AUTO_SIZE, 1));
  COxaBriskoFilter filter(&m_Setting);
  auto page = Lines(0, 77, 6);
  filter.CalcCutOut(*page, true);
  EXPECT_EQ(filter.CutOutOf(FRONT)->width, 6);
  EXPECT_EQ(filter.CutOutOf(FRONT)->length, 77);
}

// Cutting works on pieces with whole-byte samples, so one-bit data and a page handed over as
// COMPLETE_IMAGE return false. An empty piece has nothing to cut and succeeds, even as the last
// one.
TEST_F(CutOut, BiLevelAndWholePagePiecesAreRefused) {
  COxaBriskoFilter filter(&m_Setting);
  auto page = Lines(0, 64, 8);
  filter.CalcCutOut(*page, false);
  auto bits = Raster(Info(8, 2, 1, 1, PIXEL_ORDER, 1), {0xF0, 0x0F});
  EXPECT_FALSE(filter.CutOut(*bits, FIRST_IMAGE, DRIVER, RESAMPLING, FRONT));
  EXPECT_FALSE(filter.CutOut(*page, COMPLETE_IMAGE, DRIVER, RESAMPLING, FRONT));
  COxaImageRaster empty;
  EXPECT_TRUE(filter.CutOut(empty, LAST_IMAGE, DRIVER, RESAMPLING, FRONT));
}

}  // namespace
