// The re-sampling pass over a stored page and over pieces still arriving: the new area at the new
// resolution, the stored page the same afterwards (on failure too), the same output every time,
// and the side it works on.
#include <gtest/gtest.h>

#include "tests/virtualscan/FilterFixtures.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/VsError.h"
#include "virtualscan/filter/OxaBriskoFilter.h"

namespace {

using namespace filtertest;

constexpr uint32_t kWidth = 40, kLength = 120, kPiece = 32;

std::vector<uint8_t> PageBytes(uint32_t bytesPerPixel = 1) {
  std::vector<uint8_t> page(size_t{kWidth} * kLength * bytesPerPixel);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return page;
}

// The stored page as the driver-side stage keeps it: a list of pieces of kPiece lines.
void Store(COxaImageRaster& page, const std::vector<uint8_t>& bytes, uint32_t bps = 8, uint32_t order = PIXEL_ORDER) {
  const uint32_t line = kWidth * bps / 8;
  for (uint32_t y = 0; y < kLength; y += kPiece) {
    const uint32_t n = std::min(kPiece, kLength - y);
    auto piece = Raster(Info(kWidth, n, bps, 1, order, line),
                        std::vector<uint8_t>(bytes.begin() + size_t{y} * line, bytes.begin() + size_t{y + n} * line));
    ASSERT_TRUE(page.PutContent(*piece));
  }
}

class Resample : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    vstest::SetFilterValue("CancelGamma", 1);
    Window driver;
    driver.width = kWidth * kMud / 300;
    driver.length = kLength * kMud / 300;
    for (uint32_t d = 0; d < kDirectionCount; ++d) SetWindow(m_Setting, d, driver);
    // The area 10 columns and 20 lines in, 20 x 60 pixels, at 150 dpi.
    Window area = driver;
    area.xres = area.yres = 150;
    area.ulx = 10 * kMud / 300;
    area.uly = 20 * kMud / 300;
    area.width = 20 * kMud / 300;
    area.length = 60 * kMud / 300;
    SetWindow(m_Setting, RESAMPLING, area);
  }
};

TEST_F(Resample, StoredPageGivesTheAreaAtTheNewResolutionTwiceAlike) {
  const std::vector<uint8_t> bytes = PageBytes();
  COxaImageRaster stored;
  Store(stored, bytes);
  COxaBriskoFilterForResampling filter(&m_Setting);
  COxaImageRaster first, second;
  ASSERT_EQ(filter.Resample(stored, first), kVsOk);
  const VSImageInfo& info = first.GetImageInfo();
  EXPECT_EQ(info.Width, 10u);
  EXPECT_EQ(info.Height, 30u);
  EXPECT_EQ(info.XRes, 150u);
  EXPECT_EQ(Bytes(stored), bytes);
  EXPECT_EQ(stored.Info().Height, kLength);

  ASSERT_EQ(filter.Resample(stored, second), kVsOk);
  EXPECT_EQ(Bytes(second), Bytes(first));
  EXPECT_EQ(Bytes(stored), bytes);

  // Pixel (0, 0) of the area averages page pixels (10..11, 20..21).
  const std::vector<uint8_t> out = Bytes(first);
  const uint32_t sum = bytes[20 * kWidth + 10] + bytes[20 * kWidth + 11] + bytes[21 * kWidth + 10] +
                       bytes[21 * kWidth + 11];
  EXPECT_NEAR(out[0], sum / 4.0, 1.0);
}

// The scanner marks its gray pieces line-ordered, as its colour ones: the pass takes them as gray,
// whole or piece by piece.
TEST_F(Resample, GrayMarkedLineOrderedAsTheScannerMarksItIsResampledAsGray) {
  const std::vector<uint8_t> bytes = PageBytes();
  COxaImageRaster plain, marked;
  Store(plain, bytes);
  Store(marked, bytes, 8, LINE_ORDER);
  COxaBriskoFilterForResampling filter(&m_Setting);
  COxaImageRaster want, whole;
  ASSERT_EQ(filter.Resample(plain, want), kVsOk);
  ASSERT_EQ(filter.Resample(marked, whole), kVsOk);
  EXPECT_EQ(Bytes(whole), Bytes(want));

  std::vector<uint8_t> pieces;
  for (uint32_t y = 0; y < kLength; y += kPiece) {
    const uint32_t n = std::min(kPiece, kLength - y);
    auto piece = Raster(Info(kWidth, n, 8, 1, LINE_ORDER, kWidth),
                        std::vector<uint8_t>(bytes.begin() + size_t{y} * kWidth, bytes.begin() + size_t{y + n} * kWidth));
    ASSERT_EQ(filter.Resample(*piece, y == 0 ? FIRST_IMAGE : MIDLE_IMAGE), kVsOk) << y;
    const std::vector<uint8_t> out = Bytes(*piece);
    pieces.insert(pieces.end(), out.begin(), out.end());
  }
  COxaImageRaster last;
  ASSERT_EQ(filter.Resample(last, LAST_IMAGE), kVsOk);
  const std::vector<uint8_t> rest = Bytes(last);
  pieces.insert(pieces.end(), rest.begin(), rest.end());
  EXPECT_EQ(pieces, Bytes(want));
}

TEST_F(Resample, EmptyStoredPageGivesAnEmptyPage) {
  COxaImageRaster stored, out;
  COxaBriskoFilter filter(&m_Setting);
  EXPECT_EQ(filter.Resample(stored, out), kVsOk);
  EXPECT_EQ(out.GetSize(), 0u);
}

int32_t g_Notified = 0;
int32_t Notify(int32_t code, void*) {
  g_Notified = code;
  return 0;
}

TEST_F(Resample, RefusedFormatFailsAndLeavesTheStoredPageWhole) {
  // 16-bit samples have no converter; the resolutions differ, so the pass cannot go on.
  std::vector<uint8_t> bytes = PageBytes(2);
  COxaImageRaster stored;
  Store(stored, bytes, 16);
  const uint32_t height = stored.Info().Height;
  COxaBriskoFilter filter(&m_Setting);
  filter.SetErrorNotification(Notify, nullptr);
  COxaImageRaster out;
  g_Notified = 0;
  EXPECT_EQ(filter.Resample(stored, out), kVsUnexpected);
  EXPECT_EQ(g_Notified, kVsUnexpected);
  EXPECT_EQ(Bytes(stored), bytes);
  EXPECT_EQ(stored.Info().Height, height);
}

TEST_F(Resample, PiecesOfAFrontPageAreCutWithTheFrontWindows) {
  // The settings name the back; the piece form serves the front and must cut by the front's area.
  m_Setting.m_CurrentSide = BACK;
  Window backArea;
  backArea.width = 4 * kMud / 300;
  backArea.length = 4 * kMud / 300;
  FillWindow(m_Setting.Window(RESAMPLING, BACK), backArea);
  const std::vector<uint8_t> bytes = PageBytes();
  COxaBriskoFilter filter(&m_Setting);
  uint32_t lines = 0;
  for (uint32_t y = 0; y < kLength; y += kPiece) {
    const uint32_t n = std::min(kPiece, kLength - y);
    auto piece = Raster(Info(kWidth, n, 8, 1, PIXEL_ORDER, kWidth),
                        std::vector<uint8_t>(bytes.begin() + size_t{y} * kWidth, bytes.begin() + size_t{y + n} * kWidth));
    ASSERT_EQ(filter.Resample(*piece, y == 0 ? FIRST_IMAGE : MIDLE_IMAGE), kVsOk) << y;
    if (piece->GetSize() != 0) {
      EXPECT_EQ(piece->Info().Width, 10u);
      lines += piece->Info().Height;
    }
  }
  COxaImageRaster last;
  ASSERT_EQ(filter.Resample(last, LAST_IMAGE), kVsOk);
  EXPECT_EQ(lines + (last.GetSize() ? last.Info().Height : 0), 30u);
}

}  // namespace
