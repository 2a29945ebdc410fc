// The analog front end's offset and gain of each sensor channel: the offset brings the black
// level into its window, the gain the white level to its target below the 12-bit limit.
//
// Channels: 0 front or flatbed red, 1 back or flatbed blue and gray even, 2 flatbed green and gray
// odd.

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "svctool/adjust/AdjustSupport.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"

using namespace brisko::adjust;

namespace {

constexpr int32_t kGainFormula = 335;
// Scale and divisor keep the offset formula in integers: at gain 0 one offset count stands for
// 2743650 / (2000 * 335), about 4.1 levels.
constexpr int64_t kOffsetScale = 2000;
constexpr int64_t kOffsetDivisor = 2743650;
constexpr int32_t kRegisterMax = 255;
constexpr uint32_t kSaturated = 4095;
constexpr int32_t kFeederTarget = 3685;
constexpr int32_t kFlatbedTarget = 4000;
constexpr uint8_t kFrontEndRegisters = 0x10;
constexpr uint32_t kFrontEndSize = 32;
constexpr uint32_t kPortBAddress = 0x05FFFFC2;
constexpr uint32_t kBypassAddress = 0x0E000056;
constexpr size_t kHexBytesPerLine = 128;

// The per-channel bytes of a gain or offset group.
constexpr std::array<uint8_t tagADJGROUP::*, 3> kChannel = {
    &tagADJGROUP::FrontAndFBRed, &tagADJGROUP::BackAndFBBlueGrayEven, &tagADJGROUP::FBGreenGrayOdd};

bool Flatbed(const CSetting& s) { return s.sourceType == kSourceFlatbed; }

// The channels' minima (offsets) or maxima (gains) of a capture, by how the setting lays it out.
// Feeder: front half channel 0, back half channel 1. Flatbed colour: the interleaved samples in
// the order `colourOrder` gives their channels. Flatbed gray: even positions 1, odd 2.
template <class Reduce>
std::array<int32_t, 3> ChannelLevels(const CSetting& s, const CSumBuf& sums, std::array<int, 3> colourOrder,
                                     Reduce reduce) {
  // Channels the layout does not measure stay 0, so callers must leave them out before judging the
  // levels.
  std::array<int32_t, 3> levels{};
  CSumBuf parts[3];
  if (!Flatbed(s)) {
    sums.SplitPlanar2(parts[0], parts[1]);
    levels[0] = Level(reduce(parts[0]));
    levels[1] = Level(reduce(parts[1]));
  } else if (s.samplesPerPixel == 3) {
    sums.SplitInterleaved3(parts[0], parts[1], parts[2]);
    // The order maps sample position to channel: with {0, 2, 1} the second sample's level goes to
    // channel 2 and the third's to channel 1.
    for (int i = 0; i < 3; ++i) levels[size_t(colourOrder[size_t(i)])] = Level(reduce(parts[i]));
  } else {
    sums.SplitInterleaved2(parts[0], parts[1]);
    levels[1] = Level(reduce(parts[0]));
    levels[2] = Level(reduce(parts[1]));
  }
  return levels;
}

std::string HexLine(const uint8_t* bytes, size_t count) {
  std::string line;
  char digits[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
    line += digits;
  }
  return line;
}

}  // namespace

// Offset and gain depend on each other, so the offset is found twice: first with the gains at 0,
// then again with the gains just found, because the offset formula contains the gain. Each step
// leaves its result in the adjusted group, where the next step or the end of this method picks it
// up.
void CScanner::AnaproAdjustment() {
  ApplyOption(kOptGainAll, 0);
  ApplyOption(kOptOffsetAll, 0);
  for (const int32_t id : {kOptOffset0, kOptGain0, kOptOffset1, kOptGain1, kOptOffset2}) ApplyOption(id, 0);
  ClearLEDs();
  OffsetAdjustmentStep();
  GainAdjustmentStep();
  OffsetAdjustmentStep();
  setGain() = gain[kGroupAdjusted];
  WriteToolLog("Gain Gray  Front (%d)\n", gain[kGroupGray].FrontAndFBRed);
  WriteToolLog("Gain Gray  Back  (%d)\n", gain[kGroupGray].BackAndFBBlueGrayEven);
  WriteToolLog("Gain Red   Front (%d)\n", gain[kGroupRedDropout].FrontAndFBRed);
  WriteToolLog("Gain Green Front (%d)\n", gain[kGroupGreenDropout].FrontAndFBRed);
  WriteToolLog("Gain Blue  Front (%d)\n", gain[kGroupBlueDropout].FrontAndFBRed);
  WriteToolLog("Gain Red Emphasis Front (%d)\n", gain[kGroupRedEmphasis].FrontAndFBRed);
  WriteToolLog("Gain Emboss Front(%d)\n", gain[kGroupEmboss].FrontAndFBRed);
}

void CScanner::OffsetAdjustmentStep() {
  PrepareCapture(*this, kSideDark);
  const int32_t start = ProfileValue("VBOffsetMin", 10);
  ReportLocalised(*this, "Offset Adjustment ...");
  OffsetAdjustment(start);
  offset[kGroupAdjusted] = setOffset();
}

void CScanner::OffsetAdjustment(int32_t start) {
  WriteToolLog("OffsetAdjsutment\n");
  const bool feeder = sourceType == kSourceFeeder;
  const std::array<bool, 3> active = {feeder || (Flatbed(*this) && samplesPerPixel == 3),
                                      (feeder && duplex != 0) || Flatbed(*this), !feeder};
  const int32_t maxData = ProfileValue("Offset ADJ Max Data", 200);
  const int32_t minData = ProfileValue("Offset ADJ Min Data", 10);
  for (const int32_t id : {kOptOffset0, kOptOffset1, kOptOffset2}) ApplyOption(id, start);
  CSumBuf sums;
  ScanToSumBuf(sums, true, 0);
  const auto minimum = [](const CSumBuf& part) { return part.GetMin(); };
  const std::array<int32_t, 3> cells = ChannelLevels(*this, sums, {0, 1, 2}, minimum);
  for (size_t c = 0; c < 3; ++c) {
    // Only the channels the layout measures change their cell.
    const bool measured = Flatbed(*this) ? (samplesPerPixel == 3 || c != 0) : c != 2;
    // An unmeasured channel keeps the cell of an earlier capture, and the log lines below print
    // that older level.
    if (measured) m_LevelCell[c] = cells[c];
  }
  WriteToolLog("Offset Front or FB Red: %d (Min = %d)\n", start, m_LevelCell[0]);
  WriteToolLog("Offset Back or FB Blue Gray Even: %d (Min = %d)\n", start, m_LevelCell[1]);
  WriteToolLog("Offset FB Green Gray Odd: %d (Min = %d)\n", start, m_LevelCell[2]);
  if ((active[0] && m_LevelCell[0] < minData) || (active[2] && m_LevelCell[2] < minData)) {
    ThrowLocalised("Adjustment failed.");
  }
  std::array<int64_t, 3> offsets{};
  for (size_t c = 0; c < 3; ++c) {
    if (!active[c]) continue;
    const int64_t m = m_LevelCell[c];
    // A black level already inside the window, limits included, keeps the start offset; only one
    // outside it is recomputed.
    if (m >= minData && m <= maxData) {
      offsets[c] = start;
      continue;
    }
    const int64_t channelGain = setGain().*kChannel[c];
    // The result replaces the start offset and is not added to it. With gain 0, a minimum of 300
    // and minData 10 it is 335 * 290 * 2000 / 2743650 = 70; at gain 100 the same level gives 49. A
    // minimum of 1100 would give 266 and is held at 255.
    offsets[c] = std::min<int64_t>((kGainFormula - channelGain) * (m - minData) * kOffsetScale / kOffsetDivisor, kRegisterMax);
  }
  // A start offset from the profile outside a register's bytes would reach the device as another.
  for (const int64_t value : offsets) {
    if (value < 0 || value > kRegisterMax) ThrowLocalised("Adjustment failed.");
  }
  // All three channels are written, so an inactive one is set to 0 and does not keep its former
  // offset.
  for (size_t c = 0; c < 3; ++c) setOffset().*kChannel[c] = static_cast<uint8_t>(offsets[c]);
}

void CScanner::GainAdjustmentStep() {
  PrepareCapture(*this, kSideLight);
  const int32_t redMin = ProfileValue("RedGainMin", 35);
  const int32_t grayMin = ProfileValue("GrayGainMin", 35);
  // The gain is measured under the adjusted LED powers and the offsets of the preceding offset
  // step, so both are loaded before the capture.
  led[kLedCurrent] = led[kLedAdjusted];
  setOffset() = offset[kGroupAdjusted];
  int32_t minimum = 0;
  if (samplesPerPixel == 3) {
    ReportLocalised(*this, "Gain Adjustment...");
    SelectColourMode(0);
    minimum = redMin;
  } else if (samplesPerPixel == 1) {
    ReportLocalised(*this, "Gain Adjustment...");
    SelectColourMode(7);
    minimum = grayMin;
  } else {
    // With any other sample count the adjusted gains stay as they were, although the LEDs and
    // offsets above have already been replaced.
    return;
  }
  GainAdjustment(minimum, m_ToolSettings.gainMax.Value());
  gain[kGroupAdjusted] = setGain();
}

// Repeats capture and correction until every measured channel has settled, starting each at the
// minimum gain a. It throws when the passes run out or a channel needs more than the limit, and
// the set gains are written only after both checks.
void CScanner::GainAdjustment(int32_t a, int32_t b) {
  WriteToolLog("GainAdjsutment\n");
  const int mode = !Flatbed(*this) ? 0 : samplesPerPixel == 3 ? 1 : 2;
  const int32_t target = GetGainTargetLevel();
  std::array<int32_t, 3> gains = {a, a, a};
  std::array<bool, 3> done{};
  // A channel whose last recomputation asked more than the gain can give.
  std::array<bool, 3> capped{};
  // The setting may allow more than a register byte holds, so the smaller of the two decides what
  // counts as capped.
  const int64_t limit = std::min<int64_t>(b, kRegisterMax);
  bool first = true;
  const auto maximum = [](const CSumBuf& part) { return part.GetMax(); };
  CSumBuf sums;
  for (int pass = 0; pass < kGainPassesMax && !(done[0] && done[1] && done[2]); ++pass) {
    ApplyOption(kOptGain0, gains[0]);
    ApplyOption(kOptGain1, gains[1]);
    ApplyOption(kOptGain2, gains[2]);
    ScanToSumBuf(sums, first, 0);
    const std::array<int32_t, 3> maxima = ChannelLevels(*this, sums, {0, 2, 1}, maximum);
    // The channel this layout lacks is marked done before the loop below. Its level is 0, which
    // would ask for a gain of 335 and fail the adjustment as capped.
    if (mode == 0) done[2] = true;
    if (mode == 2) done[0] = true;
    for (size_t c = 0; c < 3; ++c) {
      if (done[c]) continue;
      // A channel needs at least two passes, and its gain is still corrected once more in the pass
      // that finishes it. A gain below a keeps the channel open: at gain 35 a feeder level of 3900
      // asks for 18, and if that persists the passes run out.
      if (!first && gains[c] >= a && gains[c] <= b) done[c] = true;
      const int64_t m = maxima[c];
      // Cleared at each measurement so that only the last one counts. The flag is needed because a
      // gain held at the limit is still in range and would pass as done: at gain 255 a feeder
      // level of 1000 asks for 314.
      capped[c] = false;
      if (m >= kSaturated) continue;
      // The level goes as 1 / (335 - gain), so the distance from 335 is scaled by level over
      // target. For the feeder, gain 35 and level 2000 give 300 * 2000 / 3685 = 162 and a next
      // gain of 173. The extra factor of 335 cancels out; a level on target leaves the gain
      // unchanged.
      const int64_t next = kGainFormula - ((kGainFormula - int64_t{gains[c]}) * m * kGainFormula / target) / kGainFormula;
      capped[c] = next > limit;
      // A gain is one register byte: never wrapped into another value.
      gains[c] = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(b, next), 0, kRegisterMax));
    }
    first = false;
  }
  if (!(done[0] && done[1] && done[2])) ThrowLocalised("Adjustment failed.");
  // Ended at the limit short of the target: the white level stays below what the checks expect.
  if (capped[0] || capped[1] || capped[2]) {
    WriteToolLog("Gain Adjustment at its limit (%d) below the target (%d)\n", static_cast<int>(limit), target);
    ThrowLocalised("Adjustment failed.");
  }
  // Only measured channels are stored: 0 and 1 for the feeder, 1 and 2 for flatbed gray, all three
  // for flatbed colour.
  if (mode != 2) setGain().FrontAndFBRed = static_cast<uint8_t>(gains[0]);
  setGain().BackAndFBBlueGrayEven = static_cast<uint8_t>(gains[1]);
  if (mode != 0) setGain().FBGreenGrayOdd = static_cast<uint8_t>(gains[2]);
  WriteToolLog("Gain Adjustment Front(%d), Back(%d)\n", setGain().FrontAndFBRed, setGain().BackAndFBBlueGrayEven);
}

int32_t CScanner::GetGainTargetLevel() const { return sourceType == kSourceFeeder ? kFeederTarget : kFlatbedTarget; }

void CScanner::DumpAnapro() {
  std::array<uint8_t, kFrontEndSize> registers{};
  VendorRead(kFrontEndRegisters, 0, registers.data(), kFrontEndSize);
  WriteToolLog("Anapro Dump->\n");
  for (size_t at = 0; at < registers.size(); at += kHexBytesPerLine) {
    // The last line takes only what is left, so the 32 registers make one short line and nothing
    // past the array is read.
    const std::string line = HexLine(registers.data() + at, std::min(kHexBytesPerLine, registers.size() - at));
    WriteToolLog("%s\n", line.c_str());
  }
  WriteToolLog("SH PortB = %04X\n", ReadMemoryWord(kPortBAddress));
  WriteToolLog("Bypass Mode = %04X\n", ReadMemoryWord(kBypassAddress));
  WriteToolLog("Anapro Dump<-\n");
}
