// A uniform gray sheet scanned through the virtual scanner's entry points on a simulated M-470
// with a physical sensor: SCAN calibrates, the edit stage runs the device filter's own chain
// (shading to the flat level of paper x shading target / 16) and then the normal chain, whose device
// gamma for a gray window (default brightness and contrast: 290 x v^(1/1.2) + 8) brings every level
// from 82 % of the white reference up to 255. A light sheet therefore reads 255 in every column, a
// darker one its point on the curve, and with the gamma cancelled the flat level itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tests/virtualscan/ScanPipelineFixture.h"
#include "virtualscan/settings/OxaRegistry.h"

namespace {

using vstest::Job;

constexpr uint32_t kWidth = 2552;
constexpr double kShadingTarget = 4312;

class CalibratedScanTest : public vstest::ScanPipelineTest {
 protected:
  CalibratedScanTest() { device().SetSensorProfile(m470sim::sensor::SensorProfile{}); }

  // The page of one sheet of the paper level, as the driver reads it.
  std::vector<uint8_t> ScanSheet(uint8_t paper) {
    m470sim::pages::PageSpec sheet;
    sheet.document.kind = m470sim::pages::DocumentKind::Blank;
    sheet.document.paper = {paper, paper, paper};
    sheet.document.specks = 0;
    sheet.noise = 0;
    sheet.paperLengthMm = 60;
    sheet.offsetYmm = 1;
    device().LoadSheet({.front = sheet, .back = std::nullopt});
    const Job job{.name = "gray", .pages = 1};
    SendJobSettings(job);
    if (Scan(job) != 0) return {};
    std::vector<uint8_t> page = ReadSide();
    std::array<uint8_t, 16> margins{};
    const uint8_t readMargins[10] = {0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0};
    EXPECT_EQ(m_Vs.ExecRead(readMargins, margins.data(), margins.size()), 0);
    // The batch goes on feeding until the device finds no further sheet: the next sheet, loaded
    // before that, would be this batch's. The load that reports the empty tray comes after the last
    // feed.
    int32_t loaded = 0;
    EXPECT_TRUE(ReadSide(&loaded).empty());
    EXPECT_EQ(loaded, kVsSenseForDriver);
    EXPECT_TRUE(m_LastSense.IsSense(3, 0x3A00)) << "the device found no further sheet";
    return page;
  }
  void SetFilter(const char* name, uint32_t value) {
    for (const std::string& scanner : {GetVScanKeyName(), GetVScanKeyName("OxaVSBrisko")}) {
      COxaRegistry filter;
      ASSERT_TRUE(filter.Open(scanner + "\\Filter"));
      ASSERT_TRUE(filter.SetDWord(name, value));
    }
  }
};

// Every column's median over the sheet's middle, clear of its edges, lies within the tolerance.
void ExpectColumnsNear(const std::vector<uint8_t>& page, double level, double tolerance) {
  ASSERT_GE(page.size(), size_t{kWidth} * 250);
  for (uint32_t x = 60; x < 2400; ++x) {
    std::vector<int> column;
    for (uint32_t y = 50; y < 250; y += 5) column.push_back(page[size_t{y} * kWidth + x]);
    std::nth_element(column.begin(), column.begin() + column.size() / 2, column.end());
    ASSERT_NEAR(column[column.size() / 2], level, tolerance) << "column " << x;
  }
}

TEST_F(CalibratedScanTest, AGraySheetComesOutAtTheGammaOfItsFlatLevel) {
  ASSERT_TRUE(m_Library.Bound());
  for (const uint8_t paper : {60, 120, 200}) {
    SCOPED_TRACE(static_cast<int>(paper));
    const double flat = paper * kShadingTarget / 255 / 16;
    const double curve = std::min(255.0, 290 * std::pow(flat / 255, 1 / 1.2) + 8);
    ExpectColumnsNear(ScanSheet(paper), curve, 4);
  }
}

TEST_F(CalibratedScanTest, WithoutTheGammaTheSheetKeepsItsFlatLevel) {
  ASSERT_TRUE(m_Library.Bound());
  SetFilter("CancelGamma", 1);
  for (const uint8_t paper : {120, 200}) {
    SCOPED_TRACE(static_cast<int>(paper));
    ExpectColumnsNear(ScanSheet(paper), paper * kShadingTarget / 255 / 16, 3);
  }
}

}  // namespace
