#pragma once
// SET ADJUST DATA (opcode 0xE1) and its 32-byte adjust page: gain, offset and the twelve LED powers
// of both sides. The feeder view and the flatbed view address the same bytes. The page also keeps the
// calibration's results (power and level pairs) that the calibration logs by name.

#include <array>

#include "virtualscan/cdb/CdbData.h"

class COxaSetAdjustDataCDB : public COxaCdbData {
 public:
  static constexpr uint8_t kPageSize = 0x20;
  COxaSetAdjustDataCDB() : COxaCdbData({0xE1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, kPageSize, 0x00}) {}
};

enum class AdjustField : uint8_t {
  Feeder_Front_Offset,
  Feeder_Front_Gain,
  Feeder_Front_LED_Red,
  Feeder_Front_LED_Green,
  Feeder_Front_LED_Blue,
  Feeder_Front_OppositeLED_Red,
  Feeder_Front_OppositeLED_Green,
  Feeder_Front_OppositeLED_Blue,
  Feeder_Back_Offset,
  Feeder_Back_Gain,
  Feeder_Back_LED_Red,
  Feeder_Back_LED_Green,
  Feeder_Back_LED_Blue,
  Feeder_Back_OppositeLED_Red,
  Feeder_Back_OppositeLED_Green,
  Feeder_Back_OppositeLED_Blue,
  Flatbed_Offset_Red,
  Flatbed_Offset_Green,
  Flatbed_Offset_Blue,
  Flatbed_Offset_Gray_Odd,
  Flatbed_Offset_Gray_Even,
  Flatbed_Gain_Red,
  Flatbed_Gain_Green,
  Flatbed_Gain_Blue,
  Flatbed_Gain_Gray_Odd,
  Flatbed_Gain_Gray_Even,
};

inline constexpr std::array<CdbFieldRow<AdjustField>, 26> kAdjustFields = {{
    {.id = AdjustField::Feeder_Front_Offset, .name = "Feeder_Front_Offset", .kind = CdbKind::Byte, .offset = 2},
    {.id = AdjustField::Feeder_Front_Gain, .name = "Feeder_Front_Gain", .kind = CdbKind::Byte, .offset = 0},
    {.id = AdjustField::Feeder_Front_LED_Red, .name = "Feeder_Front_LED_Red", .kind = CdbKind::U16, .offset = 4},
    {.id = AdjustField::Feeder_Front_LED_Green, .name = "Feeder_Front_LED_Green", .kind = CdbKind::U16,
     .offset = 6},
    {.id = AdjustField::Feeder_Front_LED_Blue, .name = "Feeder_Front_LED_Blue", .kind = CdbKind::U16, .offset = 8},
    {.id = AdjustField::Feeder_Front_OppositeLED_Red, .name = "Feeder_Front_OppositeLED_Red", .kind = CdbKind::U16,
     .offset = 10},
    {.id = AdjustField::Feeder_Front_OppositeLED_Green, .name = "Feeder_Front_OppositeLED_Green",
     .kind = CdbKind::U16, .offset = 12},
    {.id = AdjustField::Feeder_Front_OppositeLED_Blue, .name = "Feeder_Front_OppositeLED_Blue",
     .kind = CdbKind::U16, .offset = 14},
    {.id = AdjustField::Feeder_Back_Offset, .name = "Feeder_Back_Offset", .kind = CdbKind::Byte, .offset = 18},
    {.id = AdjustField::Feeder_Back_Gain, .name = "Feeder_Back_Gain", .kind = CdbKind::Byte, .offset = 16},
    {.id = AdjustField::Feeder_Back_LED_Red, .name = "Feeder_Back_LED_Red", .kind = CdbKind::U16, .offset = 20},
    {.id = AdjustField::Feeder_Back_LED_Green, .name = "Feeder_Back_LED_Green", .kind = CdbKind::U16, .offset = 22},
    {.id = AdjustField::Feeder_Back_LED_Blue, .name = "Feeder_Back_LED_Blue", .kind = CdbKind::U16, .offset = 24},
    {.id = AdjustField::Feeder_Back_OppositeLED_Red, .name = "Feeder_Back_OppositeLED_Red", .kind = CdbKind::U16,
     .offset = 26},
    {.id = AdjustField::Feeder_Back_OppositeLED_Green, .name = "Feeder_Back_OppositeLED_Green",
     .kind = CdbKind::U16, .offset = 28},
    {.id = AdjustField::Feeder_Back_OppositeLED_Blue, .name = "Feeder_Back_OppositeLED_Blue", .kind = CdbKind::U16,
     .offset = 30},
    {.id = AdjustField::Flatbed_Offset_Red, .name = "Flatbed_Offset_Red", .kind = CdbKind::Byte, .offset = 2},
    {.id = AdjustField::Flatbed_Offset_Green, .name = "Flatbed_Offset_Green", .kind = CdbKind::Byte, .offset = 3},
    {.id = AdjustField::Flatbed_Offset_Blue, .name = "Flatbed_Offset_Blue", .kind = CdbKind::Byte, .offset = 18},
    {.id = AdjustField::Flatbed_Offset_Gray_Odd, .name = "Flatbed_Offset_Gray_Odd", .kind = CdbKind::Byte,
     .offset = 3},
    {.id = AdjustField::Flatbed_Offset_Gray_Even, .name = "Flatbed_Offset_Gray_Even", .kind = CdbKind::Byte,
     .offset = 18},
    {.id = AdjustField::Flatbed_Gain_Red, .name = "Flatbed_Gain_Red", .kind = CdbKind::Byte, .offset = 0},
    {.id = AdjustField::Flatbed_Gain_Green, .name = "Flatbed_Gain_Green", .kind = CdbKind::Byte, .offset = 1},
    {.id = AdjustField::Flatbed_Gain_Blue, .name = "Flatbed_Gain_Blue", .kind = CdbKind::Byte, .offset = 16},
    {.id = AdjustField::Flatbed_Gain_Gray_Odd, .name = "Flatbed_Gain_Gray_Odd", .kind = CdbKind::Byte, .offset = 1},
    {.id = AdjustField::Flatbed_Gain_Gray_Even, .name = "Flatbed_Gain_Gray_Even", .kind = CdbKind::Byte,
     .offset = 16},
}};

// The calibration results kept per side, in the order they are logged.
enum class AdjustResultId : uint8_t {
  Current,
  CurrentRed,
  CurrentGreen,
  CurrentBlue,
  Dark,
  Saturate,
  Target,
  Reference,
  ReferenceRed,
  ReferenceGreen,
  ReferenceBlue,
  ReferenceDark,
  ReferenceDarkRed,
  ReferenceDarkGreen,
  ReferenceDarkBlue,
  Count,
};

struct AdjustResult {
  int32_t power = 0;
  int32_t level = 0;
};

// Six LED channels in the order red, opposite red, green, opposite green, blue, opposite blue.
inline constexpr size_t kLedChannels = 6;
using LedValues = std::array<int32_t, kLedChannels>;

class COxaAdjustData : public COxaCdbPage<AdjustField, kAdjustFields> {
 public:
  static constexpr size_t kSides = 2;
  static constexpr size_t kResults = static_cast<size_t>(AdjustResultId::Count);

  // Both gains and both offsets of the feeder at 1, bytes 1 and 3 at 1, every LED power at 0.
  COxaAdjustData();
  ~COxaAdjustData() override = default;

  // Scales the six LED powers of one side by numerator / denominator (truncated toward zero); a
  // power whose result does not fit stays as it was. Nothing for a zero denominator. The result is
  // that of the last write.
  bool MulRateToAllLampPower(int32_t denominator, bool front, int32_t numerator);

  // The channel whose current / available ratio is the largest (the earliest of equals).
  static void GetMaxMulRate(const LedValues& current, const LedValues& available, int32_t* outCurrent,
                            int32_t* outAvailable);

  AdjustResult& Result(size_t side, AdjustResultId id) { return m_Results.at(side).at(static_cast<size_t>(id)); }
  const AdjustResult& Result(size_t side, AdjustResultId id) const {
    return m_Results.at(side).at(static_cast<size_t>(id));
  }
  COxaCdbData& Extra() { return m_Extra; }

 private:
  COxaCdbData m_Extra;
  std::array<std::array<AdjustResult, kResults>, kSides> m_Results{};
};
