/*
 * Turns pairs of measured (power, level) entries into LED powers and writes them to the adjustment
 * data. For one LED, SetLightPower interpolates a power with CalcLightPower, lets an optional
 * converter adapt it to the scan mode, and stores the result. CalcColorLightPower and
 * CalcGrayLightPower drive this for both sides: colour uses one entry pair per colour, gray one
 * pair per side. With a converter, the colour path also runs CheckRegLimit once a side's six
 * powers are stored.
 */
#include "virtualscan/calibration/LampPower.h"

#include <algorithm>
#include <limits>

#include "virtualscan/log/COxaLog.h"

namespace {

using enum AdjustField;

// The order matters: CheckRegLimit fills its value arrays by index from this list, and its log
// labels positions 0 to 5 as red, red opposite, green, green opposite, blue, blue opposite. The
// back list must keep the same order and length, because a conditional expression picks between
// the two.
constexpr std::array<AdjustField, 6> kFrontLeds = {Feeder_Front_LED_Red,   Feeder_Front_OppositeLED_Red,
                                                   Feeder_Front_LED_Green, Feeder_Front_OppositeLED_Green,
                                                   Feeder_Front_LED_Blue,  Feeder_Front_OppositeLED_Blue};
constexpr std::array<AdjustField, 6> kBackLeds = {Feeder_Back_LED_Red,   Feeder_Back_OppositeLED_Red,
                                                  Feeder_Back_LED_Green, Feeder_Back_OppositeLED_Green,
                                                  Feeder_Back_LED_Blue,  Feeder_Back_OppositeLED_Blue};

// Clamps instead of casting, because a quotient over a small level difference can leave the 32-bit
// range: 65535 * 65535 / 1 = 4294836225 becomes 2147483647 rather than wrapping to a negative
// power.
int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// One step of the colour computation: an LED and its opposite from the same two entries.
struct ColorStep {
  AdjustField led;
  AdjustField opposite;
  // Numbers of the two measured entries that fix the line; GetLightPower and GetSensorLevel are
  // both looked up by them.
  uint32_t upper;
  uint32_t lower;
};

constexpr ColorStep kFrontColor[] = {
    {.led = Feeder_Front_LED_Red, .opposite = Feeder_Front_OppositeLED_Red, .upper = ReferenceRed_Front,
     .lower = ReferenceDarkRed_Front},
    {.led = Feeder_Front_LED_Green, .opposite = Feeder_Front_OppositeLED_Green, .upper = ReferenceGreen_Front,
     .lower = ReferenceDarkGreen_Front},
    {.led = Feeder_Front_LED_Blue, .opposite = Feeder_Front_OppositeLED_Blue, .upper = ReferenceBlue_Front,
     .lower = ReferenceDarkBlue_Front},
};
constexpr ColorStep kBackColor[] = {
    {.led = Feeder_Back_LED_Red, .opposite = Feeder_Back_OppositeLED_Red, .upper = ReferenceRed_Back,
     .lower = ReferenceDarkRed_Back},
    {.led = Feeder_Back_LED_Green, .opposite = Feeder_Back_OppositeLED_Green, .upper = ReferenceGreen_Back,
     .lower = ReferenceDarkGreen_Back},
    {.led = Feeder_Back_LED_Blue, .opposite = Feeder_Back_OppositeLED_Blue, .upper = ReferenceBlue_Back,
     .lower = ReferenceDarkBlue_Back},
};

}  // namespace

// Scales just the part of the power above zeroPower, the point where the fitted line meets level
// 0. With power 850 and zeroPower 370 the excess is 480: colour keeps 850, an emphasis mode gives
// 370 + 240 = 610 and gray gives 370 + 160 = 530.
int32_t LampPowerConverter::ConvertPower(int32_t power, int32_t zeroPower, bool back) {
  Log().WriteLine("ConvertPower");
  Log().Write("lPower = %d, lLevelZeroPower = %d, Side = %s", power, zeroPower, back ? "Back" : "Front");
  int64_t a = int64_t{power} - zeroPower;
  // A power at or below zeroPower has no excess, so the result is zeroPower itself and nothing
  // lower.
  if (a < 1) a = 0;
  if (m_orgColorMode == 2) {
    Log().WriteLine("ConvertPower : m_orgColorMode == COLOR");
  } else if (m_ModesChanged) {
    // The side's mode counts only when the scan is not colour and m_ModesChanged is set. A mode
    // outside 1 to 6 is divided by three, like gray.
    const uint32_t mode = m_Mode[back ? 1 : 0];
    if (mode >= 1 && mode <= 3) {
      Log().WriteLine("ConvertPower : dropout color");
    } else if (mode >= 4 && mode <= 6) {
      Log().WriteLine("ConvertPower : emphasis color");
      a /= 2;
    } else {
      a /= 3;
    }
  } else {
    Log().WriteLine("ConvertPower : m_orgColorMode == Gray(may be)");
    a /= 3;
  }
  const int32_t result = Saturate32(zeroPower + a);
  Log().Write("Convert result = %d", result);
  return result;
}

// Red LEDs have a lower limit than green and blue, and the limit doubles with the resolution:
// green gets 3000 at 300 and 6000 at 600. Other resolutions yield 0, which
// GetMaxAvailableLampPower then returns as well.
int32_t LampPowerConverter::GetAvairableLampPower(AdjustField field) {
  const bool red = field == Feeder_Front_LED_Red || field == Feeder_Front_OppositeLED_Red ||
                   field == Feeder_Back_LED_Red || field == Feeder_Back_OppositeLED_Red;
  const bool led = std::find(kFrontLeds.begin(), kFrontLeds.end(), field) != kFrontLeds.end() ||
                   std::find(kBackLeds.begin(), kBackLeds.end(), field) != kBackLeds.end();
  if (!led) Log().WriteLine("GetAvairableLampPower paramname is invalid!");
  const int32_t base = red ? 2500 : 3000;
  if (m_XResolution == 300) return base;
  if (m_XResolution == 600) return 2 * base;
  return 0;
}

int32_t LampPowerConverter::GetMaxAvailableLampPower(bool front) {
  int32_t most = 0;
  for (const AdjustField f : front ? kFrontLeds : kBackLeds) most = std::max(most, GetAvairableLampPower(f));
  return most;
}

// Multiplies before dividing so that truncation does not swallow the percentage. Dark 100,
// saturate 2100 and rate 80 give 100 + 160000 / 100 = 1700; with saturate 4100 the level would be
// 3300 and is cut to 2593.
int32_t LampTargetLevel(int32_t dark, int32_t saturate, uint32_t rate) {
  constexpr int64_t kTargetCap = 2593;
  const int64_t level = int64_t{dark} + (int64_t{saturate} - dark) * rate / 100;
  return Saturate32(std::min(level, kTargetCap));
}

// For the entries (400, 100) and (1000, 2100) and a target of 1600 the result is 400 + 600 * 1500
// / 2000 = 850. A target outside the two levels extends the line, so the power can come out
// negative.
int32_t CalcLightPower(const COxaAdjustData& data, bool front, uint32_t upper, uint32_t lower) {
  const int64_t p1 = GetLightPower(data, upper), p0 = GetLightPower(data, lower);
  const int64_t t = GetSensorLevel(data, front ? Target_Front : Target_Back);
  const int64_t l1 = GetSensorLevel(data, upper), l0 = GetSensorLevel(data, lower);
  const int64_t numerator = (p1 - p0) * (t - l0);
  const int64_t denominator = l1 - l0;
  // Equal levels define no slope, so the lower entry's power stands in and the division by zero is
  // avoided.
  const int64_t power = denominator != 0 ? p0 + numerator / denominator : p0;
  Log().Write("GetLightPower(%d) = %d", static_cast<int>(upper), static_cast<int>(p1));
  Log().Write("GetLightPower(%d) = %d", static_cast<int>(lower), static_cast<int>(p0));
  Log().Write("GetSensorLevel(bFront?Target_Front:Target_Back) = %d", static_cast<int>(t));
  Log().Write("GetSensorLevel(%d) = %d", static_cast<int>(upper), static_cast<int>(l1));
  Log().Write("GetSensorLevel(%d) = %d", static_cast<int>(lower), static_cast<int>(l0));
  Log().Write("lPowerNum = %lld", static_cast<long long>(numerator));
  Log().Write("lPowerDenom = %lld", static_cast<long long>(denominator));
  Log().Write("lPower = %lld", static_cast<long long>(power));
  return Saturate32(power);
}

// Solves the same line for level 0: the entries (400, 100) and (1000, 2100) give (400 * 2100 -
// 1000 * 100) / 2000 = 370, the offset that ConvertPower leaves unscaled.
int32_t LevelZeroPower(const COxaAdjustData& data, uint32_t upper, uint32_t lower) {
  const int64_t p1 = GetLightPower(data, upper), p0 = GetLightPower(data, lower);
  const int64_t l1 = GetSensorLevel(data, upper), l0 = GetSensorLevel(data, lower);
  if (l1 == l0) return 0;
  return Saturate32((p0 * l1 - p1 * l0) / (l1 - l0));
}

bool SetLightPower(COxaAdjustData& data, AdjustField field, uint32_t upper, uint32_t lower, bool front,
                   CPowerConverter* converter) {
  int32_t power = CalcLightPower(data, front, upper, lower);
  if (converter) power = converter->ConvertPower(power, LevelZeroPower(data, upper, lower), !front);
  // A negative power is refused before the cast, which would turn it into a huge unsigned value;
  // the field is then not written.
  return power >= 0 && data.SetDataContent(field, static_cast<uint32_t>(power));
}

// A false return does not undo earlier writes: the front is finished before the back starts, so
// its powers stay stored when a back write is refused.
bool CalcColorLightPower(COxaAdjustData& data, CPowerConverter* converter) {
  for (const bool front : {true, false}) {
    for (const ColorStep& s : front ? kFrontColor : kBackColor) {
      if (!SetLightPower(data, s.led, s.upper, s.lower, front, converter)) return false;
      if (!SetLightPower(data, s.opposite, s.upper, s.lower, front, converter)) return false;
    }
    // Has to follow the inner loop, because CheckRegLimit reads the six powers back from data and
    // would otherwise compare a mix of new and old ones.
    if (converter) CheckRegLimit(data, front, *converter);
  }
  return true;
}

// One Reference and ReferenceDark pair serves all six LEDs of a side. This path does not call
// CheckRegLimit, even when a converter is given.
bool CalcGrayLightPower(COxaAdjustData& data, CPowerConverter* converter) {
  for (const AdjustField f : kFrontLeds) {
    if (!SetLightPower(data, f, Reference_Front, ReferenceDark_Front, true, converter)) return false;
  }
  for (const AdjustField f : kBackLeds) {
    if (!SetLightPower(data, f, Reference_Back, ReferenceDark_Back, false, converter)) return false;
  }
  return true;
}

bool CheckRegLimit(COxaAdjustData& data, bool front, CPowerConverter& converter) {
  Log().Write("CheckRegLimit(%s) Start", front ? "front" : "back");
  const auto& leds = front ? kFrontLeds : kBackLeds;
  LedValues current{}, available{};
  for (size_t i = 0; i < leds.size(); ++i) {
    current[i] = static_cast<int32_t>(data.GetDataContent(leds[i]));
    available[i] = converter.GetAvairableLampPower(leds[i]);
  }
  Log().WriteLine("CheckRegLimit GetMaxMulRate before");
  Log().Write("Available : Red:%d RedOp:%d Green:%d GreenOp:%d Blue:%d BlueOp:%d", available[0], available[1],
              available[2], available[3], available[4], available[5]);
  Log().Write("Current : Red:%d RedOp:%d Green:%d GreenOp:%d Blue:%d BlueOp:%d", current[0], current[1], current[2],
              current[3], current[4], current[5]);
  int32_t maxCurrent = 0, maxAvailable = 0;
  COxaAdjustData::GetMaxMulRate(current, available, &maxCurrent, &maxAvailable);
  Log().Write("GetMaxMulRate, MaxCurrent:%d MaxAvailable:%d", maxCurrent, maxAvailable);
  // The tests for zero keep a zero out of the scaling ratio; a side whose available maximum comes
  // back as 0 is left as it is and reported as success.
  if (maxAvailable < maxCurrent && maxCurrent != 0 && maxAvailable != 0) {
    Log().WriteLine("MaxCurrent > MaxAvailable, MulRateToAllLampPower");
    return data.MulRateToAllLampPower(maxCurrent, front, maxAvailable);
  }
  Log().WriteLine("No need to MulRateToAllLampPower");
  return true;
}
