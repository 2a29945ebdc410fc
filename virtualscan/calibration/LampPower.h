#pragma once
// Lamp power arithmetic of the calibration: the power that reaches the target level by a straight
// line through two measured (power, level) entries, its conversion for the colour mode being
// adjusted, and the cap that keeps a side's six LED powers within what the device accepts.
//
// Products of powers and levels are taken in 64 bits: a 16-bit power difference times a 16-bit
// level difference does not fit 32 bits. The quotients truncate toward zero as before.

#include <array>
#include <cstdint>

#include "virtualscan/calibration/AdjustData.h"

// Converts a lamp power measured in colour into the power of the mode being adjusted.
class CPowerConverter {
 public:
  virtual ~CPowerConverter() = default;
  virtual int32_t ConvertPower(int32_t power, int32_t zeroPower, bool back) = 0;
  // The largest power the device accepts for one LED field.
  virtual int32_t GetAvairableLampPower(AdjustField field) = 0;
  // The largest of the side's six available powers, at least 0.
  virtual int32_t GetMaxAvailableLampPower(bool front) = 0;
};

// The converter's arithmetic: what the lamp adjustment's mode handler knows of the scan it adjusts.
class LampPowerConverter : public CPowerConverter {
 public:
  // Side modes: 0 none, 1 to 3 a drop-out colour, 4 to 6 an emphasis colour (red, green, blue).
  uint32_t m_orgColorMode = 0;  // 0 bi-level, 1 gray, 2 colour
  uint32_t m_XResolution = 0;
  std::array<uint32_t, 2> m_Mode{};
  bool m_ModesChanged = false;

  int32_t ConvertPower(int32_t power, int32_t zeroPower, bool back) override;
  int32_t GetAvairableLampPower(AdjustField field) override;
  int32_t GetMaxAvailableLampPower(bool front) override;
};

// The level the lamp adjustment aims at: rate percent of the way from dark to saturated, at most
// 2593 (signed, truncated).
int32_t LampTargetLevel(int32_t dark, int32_t saturate, uint32_t rate);
// The power at which the line through the upper and the lower entry meets the side's target level.
int32_t CalcLightPower(const COxaAdjustData& data, bool front, uint32_t upper, uint32_t lower);
// The power at which the same line meets level 0 (0 when both levels are equal).
int32_t LevelZeroPower(const COxaAdjustData& data, uint32_t upper, uint32_t lower);
// CalcLightPower, converted when a converter is given, written to the field.
bool SetLightPower(COxaAdjustData& data, AdjustField field, uint32_t upper, uint32_t lower, bool front,
                   CPowerConverter* converter);
// All twelve LED powers from the Reference and ReferenceDark entries; false at the first refused write.
bool CalcColorLightPower(COxaAdjustData& data, CPowerConverter* converter);
bool CalcGrayLightPower(COxaAdjustData& data, CPowerConverter* converter);
// Scales the side's six LED powers so that none exceeds its available power, ratios kept.
bool CheckRegLimit(COxaAdjustData& data, bool front, CPowerConverter& converter);
