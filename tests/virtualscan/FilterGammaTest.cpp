// The gamma step of the normal chain: the device filter's own tables chosen from the destination
// window and the drop-out page, rebuilt for every page; the driver's custom tables; the cancel
// value; and the re-sampling filter that leaves gamma to the re-sampling pass.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/virtualscan/FilterFixtures.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/filter/OxaBriskoFilter.h"

namespace {

using namespace filtertest;

// Values wrap at 256 through the cast. Ramp(16, 16) gives 0, 16, up to 240, which spreads a short
// line over the whole range.
std::vector<uint8_t> Ramp(uint32_t n, uint32_t step = 1) {
  std::vector<uint8_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * step);
  return v;
}

// The expected result of a gamma step: each sample replaced by the table entry it indexes.
std::vector<uint8_t> Mapped(const std::vector<uint8_t>& in, const GammaTable& t) {
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = t[in[i]];
  return out;
}

using DeviceGammaStep = FilterTest;

TEST_F(DeviceGammaStep, TablesFollowTheWindowAndTheFilterMode) {
  struct Case {
    const char* name;
    uint32_t spp, composition, filterMode, brightness, contrast;
    GammaTable expected;
  };
  GammaTable t1, t2, t3, identity;
  // The arguments are what the windows below should lead to. Brightness 0 becomes 128 and 200
  // stays 200; contrast 0 becomes 4, 255 becomes 7 and 36 becomes 1.
  BuildGammaT1(t1, 128, 4);
  BuildGammaT2(t2, 200, 7);
  BuildGammaT3(t3, 1);
  // Filter mode 3 must leave the samples as they are, whatever the window's composition would
  // choose.
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  const Case cases[] = {
      {.name = "colour", .spp = 3, .composition = kCompositionColor, .filterMode = 0, .brightness = 0, .contrast = 0,
       .expected = t1},
      {.name = "gray", .spp = 1, .composition = kCompositionGray, .filterMode = 0, .brightness = 200,
       .contrast = 255, .expected = t2},
      {.name = "bi-level", .spp = 1, .composition = kCompositionBiLevel, .filterMode = 0, .brightness = 0,
       .contrast = 36, .expected = t3},
      {.name = "filter mode 3", .spp = 1, .composition = kCompositionGray, .filterMode = 3, .brightness = 0,
       .contrast = 0, .expected = identity},
  };
  // Checks the ends of the colour table directly, because the colour ramp below stops at 254 and
  // does not reach the last entry.
  EXPECT_EQ(t1[0], 0);
  EXPECT_EQ(t1[255], 255);
  for (const Case& c : cases) {
    Window w;
    w.composition = c.composition;
    // Only the window asks for one bit; the samples given to the step are still 8-bit, as gamma
    // comes before the reduction to black and white.
    w.bitsPerPixel = c.composition == kCompositionBiLevel ? 1 : 8;
    w.brightness = c.brightness;
    w.contrast = c.contrast;
    SetWindow(m_Setting, DRIVER, w);
    ASSERT_TRUE(m_Setting.FilterControl(DRIVER).SetDataContent(ScanModeField::FrontFilterMode, c.filterMode));
    COxaBriskoFilter filter(&m_Setting);
    // Rounds the ramp down to whole pixels: three samples a pixel give 85 pixels and 255 bytes,
    // one sample gives all 256 values.
    auto image = Raster(Info(256 / c.spp, 1, 8, c.spp, PIXEL_ORDER, 256 / c.spp * c.spp), Ramp(256 / c.spp * c.spp));
    ASSERT_TRUE(filter.GRC(*image, COMPLETE_IMAGE, SCANNER, DRIVER, FRONT)) << c.name;
    EXPECT_EQ(Bytes(*image), Mapped(Ramp(256 / c.spp * c.spp), c.expected)) << c.name;
  }
}

TEST_F(DeviceGammaStep, EveryPageBuildsItsTablesAnew) {
  COxaBriskoFilter filter(&m_Setting);
  Window w;
  w.brightness = 60;
  SetWindow(m_Setting, DRIVER, w);
  auto first = Raster(Info(16, 1, 8, 1, PIXEL_ORDER, 16), Ramp(16, 16));
  // FIRST_IMAGE builds the tables from the window as it is now, with brightness 60.
  ASSERT_TRUE(filter.GRC(*first, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  w.brightness = 220;
  SetWindow(m_Setting, DRIVER, w);
  // The rest of the page keeps the page's tables...
  auto middle = Raster(Info(16, 1, 8, 1, PIXEL_ORDER, 16), Ramp(16, 16));
  // The window already says 220, but a middle piece must not pick that up, or one page would show
  // two brightnesses.
  ASSERT_TRUE(filter.GRC(*middle, MIDLE_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*middle), Bytes(*first));
  // ...the next page takes the window as it is then.
  auto next = Raster(Info(16, 1, 8, 1, PIXEL_ORDER, 16), Ramp(16, 16));
  ASSERT_TRUE(filter.GRC(*next, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  GammaTable bright;
  // Brightness 220 is used as it stands, and the contrast left at 0 gives 4.
  BuildGammaT2(bright, 220, 4);
  EXPECT_EQ(Bytes(*next), Mapped(Ramp(16, 16), bright));
}

TEST_F(DeviceGammaStep, CustomTablesCancelAndTheResamplingFilter) {
  // The driver's own gray table (GRC bit): every sample inverted.
  Window w;
  w.grc = 1;
  SetWindow(m_Setting, DRIVER, w);
  // Returns a pointer into the settings, so the table copied through it is the one the filter
  // reads later.
  COxaSendData* gray = m_Setting.FindGammaTable(0x02, FRONT);
  ASSERT_NE(gray, nullptr);
  std::vector<uint8_t> inverted(256);
  for (int i = 0; i < 256; ++i) inverted[i] = static_cast<uint8_t>(255 - i);
  ASSERT_TRUE(gray->Copy(inverted.data(), 256));
  COxaBriskoFilter filter(&m_Setting);
  auto image = Raster(Info(4, 1, 8, 1, PIXEL_ORDER, 4), {0, 1, 254, 255});
  ASSERT_TRUE(filter.GRC(*image, COMPLETE_IMAGE, SCANNER, DRIVER, FRONT));
  // An inverted table cannot be mistaken for a built one: 0 becomes 255 and 254 becomes 1.
  EXPECT_EQ(Bytes(*image), (std::vector<uint8_t>{255, 254, 1, 0}));

  COxaBriskoFilterForResampling resampling(&m_Setting);
  auto kept = Raster(Info(4, 1, 8, 1, PIXEL_ORDER, 4), {0, 1, 254, 255});
  // Uses the same settings, with the inverted table still in place. The step reports success but
  // must leave the samples alone, or gamma would be applied again in the re-sampling pass.
  ASSERT_TRUE(resampling.GRC(*kept, COMPLETE_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*kept), (std::vector<uint8_t>{0, 1, 254, 255}));

  vstest::SetFilterValue("CancelGamma", 1);
  // A new filter is made after the value is set. The inverted table is still present, so unchanged
  // samples show that the cancel value outranks it.
  COxaBriskoFilter cancelled(&m_Setting);
  auto same = Raster(Info(4, 1, 8, 1, PIXEL_ORDER, 4), {0, 1, 254, 255});
  ASSERT_TRUE(cancelled.GRC(*same, COMPLETE_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*same), (std::vector<uint8_t>{0, 1, 254, 255}));
}

TEST_F(DeviceGammaStep, DebugFileHoldsTheTable) {
  vstest::SetFilterValue("GammaDebug", 1);
  COxaBriskoFilter filter(&m_Setting);
  auto image = Raster(Info(4, 1, 8, 1, PIXEL_ORDER, 4), {0, 1, 2, 3});
  ASSERT_TRUE(filter.GRC(*image, COMPLETE_IMAGE, SCANNER, DRIVER, FRONT));
  GammaTable t2;
  BuildGammaT2(t2, 128, 4);
  // The file is plain text: a heading, the number of entries, then one entry a line, each line
  // ended by CR and LF.
  std::string expected = "trace gamma data\r\n256\r\n";
  for (uint8_t v : t2) expected += std::to_string(v) + "\r\n";
  // Opened as binary so that the line ends reach the comparison unchanged.
  std::ifstream in(Temp() / "GammaData", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected);
}

TEST_F(DeviceGammaStep, BaseFamilyGammaReachesEveryPage) {
  COxaNuvFilter filter(&m_Setting);
  std::vector<std::vector<uint8_t>> pages;
  for (int page = 0; page < 2; ++page) {
    for (VSImageStatus status : {FIRST_IMAGE, LAST_IMAGE}) {
      // Each page closes with an empty raster, which the step has to accept without any samples to
      // map.
      auto image = status == LAST_IMAGE ? std::make_unique<COxaImageRaster>()
                                        : Raster(Info(16, 1, 8, 1, PIXEL_ORDER, 16), Ramp(16, 16));
      ASSERT_TRUE(filter.GRC(*image, status, SCANNER, DRIVER, FRONT)) << page;
      if (image->GetSize() != 0) pages.push_back(Bytes(*image));
    }
  }
  ASSERT_EQ(pages.size(), 2u);
  // Makes sure gamma did something; otherwise two untouched pages would pass the comparison below.
  EXPECT_NE(pages[0], Ramp(16, 16));
  // Equal input must give equal output on the second page, so closing the first page must not lose
  // or alter the tables.
  EXPECT_EQ(pages[1], pages[0]);
}

}  // namespace
