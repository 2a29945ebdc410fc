// The device filter's shading step over rasters: gains made from the calibration's lines, samples
// corrected to 8 bits and pixel order, the cancel value, the debug files, and blank padding pieces
// through the flat levels at either depth.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/virtualscan/FilterFixtures.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/filter/OxaBriskoFilter.h"

namespace {

using namespace filtertest;

std::vector<uint8_t> Words(std::initializer_list<uint16_t> values) {
  std::vector<uint8_t> bytes;
  for (uint16_t v : values) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  return bytes;
}

// Shading lines of a gray side: black 1600 (100 after the shift to 12 bits), white 2600, so the
// white level is 1000 and the default gray target 4312 gives gain 17661.
class Shading : public FilterTest {
 protected:
  void LoadGray(COxaBriskoFilter& filter, uint32_t width = 2) {
    std::vector<uint8_t> black, white;
    for (uint32_t i = 0; i < width; ++i) {
      auto b = Words({1600}), w = Words({2600});
      black.insert(black.end(), b.begin(), b.end());
      white.insert(white.end(), w.begin(), w.end());
    }
    auto blackLine = Raster(Info(width, 1, 16, 1, PIXEL_ORDER, 2 * width), black);
    auto whiteLine = Raster(Info(width, 1, 16, 1, PIXEL_ORDER, 2 * width), white);
    ASSERT_TRUE(filter.SetShadingData(*blackLine, *whiteLine, FRONT));
  }
};

TEST_F(Shading, GainsAndCorrectedSamplesOfBothDepths) {
  COxaBriskoFilter filter(&m_Setting);
  LoadGray(filter);
  const ShadingSideData& data = filter.ShadingData(FRONT);
  const auto* gains = reinterpret_cast<const uint16_t*>(const_cast<COxaImageRaster&>(data.gain).GetBuffer());
  EXPECT_EQ(gains[0], 17661);
  EXPECT_EQ(data.flatGain[SHADING_GRAY], 17661);
  EXPECT_EQ(data.flatBlack[SHADING_GRAY], 100);

  // 8-bit: (200 - 100) x 17661 >> 12 = 431, kept at 255; (150 - 100) gives 215; below black 0.
  auto eight = Raster(Info(2, 2, 8, 1, PIXEL_ORDER, 2), {200, 150, 99, 100});
  ASSERT_TRUE(filter.Shading(*eight, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*eight), (std::vector<uint8_t>{255, 215, 0, 0}));

  // 16-bit: (600 - 100) x 17661 >> 16 = 134, into a new 8-bit raster.
  auto sixteen = Raster(Info(2, 1, 16, 1, PIXEL_ORDER, 4), Words({600, 1100}));
  ASSERT_TRUE(filter.Shading(*sixteen, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(sixteen->Info().Bps, 8u);
  EXPECT_EQ(Bytes(*sixteen), (std::vector<uint8_t>{134, 255}));
}

TEST_F(Shading, ColourPlanesBecomePixelsWithEachPlanesGain) {
  COxaBriskoFilter filter(&m_Setting);
  // One column; black 0; white levels 4281, 4365 and 4362 make every gain 4096 with the default
  // colour targets, so samples pass through unchanged, now side by side.
  auto black = Raster(Info(1, 1, 16, 3, LINE_ORDER, 2), Words({0, 0, 0}));
  auto white = Raster(Info(1, 1, 16, 3, LINE_ORDER, 2), Words({4281, 4365, 4362}));
  ASSERT_TRUE(filter.SetShadingData(*black, *white, FRONT));
  auto planes = Raster(Info(2, 1, 8, 3, LINE_ORDER, 2), {10, 11, 20, 21, 30, 31});
  // The shading line is one column wide: a wider image is refused rather than read past the data.
  EXPECT_FALSE(filter.Shading(*planes, FIRST_IMAGE, SCANNER, DRIVER, FRONT));

  auto one = Raster(Info(1, 2, 8, 3, LINE_ORDER, 1), {10, 20, 30, 40, 50, 60});
  ASSERT_TRUE(filter.Shading(*one, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(one->Info().Order, static_cast<uint32_t>(PIXEL_ORDER));
  EXPECT_EQ(one->Info().Sync, 3u);
  EXPECT_EQ(Bytes(*one), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
}

TEST_F(Shading, CancelledShadingPassesEightBitAndDividesSixteenBit) {
  vstest::SetFilterValue("CancelShading", 1);
  COxaBriskoFilter filter(&m_Setting);
  LoadGray(filter);
  auto eight = Raster(Info(2, 1, 8, 1, PIXEL_ORDER, 2), {200, 7});
  ASSERT_TRUE(filter.Shading(*eight, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*eight), (std::vector<uint8_t>{200, 7}));
  auto sixteen = Raster(Info(2, 1, 16, 1, PIXEL_ORDER, 4), Words({1600, 4095}));
  ASSERT_TRUE(filter.Shading(*sixteen, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*sixteen), (std::vector<uint8_t>{100, 255}));
}

TEST_F(Shading, BlankPaddingPiecesTakeTheFlatLevelsAtEitherDepth) {
  COxaBriskoFilter filter(&m_Setting);
  LoadGray(filter);
  auto eight = Raster(Info(2, 1, 8, 1, PIXEL_ORDER, 2), {150, 150});
  eight->SetBlankSpace(true);
  ASSERT_TRUE(filter.Shading(*eight, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*eight), (std::vector<uint8_t>{215, 215}));

  // A 16-bit padding piece is the same background, not black.
  auto sixteen = Raster(Info(2, 1, 16, 1, PIXEL_ORDER, 4), Words({600, 600}));
  sixteen->SetBlankSpace(true);
  ASSERT_TRUE(filter.Shading(*sixteen, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*sixteen), (std::vector<uint8_t>{134, 134}));
  EXPECT_TRUE(sixteen->IsBlankSpace());
}

TEST_F(Shading, WithoutShadingDataSixteenBitIsNarrowedForPacking) {
  COxaBriskoFilter filter(&m_Setting);
  auto sixteen = Raster(Info(2, 1, 16, 1, PIXEL_ORDER, 4), Words({0x654, 0x1000}));
  ASSERT_TRUE(filter.Shading(*sixteen, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(sixteen->Info().Bps, 8u);
  EXPECT_EQ(sixteen->Info().Sync, 4u);  // left for Packing1
  const std::vector<uint8_t> bytes = Bytes(*sixteen);
  EXPECT_EQ(bytes[0], 0x65);
  EXPECT_EQ(bytes[1], 0xFF);
}

// Without calibration a colour piece still leaves the step in pixel order with its own levels, so
// that a gray page can be made of it.
TEST_F(Shading, WithoutShadingDataColourPlanesBecomePixelsAndThenGray) {
  struct Case {
    uint32_t bps;
    std::vector<uint8_t> planes;  // one line of two pixels: red, green and blue planes
  };
  const Case cases[] = {
      {.bps = 8, .planes = {10, 200, 20, 100, 30, 50}},
      {.bps = 16, .planes = Words({0x0A0, 0xC80, 0x140, 0x640, 0x1E0, 0x320})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bps);
    COxaBriskoFilter filter(&m_Setting);
    auto colour = Raster(Info(2, 1, c.bps, 3, LINE_ORDER, 2 * c.bps / 8), c.planes);
    ASSERT_TRUE(filter.Shading(*colour, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
    EXPECT_EQ(colour->Info().Order, static_cast<uint32_t>(PIXEL_ORDER));
    EXPECT_EQ(colour->Info().Bps, 8u);
    EXPECT_EQ(colour->Info().Sync, 6u);
    EXPECT_EQ(Bytes(*colour), (std::vector<uint8_t>{10, 20, 30, 200, 100, 50}));
    ASSERT_TRUE(filter.ColorToGray(*colour, FIRST_IMAGE, SCANNER, DRIVER, FRONT)) << "the driver's window is gray";
    EXPECT_EQ(Bytes(*colour), (std::vector<uint8_t>{(299 * 10 + 587 * 20 + 114 * 30) / 1000,
                                                    (299 * 200 + 587 * 100 + 114 * 50) / 1000}));
  }
}

TEST_F(Shading, DebugFilesListTheLines) {
  vstest::SetFilterValue("ShadingDebug", 1);
  COxaBriskoFilter filter(&m_Setting);
  LoadGray(filter);
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {.name = "ShadingBlackData.log", .text = "2\r\n1600\r\n1600\r\n"},
      {.name = "ShadingWhiteData.log", .text = "2\r\n17661\r\n17661\r\n"},
      {.name = "ShadingWhiteRawData.log", .text = "2\r\n2600\r\n2600\r\n"},
  };
  for (const auto& f : files) {
    std::ifstream in(Temp() / f.name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, f.text) << f.name;
  }
}

}  // namespace
