#pragma once
// SET ADJUST DATA (opcode 0xE1) and its 32-byte adjust page: gain, offset and the twelve LED powers
// of both sides. The feeder view and the flatbed view address the same bytes. The page also keeps the
// calibration's results (power and level pairs) that the calibration logs by name.

#include <array>

#include "virtualscan/cdb/CdbData.h"
#include "wire/ScanSettingsPages.h"

using wire::AdjustField;
using wire::kAdjustFields;

class COxaSetAdjustDataCDB : public COxaCdbData {
 public:
  static constexpr uint8_t kPageSize = 0x20;
  COxaSetAdjustDataCDB() : COxaCdbData({0xE1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, kPageSize, 0x00}) {}
};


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
