/*
 * Does the LED power arithmetic of the adjust page: one method rescales a side's six powers in
 * place, the other picks the channel with the highest load. Both rely on the same channel order.
 */
#include "virtualscan/cdb/AdjustPages.h"

namespace {

using enum AdjustField;

// The LED powers of a side in channel order.
constexpr AdjustField kFrontLeds[kLedChannels] = {
    Feeder_Front_LED_Red,   Feeder_Front_OppositeLED_Red,   //
    Feeder_Front_LED_Green, Feeder_Front_OppositeLED_Green,  //
    Feeder_Front_LED_Blue,  Feeder_Front_OppositeLED_Blue,
};
constexpr AdjustField kBackLeds[kLedChannels] = {
    Feeder_Back_LED_Red,   Feeder_Back_OppositeLED_Red,   //
    Feeder_Back_LED_Green, Feeder_Back_OppositeLED_Green,  //
    Feeder_Back_LED_Blue,  Feeder_Back_OppositeLED_Blue,
};

}  // namespace

// Two rows of 16 bytes make up the 32 that COxaSetAdjustDataCDB announces as its page size.
COxaAdjustData::COxaAdjustData()
    : COxaCdbPage({0x01, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) {}

bool COxaAdjustData::MulRateToAllLampPower(int32_t denominator, bool front, int32_t numerator) {
  if (denominator == 0) return false;
  bool written = false;
  for (AdjustField led : front ? kFrontLeds : kBackLeds) {
    // Wide enough that no product overflows.
    const int64_t scaled = int64_t{numerator} * GetDataContent(led) / denominator;
    // The range is tested before the cast, so a negative or too large result never reaches the
    // page. At 3 / 2 a power of 1001 becomes 1501.
    written = scaled >= 0 && scaled <= UINT32_MAX && SetDataContent(led, static_cast<uint32_t>(scaled));
  }
  return written;
}

void COxaAdjustData::GetMaxMulRate(const LedValues& current, const LedValues& available, int32_t* outCurrent,
                                   int32_t* outAvailable) {
  size_t best = 0;
  for (size_t i = 1; i < kLedChannels; ++i) {
    // Compared as doubles, since integer division would make 150 / 100 and 190 / 100 equal.
    const double rate = static_cast<double>(current[i]) / available[i];
    const double bestRate = static_cast<double>(current[best]) / available[best];
    if (rate > bestRate) best = i;  // a NaN never compares greater
  }
  *outCurrent = current[best];
  *outAvailable = available[best];
}
