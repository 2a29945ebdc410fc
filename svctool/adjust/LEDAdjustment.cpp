// The sensor adjustment's sequence and its LED step: every LED's power searched until each colour
// reaches its share of the sensor's saturation level above the dark level.

#include <algorithm>
#include <cstdlib>

#include "svctool/adjust/AdjustSupport.h"
#include "svctool/adjust/Light.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"

using namespace brisko::adjust;

namespace {

constexpr int kPowerPassesMax = 32;
constexpr int32_t kColourComposition = 5;

// The saturation rates and their defaults, and how far below the share a colour aims.
struct TargetRow {
  const char* frontRate;
  const char* backRate;
  int32_t defaultRate;
  double divisor;  // of the share
  int32_t redDivisor;
};
constexpr TargetRow kColourTargets{"SensorSaturateRateColorFront", "SensorSaturateRateColorBack", 100, 1.0, 1};
constexpr TargetRow kGrayTargets{"SensorSaturateRateGrayFront", "SensorSaturateRateGrayBack", 80, 3.0, 3};

int32_t Target(int32_t rate, int32_t saturation, double divisor) {
  const double target = static_cast<double>(rate) * saturation / 100.0 * 0.5 / divisor;
  return static_cast<int32_t>(std::clamp(target, double{INT32_MIN}, double{INT32_MAX}));
}

// One side of the power search.
struct PowerSide {
  int32_t target;
  int32_t dark;
  int32_t start;
  int32_t power;
  int32_t step;
  bool done = false;
};

// The next power of a side not yet done, from the level it showed above its dark level.
void NextPower(PowerSide& s, int32_t level, bool firstPass, int32_t range) {
  const int64_t v = level - int64_t{s.dark};
  if (firstPass) {
    const int64_t divisor = level > s.dark ? v : 1;
    // A target below 0 (a rate from the profile) asks no light, not a wrapped LED level.
    s.power = static_cast<int32_t>(std::clamp<int64_t>(int64_t{s.start} * s.target / divisor, 0, kLedMax));
    return;
  }
  if (s.power >= kLedMax) {
    s.power = kLedMax;
    s.done = true;
    return;
  }
  if (s.power <= 1) {
    s.power = 1;
    s.done = true;
    return;
  }
  int64_t base = v > s.target ? s.target : v;
  if (base == 0) base = 1;
  const int64_t deviation = std::llabs(v - s.target) * 100 / base;
  if (deviation <= range) {
    s.done = true;
    return;
  }
  const int64_t step = std::max(s.step, 1);
  int64_t power = s.power;
  if (v > s.target) {
    if (power > step) power -= step;
  } else {
    int64_t increment = power * deviation / 100;
    if (increment <= s.step) increment = step;
    power += increment;
  }
  s.power = static_cast<int32_t>(std::min<int64_t>(power, kLedMax));
  if (deviation < range + 3) s.step = std::max(s.step / 2, 1);
  if (s.step == 1) s.done = true;
}

}  // namespace

CLEDAdjustment::CLEDAdjustment() {
  for (int i = 0; i < kChannels; ++i) {
    m_Entries[size_t(i)].frontOptionId = kFrontLedIds[i];
    m_Entries[size_t(i)].backOptionId = kBackLedIds[i];
  }
}

void CLEDAdjustment::SetTargets(int i, int32_t front, int32_t back) {
  if (!Valid(i)) return;
  m_Entries[size_t(i)].frontTarget = front;
  m_Entries[size_t(i)].backTarget = back;
}

void CScanner::SensorAdjustment() {
  ReportLocalised(*this, "Sensor Adjustment Start...");
  ClearScanModeBit();
  ReportLocalised(*this, "LED Adjustment...");
  LEDAdjustment();
  ReportLocalised(*this, "Anapro Adjustment...");
  AnaproAdjustment();
  ReportLocalised(*this, "Bit Adjustment...");
  BitAdjustment();
  KeepSensorAdjustment();
}

void CScanner::KeepSensorAdjustment() {
  gain[kGroupGray] = gain[kGroupAdjusted];
  offset[kGroupGray] = offset[kGroupAdjusted];
  // The gray pair's YG levels are not the adjustment's: they stay as the device had them.
  const uint8_t ygFront = led[kLedGray].front.YG, ygBack = led[kLedGray].back.YG;
  led[kLedGray] = led[kLedAdjusted];
  led[kLedGray].front.YG = ygFront;
  led[kLedGray].back.YG = ygBack;
  WriteLightAdjMode();
  setGain() = gain[kGroupAdjusted];
  setOffset() = offset[kGroupAdjusted];
  led[kLedCurrent] = led[kLedAdjusted];
  WriteAdjustData(static_cast<const CSetting*>(this));
}

void CScanner::TakeKeptSensorAdjustment() {
  gain[kGroupAdjusted] = gain[kGroupGray];
  offset[kGroupAdjusted] = offset[kGroupGray];
  led[kLedAdjusted] = led[kLedGray];
}

void CScanner::LEDAdjustment() {
  if (sourceType == kSourceFlatbed) return;
  PrepareCapture(*this, kSideLight);
  const int32_t keptComposition = composition;
  const uint16_t keptSamples = samplesPerPixel;
  for (const auto& [id, value] : {std::pair{kOptOffset0, 0}, {kOptGain0, 1}, {kOptOffset1, 0}, {kOptGain1, 1},
                                  {kOptOffset2, 0}, {kOptGain2, 1}}) {
    ApplyOption(id, value);
  }
  for (const int32_t id : kFrontLedIds) ApplyOption(id, 0);
  for (const int32_t id : kBackLedIds) ApplyOption(id, 0);
  ApplyOption(kOptDropout, 0);
  ApplyOption(kOptEmphasis, 0);
  ApplyOption(kOptGain0, ProfileValue("FrontFBRedDefaultGain", 1));
  ApplyOption(kOptGain1, ProfileValue("BackFBBlueGrayEvenDefaultGain", 1));
  ApplyOption(kOptGain2, ProfileValue("FBGreenGrayOddDefaultGain", 1));

  OffsetAdjustmentStep();
  int32_t darkFront = 0, darkBack = 0;
  MeasureDarkLevel(setOffset().FrontAndFBRed, setOffset().BackAndFBBlueGrayEven, darkFront, darkBack);

  ReportLocalised(*this, "LED Adjustment...");
  int32_t satFront = 0, satBack = 0;
  MeasureSaturationLevel(satFront, satBack);
  WriteToolLog("Resolution = %d\r\n", xResolution);
  WriteToolLog("SaturateLevel : Front = %d, Back = %d\n", satFront, satBack);

  // Compositions other than colour and gray: colour's targets when the pixel has three samples,
  // else gray's.
  const bool colour = keptComposition == kColourComposition || (keptComposition != 2 && keptSamples == 3);
  const TargetRow& row = colour ? kColourTargets : kGrayTargets;
  const int32_t front = Target(ProfileValue(row.frontRate, row.defaultRate), satFront, row.divisor);
  const int32_t back = Target(ProfileValue(row.backRate, row.defaultRate), satBack, row.divisor);
  CLEDAdjustment leds;
  using C = CLEDAdjustment::Channel;
  for (const C red : {C::kRed, C::kOppositeRed}) leds.SetTargets(red, front / row.redDivisor, back / row.redDivisor);
  for (const C green : {C::kGreen, C::kOppositeGreen}) leds.SetTargets(green, front, back);
  for (const C blue : {C::kBlue, C::kOppositeBlue}) leds.SetTargets(blue, colour ? front : 1, colour ? back : 1);

  composition = keptComposition;
  samplesPerPixel = keptSamples;
  const CLight& light = leds;
  for (int i = CLEDAdjustment::kChannels - 1; i >= 0; --i) {
    ClearLEDs();
    AdjustLEDPower(light.GetFrontTarget(i), light.GetBackTarget(i), light.GetFrontOptionId(i), light.GetBackOptionId(i));
    CollectLEDValues();
  }
}

void CScanner::AdjustLEDPower(int32_t frontTarget, int32_t backTarget, int32_t frontId, int32_t backId) {
  const bool colour = samplesPerPixel == 3;
  // A start level outside what an LED takes would reach the device as another value.
  const auto start = [&](const char* colourKey, const char* grayKey) {
    return std::clamp(ProfileValue(colour ? colourKey : grayKey, 200), 0, kLedMax);
  };
  const int32_t range = ProfileValue("SensorTargetRange", 3);
  int32_t step = ProfileValue("LED ADJ STEP", 64);
  if (step < 1) step = 16;
  PowerSide sides[2] = {
      {.target = frontTarget, .dark = m_LevelCell[0], .start = start("SensorColorStartLevelFront", "SensorGrayStartLevelFront"),
       .power = 0, .step = step},
      {.target = backTarget, .dark = m_LevelCell[1], .start = start("SensorColorStartLevelBack", "SensorGrayStartLevelBack"),
       .power = 0, .step = step},
  };
  for (PowerSide& s : sides) s.power = s.start;
  CSumBuf sums;
  Halves data;
  for (int pass = 1; pass <= kPowerPassesMax; ++pass) {
    ApplyOption(frontId, sides[0].power);
    ApplyOption(backId, sides[1].power);
    ScanToSumBuf(sums, pass > 1, 0);
    SplitSides(sums, samplesPerPixel, data);
    const CSumBuf* sideData[2] = {&data.front, &data.back};
    for (int s = 0; s < 2; ++s) {
      if (!sides[s].done) NextPower(sides[s], Level(sideData[s]->GetMax()), pass == 1, range);
    }
    if (sides[0].done && sides[1].done) break;
  }
}

void CScanner::MeasureSaturationLevel(int32_t& front, int32_t& back) {
  // Both sides' first row, then both sides' opposite row.
  const int32_t order[] = {23, 25, 27, 24, 26, 28, 29, 31, 33, 30, 32, 34};
  for (const int32_t id : order) ApplyOption(id, kLedMax);
  sideCode = kSideLight;
  CSumBuf sums;
  ScanToSumBuf(sums, true, 0);
  Halves halves;
  SplitHalves(sums, halves);
  front = Level(halves.front.GetMin());
  back = Level(halves.back.GetMin());
  WriteToolLog("Sensor Saturate Level Front = %d\n", front);
  WriteToolLog("Sensor Saturate Level Back = %d\n", back);
  for (const int32_t id : order) ApplyOption(id, 0);
}

void CScanner::MeasureDarkLevel(int32_t frontOffset, int32_t backOffset, int32_t& front, int32_t& back) {
  ApplyOption(kOptOffset0, frontOffset);
  ApplyOption(kOptOffset1, backOffset);
  CSumBuf sums;
  ScanToSumBuf(sums, true, 0);
  Halves halves;
  SplitHalves(sums, halves);
  m_LevelCell[0] = front = Level(halves.front.GetMin());
  m_LevelCell[1] = back = Level(halves.back.GetMin());
}

void CScanner::ClearLEDs() {
  for (const int32_t id : kFrontLedIds) ApplyOption(id, 0);
  for (const int32_t id : kBackLedIds) ApplyOption(id, 0);
  ApplyOption(kOptDropout, 0);
  ApplyOption(kOptEmphasis, 0);
}

void CScanner::CollectLEDValues() {
  const auto collect = [](const tagLEDRECORD& from, tagLEDRECORD& to) {
    uint16_t tagLEDRECORD::*const fields[] = {&tagLEDRECORD::Red,         &tagLEDRECORD::Green,
                                              &tagLEDRECORD::Blue,        &tagLEDRECORD::OppositeRed,
                                              &tagLEDRECORD::OppositeGreen, &tagLEDRECORD::OppositeBlue};
    for (auto field : fields) {
      if (from.*field != 0) to.*field = from.*field;
    }
  };
  collect(setLEDFront(), led[kLedAdjusted].front);
  collect(setLEDBack(), led[kLedAdjusted].back);
}
