// What the settings model reads from the driver's scan-mode pages and windows: colour mode and depth,
// sides, automatic size, the filter and add-on switches, and the state of a fresh object.

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/ThrownCode.h"
#include "virtualscan/VsError.h"
#include "virtualscan/settings/OxaSetting.h"

namespace {

using m470test::ThrownCode;

// Sizing comes first because the fields live in the page's bytes; later cases show that reading a
// page that was never sized throws kVsInvalid. A failed ASSERT returns only from this helper, so
// the calling test would still run on.
void MakePage(COxaDefineScanModeData& page, uint32_t pageCode) {
  ASSERT_TRUE(page.SetSize(COxaDefineScanModeCDB::kPageSize));
  ASSERT_TRUE(page.SetDataContent(ScanModeField::PageCode, pageCode));
}

// Sets only the two fields that colour mode and depth depend on. Tests that need a position or a
// width size the window themselves.
void MakeWindow(COxaWindowData& page, uint32_t composition, uint32_t bitsPerPixel) {
  ASSERT_TRUE(page.SetSize(COxaSetWindowCDB::kPageSize));
  ASSERT_TRUE(page.SetDataContent(WindowField::ImageComposition, composition));
  ASSERT_TRUE(page.SetDataContent(WindowField::BitsPerPixel, bitsPerPixel));
}

// Mind the argument order: Window and GetSamplesPerPixel take the direction first, while
// GetColorMode, GetTotalBitsPerPixel, IsMultiBit and IsHalftone take the side first.
TEST(SettingMode, ColourModeAndDepthFromTheWindow) {
  struct Case {
    const char* name;
    uint32_t composition;
    uint32_t bitsPerPixel;
    uint32_t colorMode;
    uint32_t samples;
    uint32_t totalBits;
    bool multiBit;
    bool halftone;
  };
  // The total is samples times bits: composition 5 at 8 bits gives 3 × 8 = 24, at 16 bits 3 × 16 =
  // 48. Line art and halftone share the bi-level mode and differ only in the halftone flag.
  // Composition 3 falls back to bi-level with one sample, yet is multi-bit, because that answer
  // follows the 4 bits of depth and not the mode.
  const Case cases[] = {
      {"line art", 0, 1, COxaSetting::kBiLevel, 1, 1, false, false},
      {"halftone", 1, 1, COxaSetting::kBiLevel, 1, 1, false, true},
      {"gray", 2, 8, COxaSetting::kGray, 1, 8, true, false},
      {"colour", 5, 8, COxaSetting::kColor, 3, 24, true, false},
      {"deep colour", 5, 16, COxaSetting::kColor, 3, 48, true, false},
      {"unknown composition", 3, 4, COxaSetting::kBiLevel, 1, 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row keeps the front window empty, which the last check of the loop
    // relies on.
    COxaSetting setting;
    MakeWindow(setting.Window(SCANNER, BACK), c.composition, c.bitsPerPixel);
    EXPECT_EQ(setting.GetColorMode(BACK, SCANNER), c.colorMode);
    EXPECT_EQ(setting.GetSamplesPerPixel(SCANNER, BACK), c.samples);
    EXPECT_EQ(setting.GetTotalBitsPerPixel(BACK, SCANNER), c.totalBits);
    EXPECT_EQ(setting.IsMultiBit(BACK, SCANNER), c.multiBit);
    EXPECT_EQ(setting.IsHalftone(BACK, SCANNER), c.halftone);
    // Only the back window was filled, so asking for the front must throw instead of answering
    // with a default mode.
    EXPECT_EQ(ThrownCode([&] { setting.GetColorMode(FRONT, SCANNER); }), kVsInvalid);
  }
}

TEST(SettingMode, SidesFromTheDriversScanModePage) {
  struct Case {
    uint32_t scanSide;
    bool duplex;
    bool backOnly;
  };
  // Side 1 is the back alone, and both 2 and 3 count as duplex. Values 0 and 4 are neither, so a
  // value outside the known ones is treated like the front side.
  const Case cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, false}, {4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scanSide);
    COxaSetting setting;
    MakePage(setting.ReadControl(DRIVER), COxaDefineScanModeData::kPageScanMode);
    MakePage(setting.ReadControl(SCANNER), COxaDefineScanModeData::kPageScanMode);
    ASSERT_TRUE(setting.ReadControl(DRIVER).SetDataContent(ScanModeField::ScanSide, c.scanSide));
    // The device's copy says otherwise and must not count.
    ASSERT_TRUE(setting.ReadControl(SCANNER).SetDataContent(ScanModeField::ScanSide, 2));
    // The scanner's page holds 2 in each row, so reading it by mistake would always report duplex;
    // the rows for 0, 1 and 4 would then fail.
    EXPECT_EQ(setting.IsDuplex(), c.duplex);
    EXPECT_EQ(setting.IsBackSide(), c.backOnly);
  }
}

// IsAutoSize takes a direction and answers from that direction's page. IsPlaten takes none and
// answers from the driver's page.
TEST(SettingMode, PlatenAndAutoSizeByDirection) {
  COxaSetting setting;
  for (uint32_t direction : {DRIVER, SCANNER, RESAMPLING}) {
    MakePage(setting.ReadControl(direction), COxaDefineScanModeData::kPageScanMode);
  }
  ASSERT_TRUE(setting.ReadControl(SCANNER).SetDataContent(ScanModeField::AUTO_SIZE, 1));
  ASSERT_TRUE(setting.ReadControl(SCANNER).SetDataContent(ScanModeField::Platen, 1));
  // The driver's page is sized but its switch was not set, so the answer is a plain false and not
  // a throw.
  EXPECT_FALSE(setting.IsAutoSize(DRIVER));
  EXPECT_TRUE(setting.IsAutoSize(SCANNER));
  // The scanner's Platen is already 1 at this point, so false proves that its page is not
  // consulted; only setting the driver's field turns the answer.
  EXPECT_FALSE(setting.IsPlaten());
  ASSERT_TRUE(setting.ReadControl(DRIVER).SetDataContent(ScanModeField::Platen, 1));
  EXPECT_TRUE(setting.IsPlaten());
}

// A window is centred when its left edge equals half of what the longest line leaves over. With
// 3400 × 1200 / 400 = 10200 units and a width of 9000, 1200 units are left, so ULX must be 600; 0
// is off centre. At the full width of 10200 nothing is left and ULX 0 is centred. Automatic size
// or a front-only scan answers false whatever the window holds.
TEST(SettingMode, DuplexWindowOffCentre) {
  struct Case {
    const char* name;
    uint32_t scanSide;
    bool autoSize;
    int32_t ulx;
    uint32_t width;
    bool offCentre;
  };
  // The longest line is 10200 units (3400 at a basic 400 dpi, MUD 1200).
  const Case cases[] = {
      {"centred", 2, false, 600, 9000, false},
      {"left aligned", 2, false, 0, 9000, true},
      {"automatic size", 2, true, 0, 9000, false},
      {"front only", 0, false, 0, 9000, false},
      {"full width", 3, false, 0, 10200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COxaSetting setting;
    ASSERT_TRUE(setting.m_ModeSelect.SetSize(12));
    // MUD is the number of units per inch and turns the device's line width in pixels into the
    // units of ULX and Width.
    ASSERT_TRUE(setting.m_ModeSelect.SetDataContent(ModeSelectField::MUD, 1200));
    COxaInquiryExData& inquiry = setting.InquiryEx(SCANNER);
    ASSERT_TRUE(inquiry.SetSize(40));
    ASSERT_TRUE(inquiry.SetDataContent(InquiryExField::Basic_X_Resolution, 400));
    ASSERT_TRUE(inquiry.SetDataContent(InquiryExField::WindowWidth, 3400));
    MakePage(setting.ReadControl(DRIVER), COxaDefineScanModeData::kPageScanMode);
    ASSERT_TRUE(setting.ReadControl(DRIVER).SetDataContent(ScanModeField::ScanSide, c.scanSide));
    ASSERT_TRUE(setting.ReadControl(DRIVER).SetDataContent(ScanModeField::AUTO_SIZE, c.autoSize ? 1 : 0));
    // The window comes from the scanner's front side, while the scan side and automatic size come
    // from the driver's page, so both must be filled.
    COxaWindowData& window = setting.Window(SCANNER, FRONT);
    ASSERT_TRUE(window.SetSize(COxaSetWindowCDB::kPageSize));
    ASSERT_TRUE(window.SetDataContent(WindowField::ULX, static_cast<uint32_t>(c.ulx)));
    ASSERT_TRUE(window.SetDataContent(WindowField::Width, c.width));
    EXPECT_EQ(setting.IsDuplexWindowOffCentre(), c.offCentre);
  }
}

// One page carries the values for both sides, and the bool picks the back one when true. Each
// field gets a different number, so a getter that reads its neighbour's field fails. The edge
// intensity has no side.
TEST(SettingMode, FilterControlBySideAndDirection) {
  COxaSetting setting;
  COxaDefineScanModeData& page = setting.FilterControl(SCANNER);
  MakePage(page, COxaDefineScanModeData::kPageDropOut);
  ASSERT_TRUE(page.SetDataContent(ScanModeField::EdgeEmphasisIntensity, 3));
  ASSERT_TRUE(page.SetDataContent(ScanModeField::FrontDropOutColor, 1));
  ASSERT_TRUE(page.SetDataContent(ScanModeField::BackDropOutColor, 2));
  ASSERT_TRUE(page.SetDataContent(ScanModeField::FrontEmphasisColor, 4));
  ASSERT_TRUE(page.SetDataContent(ScanModeField::BackEmphasisColor, 5));
  ASSERT_TRUE(page.SetDataContent(ScanModeField::FrontFilterMode, 6));
  ASSERT_TRUE(page.SetDataContent(ScanModeField::BackFilterMode, 7));
  EXPECT_EQ(setting.GetEdgeEmphasisIntensity(SCANNER), 3u);
  EXPECT_EQ(setting.GetDropOutColor(SCANNER, false), 1u);
  EXPECT_EQ(setting.GetDropOutColor(SCANNER, true), 2u);
  EXPECT_EQ(setting.GetEmphasisColor(SCANNER, false), 4u);
  EXPECT_EQ(setting.GetEmphasisColor(SCANNER, true), 5u);
  EXPECT_EQ(setting.GetFilterMode(SCANNER, false), 6u);
  EXPECT_EQ(setting.GetFilterMode(SCANNER, true), 7u);
  // Only the scanner's filter page was sized; the driver's is still empty and must throw.
  EXPECT_EQ(ThrownCode([&] { setting.GetFilterMode(DRIVER, true); }), kVsInvalid);
}

// The colour-or-gray switch, its two levels and the resampling switch are asked without a
// direction and come from the driver's page. Deskew and back-page removal are looked up in the
// page of the direction given.
TEST(SettingMode, AddOnSwitches) {
  COxaSetting setting;
  for (uint32_t direction : {DRIVER, RESAMPLING}) {
    MakePage(setting.AddOn(direction), COxaDefineScanModeData::kPageAddOn);
  }
  // This is a reference into the settings object, so the values written through it below are what
  // the getters see.
  COxaDefineScanModeData& driver = setting.AddOn(DRIVER);
  EXPECT_FALSE(setting.IsDeskewDetect(DRIVER));
  EXPECT_FALSE(setting.IsDetectColorOrGray());
  EXPECT_FALSE(setting.IsReSampling());
  ASSERT_TRUE(driver.SetDataContent(ScanModeField::DeskewDetect, 1));
  ASSERT_TRUE(driver.SetDataContent(ScanModeField::DetectColorOrGray, 1));
  ASSERT_TRUE(driver.SetDataContent(ScanModeField::DetectColorOrGray1, 12));
  ASSERT_TRUE(driver.SetDataContent(ScanModeField::DetectColorOrGray2, 34));
  ASSERT_TRUE(driver.SetDataContent(ScanModeField::ReSampling, 1));
  ASSERT_TRUE(setting.AddOn(RESAMPLING).SetDataContent(ScanModeField::RemoveBackPage, 1));
  ASSERT_TRUE(setting.AddOn(RESAMPLING).SetDataContent(ScanModeField::RemoveBackPageSetting, 9));
  EXPECT_TRUE(setting.IsDeskewDetect(DRIVER));
  EXPECT_TRUE(setting.IsDetectColorOrGray());
  // The pair keeps the field order: DetectColorOrGray1 first, DetectColorOrGray2 second.
  EXPECT_EQ(setting.GetDetectColorOrGrayLevels(), std::make_pair(12u, 34u));
  EXPECT_TRUE(setting.IsReSampling());
  // Removal was switched on in the resampling page alone, so the driver's page must still say no.
  EXPECT_FALSE(setting.IsRemoveBackPage(DRIVER));
  EXPECT_TRUE(setting.IsRemoveBackPage(RESAMPLING));
  EXPECT_EQ(setting.GetRemoveBackPageSetting(RESAMPLING), 9u);
}

TEST(SettingMode, ReduceMoireModeOfAnAddOnPage) {
  struct Case {
    bool quality;
    bool speed;
    uint32_t mode;
  };
  // Quality gives mode 1 and speed mode 2. When both are set quality wins, so the last row is 1
  // and not 2 or a sum of 3.
  const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 1}};
  for (const Case& c : cases) {
    COxaDefineScanModeData page;
    MakePage(page, COxaDefineScanModeData::kPageAddOn);
    ASSERT_TRUE(page.SetDataContent(ScanModeField::HighQtyReduceMoire, c.quality ? 1 : 0));
    ASSERT_TRUE(page.SetDataContent(ScanModeField::HighSpdReduceMoire, c.speed ? 1 : 0));
    EXPECT_EQ(page.GetReduceMoireMode(), c.mode) << c.quality << c.speed;
  }
}

TEST(SettingMode, FreshObjectHoldsEmptyPagesAndDefaultGammaTables) {
  COxaSetting setting;
  for (const auto& sides : setting.m_WindowData) {
    for (const COxaWindowData& window : sides) EXPECT_EQ(window.GetSize(), 0u);
  }
  EXPECT_EQ(setting.m_ModeSelect.GetSize(), 0u);
  EXPECT_EQ(setting.m_ReadServiceData.GetSize(), 0u);
  EXPECT_EQ(setting.m_CurrentSide, static_cast<uint32_t>(FRONT));
  EXPECT_EQ(setting.m_ScannerTopOffset, 0u);
  EXPECT_FALSE(setting.m_ComplexedDuplex);
  // Each of these codes has one table for the front and one for the back, present from
  // construction without any download.
  for (uint32_t code : {0x10u, 0x08u, 0x04u, 0x02u, 0x1Du, 0x3Cu}) {
    SCOPED_TRACE(code);
    for (uint32_t side : {FRONT, BACK}) {
      COxaSendData* table = setting.FindGammaTable(code, side);
      // Fatal checks on the pointer and the size come before the byte at 0x80 is read, since a
      // null or short table would make that read invalid.
      ASSERT_NE(table, nullptr);
      ASSERT_EQ(table->GetSize(), COxaSendData::kTableSize);
      EXPECT_EQ(table->Bytes()[0x80], 0x80);
    }
    // The sides must not share a table, or loading a curve for one would change the other.
    EXPECT_NE(setting.FindGammaTable(code, FRONT), setting.FindGammaTable(code, BACK));
  }
  // A code without a table answers null, so callers have to test the pointer before using it.
  EXPECT_EQ(setting.FindGammaTable(0x01, FRONT), nullptr);
}

}  // namespace
