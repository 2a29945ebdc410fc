// The calibration's arithmetic as tables of worked cases: lamp power to a target, its conversion for
// the colour mode, the cap on a side's lamp powers, the offset and gain registers, the lamp target,
// the background level of a white line and the duplex area union.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/support/TestSysroot.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/calibration/AdjustData.h"
#include "virtualscan/calibration/AnaproRegisters.h"
#include "virtualscan/calibration/LampPower.h"
#include "wire/ScanSettingsPages.h"

namespace {

using enum AdjustField;

// Checks the calibration formulas against hand-worked numbers, mostly one table row at a time. The
// lamp, limit and reference tests put powers and levels into a fresh COxaAdjustData, call a free
// function and compare its result or the fields it changed. Settings such as colour mode and
// resolution go in through a LampPowerConverter filled by hand. The register formulas take plain
// integers, and the last two tests work on a whole COxaVSBrisko, whose pages must be filled before
// the call.
TEST(CalcLightPower, InterpolatesToTheTarget) {
  struct Case {
    const char* name;
    int32_t p1, l1, p0, l0, target;
    int32_t want, wantZero;
  };
  // The power lies on the line through (l0, p0) and (l1, p1). First row: 200 + (2593 - 400) x 1300
  // / 1600 = 200 + 1781 = 1981, with the fraction dropped.
  const Case cases[] = {
      {"between the two", 1500, 2000, 200, 400, 2593, 1981, 0},
      {"equal levels give the lower power", 1500, 700, 200, 700, 2593, 200, 0},
      {"above both extrapolates", 1000, 1100, 500, 600, 2100, 2000, -100},
      {"truncates toward zero", 3, 3, 0, 0, 2, 2, 0},
      // (60000 x 60000) passes 2^31: the product is taken in 64 bits.
      {"a product beyond 32 bits", 60200, 61000, 200, 1000, 61000, 60200, -800 / 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COxaAdjustData d;
    // The brighter point goes into the reference entry and the other into the dark reference; the
    // target is read from its entry's level, not its power.
    AdjustEntryOf(d, ReferenceRed_Front) = {.power = c.p1, .level = c.l1};
    AdjustEntryOf(d, ReferenceDarkRed_Front) = {.power = c.p0, .level = c.l0};
    AdjustEntryOf(d, Target_Front) = {.power = 0, .level = c.target};
    EXPECT_EQ(CalcLightPower(d, true, ReferenceRed_Front, ReferenceDarkRed_Front), c.want);
    if (c.l1 != c.l0 && c.p1 - c.p0 != 0) {
      // The power at which the same line reaches level 0. First row: (200 x 2000 - 1500 x 400) /
      // 1600 = -125, so a negative result is valid. Equal levels would divide by zero, so that row
      // takes its expected value from the table.
      const int64_t zero = (int64_t{c.p0} * c.l1 - int64_t{c.p1} * c.l0) / (c.l1 - c.l0);
      EXPECT_EQ(LevelZeroPower(d, ReferenceRed_Front, ReferenceDarkRed_Front), zero);
    } else {
      EXPECT_EQ(LevelZeroPower(d, ReferenceRed_Front, ReferenceDarkRed_Front), c.wantZero);
    }
  }
}

TEST(LampTargetLevel, ThreeQuartersFromDarkToSaturatedCappedAt2593) {
  EXPECT_EQ(LampTargetLevel(100, 4000, 75), 2593) << "3025 capped";
  // 100 + (3000 - 100) x 75 / 100 = 2275, which is under the cap and stays.
  EXPECT_EQ(LampTargetLevel(100, 3000, 75), 2275);
  EXPECT_EQ(LampTargetLevel(100, 3000, 50), 1550);
}

TEST(ConvertPower, KeepsAThirdAHalfOrAllOfThePowerAboveZero) {
  struct Case {
    const char* name;
    uint32_t colorMode;
    bool modesChanged;
    uint32_t mode;
    int32_t power, zero, want;
  };
  // The fraction applies to the part above the zero power, not to the whole: a third of 900 over
  // 300 is 300 + 600 / 3 = 500, a half is 600. A power below the zero power is raised to it.
  const Case cases[] = {
      {"colour keeps all", 2, false, 0, 900, 300, 900},
      {"gray a third", 1, false, 0, 900, 300, 500},
      {"gray, emphasis colour: a half", 1, true, 4, 900, 300, 600},
      {"gray, drop-out colour: all", 1, true, 2, 900, 300, 900},
      {"gray, modes changed, no mode: a third", 1, true, 0, 900, 300, 500},
      {"below the zero power: the zero power", 1, false, 0, 100, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LampPowerConverter conv;
    conv.m_orgColorMode = c.colorMode;
    conv.m_ModesChanged = c.modesChanged;
    // Both entries get the row's mode, so the result does not depend on which of them the call
    // picks.
    conv.m_Mode = {c.mode, c.mode};
    EXPECT_EQ(conv.ConvertPower(c.power, c.zero, false), c.want);
  }
}

TEST(CheckRegLimit, ScalesTheSideSoItsWorstChannelLandsOnItsLimit) {
  struct Case {
    const char* name;
    uint32_t xres;
    LedValues current, want;
  };
  // One factor applies to the six lamps, which keeps the balance between the colours. In the first
  // row it is 5/6: 6000 becomes 5000 and 6600 becomes 5500, although green has the larger number.
  const Case cases[] = {
      {"600 dpi, red furthest over", 600, {6000, 6000, 6600, 6600, 6000, 6000}, {5000, 5000, 5500, 5500, 5000, 5000}},
      {"300 dpi within limits", 300, {2000, 2000, 2900, 2900, 1000, 1000}, {2000, 2000, 2900, 2900, 1000, 1000}},
      {"another resolution changes nothing", 400, {9000, 9000, 9000, 9000, 9000, 9000},
       {9000, 9000, 9000, 9000, 9000, 9000}},
  };
  // The order must match the columns of the table: red, green, blue, each followed by its opposite
  // lamp.
  constexpr AdjustField kLeds[] = {Feeder_Front_LED_Red,   Feeder_Front_OppositeLED_Red,
                                   Feeder_Front_LED_Green, Feeder_Front_OppositeLED_Green,
                                   Feeder_Front_LED_Blue,  Feeder_Front_OppositeLED_Blue};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COxaAdjustData d;
    for (size_t i = 0; i < 6; ++i) d.SetDataContent(kLeds[i], static_cast<uint32_t>(c.current[i]));
    LampPowerConverter conv;
    conv.m_XResolution = c.xres;
    CheckRegLimit(d, true, conv);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(d.GetDataContent(kLeds[i]), static_cast<uint32_t>(c.want[i])) << i;
  }
}

TEST(AnaproRegisters, OffsetAndGainRegisters) {
  struct Case {
    const char* name;
    int32_t (*formula)(int32_t, int32_t, int32_t, int32_t);
    std::array<int32_t, 4> args;
    int32_t want;
  };
  // The gain formula has three arguments; this wrapper ignores a fourth so that it fits the
  // table's function pointer. It must capture nothing, or it would not convert to one.
  auto gain = [](int32_t maximum, int32_t g, int32_t target, int32_t) { return GetGainRegister(maximum, g, target); };
  // Flatbed offset: (196 - 96) x (335 - 35) x 1700 / 1371825 gives 37, and the third argument adds
  // 100, so 137. Gain: 2000 x 79 / 2730 gives 57, so 79 - 57 = 22. A target of 0 cannot be divided
  // by, so the register is returned as it was.
  const Case cases[] = {
      {"feeder offset at its target stays", &GetOffsetRegister_Feeder, {96, 128, 0, 96}, 128},
      // (150 - 96) x 2^-12 x 1980 x 79 / 150.48 = 13.7: 128 - 13.
      {"feeder offset against a higher minimum", &GetOffsetRegister_Feeder, {150, 128, 0, 96}, 115},
      {"feeder offset clamped at 0", &GetOffsetRegister_Feeder, {4095, 10, 0, 96}, 0},
      {"feeder offset clamped at 255", &GetOffsetRegister_Feeder, {0, 250, 0, 4000}, 255},
      {"flatbed offset with the minimum", &GetOffsetRegister_Flatbed, {196, 35, 100, 96}, 100 + 100 * 300 * 1700 / 1371825},
      // 4095 x 335 x 1700 passes 2^31: 64-bit intermediates.
      {"flatbed offset without wrapping", &GetOffsetRegister_Flatbed, {4095 + 96, 0, 0, 96}, 255},
      {"gain at its target stays", gain, {2730, 20, 2730, 0}, 20},
      {"gain up for a low maximum", gain, {2000, 0, 2730, 0}, 79 - 2000 * 79 / 2730},
      {"gain without a target stays", gain, {2000, 7, 0, 0}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.formula(c.args[0], c.args[1], c.args[2], c.args[3]), c.want);
  }
}

TEST(AdjustData, SavedReferencesTakeThePagesLampsForKeptPowers) {
  COxaAdjustData d;
  d.SetDataContent(Feeder_Front_LED_Green, 1234);
  // A power of -1 means the lamp was left as the page has it, so the saved reference must take
  // 1234 from the page. The level is copied as it is. The red back entry has a power of its own,
  // 55, which is kept.
  AdjustEntryOf(d, CurrentGreen_Front) = {.power = -1, .level = 777};
  AdjustEntryOf(d, CurrentRed_Back) = {.power = 55, .level = 66};
  SaveReference(d);
  EXPECT_EQ(GetLightPower(d, ReferenceGreen_Front), 1234);
  EXPECT_EQ(GetSensorLevel(d, ReferenceGreen_Front), 777);
  EXPECT_EQ(GetLightPower(d, ReferenceRed_Back), 55);
  // The dark reference is filled from the same current entries, so the first save must have left
  // them in place.
  SaveReferenceDark(d);
  EXPECT_EQ(GetLightPower(d, ReferenceDarkGreen_Front), 1234);
  EXPECT_EQ(GetSensorLevel(d, ReferenceDarkRed_Back), 66);
}

TEST(AdjustData, ARefusedPowerStopsTheRangeAndAMeasurementLeavesThePageAsItFoundIt) {
  COxaAdjustData d;
  const std::vector<uint8_t> before(d.Bytes().begin(), d.Bytes().end());
  ASSERT_TRUE(SavePage(d));
  // 0x10000 is one more than 16 bits hold. Whatever the range wrote before it stopped, RestorePage
  // has to undo.
  EXPECT_FALSE(SetDataContentRange(d, Feeder_Front_LED_Red, Feeder_Front_OppositeLED_Blue, 0x10000));
  EXPECT_TRUE(SetDataContentRange(d, Feeder_Back_OppositeLED_Blue, Feeder_Back_LED_Red, 8191)) << "either direction";
  EXPECT_EQ(d.GetDataContent(Feeder_Back_LED_Green), 8191u);
  ASSERT_TRUE(RestorePage(d));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), d.Bytes().begin(), d.Bytes().end()));
  EXPECT_EQ(d.Extra().GetSize(), 0u);
}

class BriskoSettingsTest : public ::testing::Test {
 protected:
  // Declared before m_Vs, so it is constructed first and destroyed last, and the scanner object
  // lives entirely within it.
  m470test::TestSysroot m_Sysroot;
  COxaVSBrisko m_Vs;
};

TEST_F(BriskoSettingsTest, AWhiteLineGivesItsBackgroundLevel) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = 4;
  info.Height = 1;
  info.Bps = 16;
  info.Spp = 1;
  COxaImageRaster line;
  ASSERT_TRUE(line.CreateImageEx(info));
  const uint16_t samples[4] = {100, 200, 300, 401};
  // CreateImageEx must come first, as it provides the buffer for these 8 bytes.
  std::memcpy(line.GetBuffer(), samples, sizeof samples);
  m_Vs.CalcBackGrouundAvarageLevel(line, FRONT);
  // (100 + 200 + 300 + 401) / 4 is 250.25, and the fraction is dropped.
  EXPECT_EQ(m_Vs.m_ShadingAvarage[FRONT].wGray, 250);
}

TEST_F(BriskoSettingsTest, DuplexWindowsTakeTheUnionOfBothAreas) {
  const auto units = std::array<uint8_t, 12>{0, 0, 0, 0, 0x03, 6, 0, 0, 1200 >> 8, 1200 & 0xFF, 0, 0};
  m_Vs.m_ModeSelect.Copy(units.data(), units.size());
  auto mode = wire::EncodeScanMode({.scanSide = 2, .batch = true});
  m_Vs.ReadControl(DRIVER).Copy(mode.data(), mode.size());
  m_Vs.ReadControl(SCANNER).Copy(mode.data(), mode.size());
  std::array<uint8_t, 48> inquiry{};
  // The zeroed page goes in before the two fields are set; copied afterwards it would wipe them.
  m_Vs.InquiryEx(SCANNER).Copy(inquiry.data(), inquiry.size());
  m_Vs.InquiryEx(SCANNER).SetDataContent(InquiryExField::Basic_X_Resolution, 600);
  m_Vs.InquiryEx(SCANNER).SetDataContent(InquiryExField::WindowWidth, 5100);
  // Window positions count 1200 to the inch, the inquiry's width 600: 5100 x 1200 / 600 = 10200.
  ASSERT_EQ(m_Vs.GetMaxWidth(SCANNER), 10200u);
  const auto front = wire::EncodeWindow({.identifier = 0, .xResolution = 300, .yResolution = 300, .ulx = 1000,
                                         .width = 5000, .length = 2000, .composition = 2, .bitsPerPixel = 8});
  const auto back = wire::EncodeWindow({.identifier = 1, .xResolution = 300, .yResolution = 300, .ulx = 0,
                                        .width = 5000, .length = 2000, .composition = 2, .bitsPerPixel = 8});
  m_Vs.Window(SCANNER, FRONT).Copy(front.data(), front.size());
  m_Vs.Window(SCANNER, BACK).Copy(back.data(), back.size());
  // The back is seen mirrored, so its area 0 to 5000 becomes 10200 - 5000 = 5200 to 10200. Joined
  // with the front's 1000 to 6000 this gives 1000 to 10200, a width of 9200, and both windows
  // receive the same values.
  ASSERT_TRUE(m_Vs.DuplexAreaChangeWindowData());
  for (const uint32_t side : {FRONT, BACK}) {
    EXPECT_EQ(m_Vs.Window(SCANNER, side).GetDataContent(WindowField::ULX), 1000u);
    EXPECT_EQ(m_Vs.Window(SCANNER, side).GetDataContent(WindowField::Width), 9200u);
  }
}

}  // namespace
