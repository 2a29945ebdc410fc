// The adjust page: its two views of the same bytes, scaling the LED powers of a side, and the choice
// of the channel that limits the scaling.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "virtualscan/cdb/AdjustPages.h"

namespace {

using enum AdjustField;

// Whichever view a byte is written through, the fields laid over it all change: 0x33 stored as the
// flatbed's blue gain also reads back as the feeder's back gain.
TEST(AdjustPage, FeederAndFlatbedViewsShareBytes) {
  COxaAdjustData adjust;
  EXPECT_TRUE(adjust.SetDataContent(Flatbed_Gain_Blue, 0x33));
  EXPECT_EQ(adjust.GetDataContent(Feeder_Back_Gain), 0x33u);
  EXPECT_EQ(adjust.GetDataContent(Flatbed_Gain_Gray_Even), 0x33u);
  EXPECT_TRUE(adjust.SetDataContent(Feeder_Front_Offset, 0x44));
  EXPECT_EQ(adjust.GetDataContent(Flatbed_Offset_Red), 0x44u);
  // Bytes 1 and 3 exist in the flatbed view only.
  EXPECT_EQ(adjust.GetDataContent(Flatbed_Gain_Green), 1u);
  EXPECT_EQ(adjust.GetDataContent(Flatbed_Offset_Gray_Odd), 1u);
}

TEST(AdjustPage, ScalesTheLedPowersOfOneSide) {
  COxaAdjustData adjust;
  adjust.SetDataContent(Feeder_Front_LED_Red, 500);
  adjust.SetDataContent(Feeder_Front_OppositeLED_Blue, 999);
  adjust.SetDataContent(Feeder_Back_LED_Red, 500);
  // The rate is a divisor followed by a multiplier, and the fraction is dropped: 500 * 800 / 1000
  // is 400, while 999 * 800 / 1000 is 799.2 and is kept as 799.
  EXPECT_TRUE(adjust.MulRateToAllLampPower(1000, true, 800));
  EXPECT_EQ(adjust.GetDataContent(Feeder_Front_LED_Red), 400u);
  EXPECT_EQ(adjust.GetDataContent(Feeder_Front_OppositeLED_Blue), 799u);
  EXPECT_EQ(adjust.GetDataContent(Feeder_Back_LED_Red), 500u);  // the other side stays

  const COxaAdjustData before = adjust;
  // A zero divisor must leave the page untouched, so all its bytes are compared.
  adjust.MulRateToAllLampPower(0, true, 800);
  EXPECT_TRUE(std::ranges::equal(adjust.Bytes(), before.Bytes()));

  // A result past 16 bits leaves that power as it was; a product past 32 bits does not wrap.
  adjust.SetDataContent(Feeder_Back_LED_Green, 0xFFFF);
  // Each power is judged by itself: 500 doubles to 1000, but 0xFFFF doubled would be 131070 and
  // stays.
  adjust.MulRateToAllLampPower(1, false, 2);
  EXPECT_EQ(adjust.GetDataContent(Feeder_Back_LED_Red), 1000u);
  EXPECT_EQ(adjust.GetDataContent(Feeder_Back_LED_Green), 0xFFFFu);
  adjust.SetDataContent(Feeder_Back_LED_Red, 0xFFFF);
  // Equal divisor and multiplier must give the same power back, although the product 0xFFFF0000 is
  // too large for a signed 32-bit integer.
  adjust.MulRateToAllLampPower(0x10000, false, 0x10000);
  EXPECT_EQ(adjust.GetDataContent(Feeder_Back_LED_Red), 0xFFFFu);
  EXPECT_EQ(adjust.GetDataContent(Feeder_Back_LED_Green), 0xFFFFu);
}

TEST(AdjustPage, LimitingChannelIsTheLargestRatioAndTheEarliestOfEquals) {
  struct Case {
    const char* name;
    LedValues current;
    LedValues available;
    int32_t expectedCurrent;
    int32_t expectedAvailable;
  };
  // The ratio is current over available, and the pair reported is the winning channel's. In the
  // first case channels 3 and 4 both reach 100/50 = 2; in the second, channel 0 leads with 1/1
  // against 1/2 and less.
  const Case cases[] = {
      {"channel 3 before the equal channel 4",
       {100, 100, 100, 100, 100, 100},
       {200, 100, 100, 50, 50, 100},
       100,
       50},
      {"channel 0 when none is larger", {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}, 1, 1},
      {"0/0 never wins", {0, 0, 0, 0, 0, 0}, {10, 0, 10, 10, 10, 10}, 0, 10},
      {"last channel", {1, 1, 1, 1, 1, 9}, {1, 1, 1, 1, 1, 1}, 9, 1},
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output left unwritten fails the comparison.
    int32_t current = -1;
    int32_t available = -1;
    COxaAdjustData::GetMaxMulRate(c.current, c.available, &current, &available);
    EXPECT_EQ(current, c.expectedCurrent) << c.name;
    EXPECT_EQ(available, c.expectedAvailable) << c.name;
  }
}

TEST(AdjustPage, KeepsTheCalibrationResultsPerSide) {
  COxaAdjustData adjust;
  // Result returns the stored entry for writing; sides 0 and 1 are separate, and index 2 throws.
  adjust.Result(1, AdjustResultId::ReferenceDarkBlue) = {.power = 7, .level = 9};
  EXPECT_EQ(adjust.Result(1, AdjustResultId::ReferenceDarkBlue).level, 9);
  EXPECT_EQ(adjust.Result(0, AdjustResultId::ReferenceDarkBlue).level, 0);
  EXPECT_THROW(adjust.Result(2, AdjustResultId::Current), std::out_of_range);
}

}  // namespace
