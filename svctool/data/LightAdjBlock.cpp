/*
 * Converts between a setting and the fixed-layout light-adjustment block, and fills in default
 * values when there is no block to apply. The gray mode is handled by named offsets, the dropout
 * and front-only modes by two tables that building, logging and applying loop over, so a changed
 * table offset takes effect in both directions. Applying and defaulting both end by copying gray
 * values into the current ones, which therefore has to stay behind the gray assignments.
 */
#include "svctool/data/LightAdjBlock.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "svctool/common/ToolLog.h"
#include "svctool/data/Setting.h"
#include "svctool/data/ToolSettings.h"

namespace {

// Where a mode's front LED levels and its gain and offset bytes lie in the block.
struct LightAdjMode {
  const char* name;
  // Selects the entry in the setting's gain and offset arrays, while leds selects the one in its
  // led array.
  AdjGroupIndex group;
  LedPairIndex leds;
  size_t frontLed;  // red, green, blue as u16
  size_t gain;
  size_t offset;
  size_t frontYG;
  bool ygWritten;  // else written as 0 and only read
};

// High byte first: 8191 (0x1FFF) is stored as 0x1F at `at` and 0xFF after it. The caller makes
// sure that both bytes lie within the span.
void PutU16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

uint16_t GetU16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The dropout modes carry one colour's level each, front and back.
struct DropoutMode {
  const char* name;
  AdjGroupIndex group;
  LedPairIndex leds;
  // A pointer to member picks the one colour that the mode uses, so a single loop serves all three
  // modes.
  uint16_t tagLEDRECORD::*level;
  size_t frontLed;
  size_t backLed;
  size_t gain;
  size_t offset;
  size_t frontYG;  // written as 0 and only read
};

// Levels take two bytes and gains and offsets one: green has its front level in bytes 22 and 23,
// its back level in 28 and 29, and its gain in byte 36 alone.
constexpr DropoutMode kDropoutModes[] = {
    {.name = "Red", .group = kGroupRedDropout, .leds = kLedRedDropout, .level = &tagLEDRECORD::Red, .frontLed = 20,
     .backLed = 26, .gain = 32, .offset = 44, .frontYG = 148},
    {.name = "Green", .group = kGroupGreenDropout, .leds = kLedGreenDropout, .level = &tagLEDRECORD::Green,
     .frontLed = 22, .backLed = 28, .gain = 36, .offset = 48, .frontYG = 150},
    {.name = "Blue", .group = kGroupBlueDropout, .leds = kLedBlueDropout, .level = &tagLEDRECORD::Blue, .frontLed = 24,
     .backLed = 30, .gain = 40, .offset = 52, .frontYG = 152},
};

// The two front-only modes with all three levels.
constexpr LightAdjMode kFrontModes[] = {
    {.name = "Emphasis", .group = kGroupRedEmphasis, .leds = kLedRedEmphasis, .frontLed = 56, .gain = 68, .offset = 72,
     .frontYG = 160, .ygWritten = true},
    {.name = "Emboss", .group = kGroupEmboss, .leds = kLedEmboss, .frontLed = 116, .gain = 128, .offset = 132,
     .frontYG = 166, .ygWritten = false},
};

constexpr size_t kGrayFrontLed = 0;
constexpr size_t kGrayBackLed = 6;
constexpr size_t kGrayGainFront = 12;
constexpr size_t kGrayGainBack = 14;
constexpr size_t kGrayOffsetFront = 16;
constexpr size_t kGrayOffsetBack = 18;
constexpr size_t kGrayYGFront = 144;
constexpr size_t kGrayYGBack = 146;

void PutRgb(std::span<uint8_t> b, size_t at, const tagLEDRECORD& r) {
  PutU16(b, at, r.Red);
  PutU16(b, at + 2, r.Green);
  PutU16(b, at + 4, r.Blue);
}

void GetRgb(std::span<const uint8_t> b, size_t at, tagLEDRECORD& r) {
  r.Red = GetU16(b, at);
  r.Green = GetU16(b, at + 2);
  r.Blue = GetU16(b, at + 4);
}

void LogRecord(const char* mode, const char* side, const tagLEDRECORD& r) {
  WriteToolLog("\t\tLED %s  %s\n", mode, side);
  WriteToolLog("\t\t\tRed = %d\n", r.Red);
  WriteToolLog("\t\t\tGreen = %d\n", r.Green);
  WriteToolLog("\t\t\tBlue = %d\n", r.Blue);
  WriteToolLog("\t\t\tYG = %d\n", r.YG);
}

template <class T>
T Clamped(int32_t value) {
  // For uint8_t, 300 becomes 255 and -5 becomes 0, where a plain cast would wrap. T's maximum must
  // itself fit in int32_t.
  return static_cast<T>(std::clamp<int32_t>(value, 0, std::numeric_limits<T>::max()));
}

}  // namespace

std::array<uint8_t, kLightAdjBlockSize> BuildLightAdjBlock(const CSetting& s) {
  // Zeroed at the start, so bytes that nothing below writes go out as 0.
  std::array<uint8_t, kLightAdjBlockSize> block{};
  const std::span<uint8_t> b(block);
  const tagLEDPAIR& gray = s.led[kLedGray];
  PutRgb(b, kGrayFrontLed, gray.front);
  PutRgb(b, kGrayBackLed, gray.back);
  b[kGrayGainFront] = s.gain[kGroupGray].FrontAndFBRed;
  b[kGrayGainBack] = s.gain[kGroupGray].BackAndFBBlueGrayEven;
  b[kGrayOffsetFront] = s.offset[kGroupGray].FrontAndFBRed;
  b[kGrayOffsetBack] = s.offset[kGroupGray].BackAndFBBlueGrayEven;
  for (const DropoutMode& m : kDropoutModes) {
    PutU16(b, m.frontLed, s.led[m.leds].front.*m.level);
    PutU16(b, m.backLed, s.led[m.leds].back.*m.level);
    b[m.gain] = s.gain[m.group].FrontAndFBRed;
    b[m.offset] = s.offset[m.group].FrontAndFBRed;
  }
  for (const LightAdjMode& m : kFrontModes) {
    PutRgb(b, m.frontLed, s.led[m.leds].front);
    b[m.gain] = s.gain[m.group].FrontAndFBRed;
    b[m.offset] = s.offset[m.group].FrontAndFBRed;
    // Emboss skips this, and the dropout loop has no such line, so their YG bytes stay 0.
    if (m.ygWritten) b[m.frontYG] = s.led[m.leds].front.YG;
  }
  b[kGrayYGFront] = gray.front.YG;
  b[kGrayYGBack] = gray.back.YG;
  return block;
}

// Logs from the setting rather than from the block, so it also shows values that the block does
// not carry, such as the green and blue levels of the red-dropout record.
void LogLightAdjBlock(const CSetting& s) {
  WriteToolLog("SAVE ADJUSTMENT DATA ----------------->\n");
  LogRecord("Gray", "Front", s.led[kLedGray].front);
  LogRecord("Gray", "Back", s.led[kLedGray].back);
  for (const DropoutMode& m : kDropoutModes) {
    LogRecord(m.name, "Front", s.led[m.leds].front);
    LogRecord(m.name, "Back", s.led[m.leds].back);
  }
  for (const LightAdjMode& m : kFrontModes) LogRecord(m.name, "Front", s.led[m.leds].front);
  WriteToolLog("\tGain Gray  Front (%d)\n", s.gain[kGroupGray].FrontAndFBRed);
  WriteToolLog("\tGain Gray  Back (%d)\n", s.gain[kGroupGray].BackAndFBBlueGrayEven);
  for (const DropoutMode& m : kDropoutModes) WriteToolLog("\tGain %s  Front (%d)\n", m.name, s.gain[m.group].FrontAndFBRed);
  for (const LightAdjMode& m : kFrontModes) WriteToolLog("\tGain %s  Front (%d)\n", m.name, s.gain[m.group].FrontAndFBRed);
  WriteToolLog("\tOffset Gray  Front (%d)\n", s.offset[kGroupGray].FrontAndFBRed);
  WriteToolLog("\tOffset Gray  Back (%d)\n", s.offset[kGroupGray].BackAndFBBlueGrayEven);
  for (const DropoutMode& m : kDropoutModes) {
    WriteToolLog("\tOffset %s  Front (%d)\n", m.name, s.offset[m.group].FrontAndFBRed);
  }
  for (const LightAdjMode& m : kFrontModes) {
    WriteToolLog("\tOffset %s  Front (%d)\n", m.name, s.offset[m.group].FrontAndFBRed);
  }
  WriteToolLog("SAVE ADJUSTMENT DATA <-----------------\n");
}

void ApplyLightAdjBlock(std::span<const uint8_t> b, CSetting& s) {
  // Checked before the first assignment, so a short block changes nothing. A longer one is
  // accepted and its extra bytes are ignored.
  if (b.size() < kLightAdjBlockSize) throw std::invalid_argument("The light-adjustment block is too short.");
  tagLEDPAIR& gray = s.led[kLedGray];
  GetRgb(b, kGrayFrontLed, gray.front);
  GetRgb(b, kGrayBackLed, gray.back);
  s.gain[kGroupGray].FrontAndFBRed = b[kGrayGainFront];
  s.gain[kGroupGray].BackAndFBBlueGrayEven = b[kGrayGainBack];
  s.offset[kGroupGray].FrontAndFBRed = b[kGrayOffsetFront];
  s.offset[kGroupGray].BackAndFBBlueGrayEven = b[kGrayOffsetBack];
  for (const DropoutMode& m : kDropoutModes) {
    // Only the mode's own colour is replaced; the other two levels of the record keep their
    // values.
    s.led[m.leds].front.*m.level = GetU16(b, m.frontLed);
    s.led[m.leds].back.*m.level = GetU16(b, m.backLed);
    s.gain[m.group].FrontAndFBRed = b[m.gain];
    s.offset[m.group].FrontAndFBRed = b[m.offset];
    // BuildLightAdjBlock leaves this byte 0, so applying a block built there sets the level to 0.
    s.led[m.leds].front.YG = b[m.frontYG];
  }
  for (const LightAdjMode& m : kFrontModes) {
    GetRgb(b, m.frontLed, s.led[m.leds].front);
    s.gain[m.group].FrontAndFBRed = b[m.gain];
    s.offset[m.group].FrontAndFBRed = b[m.offset];
    s.led[m.leds].front.YG = b[m.frontYG];
  }
  gray.front.YG = b[kGrayYGFront];
  gray.back.YG = b[kGrayYGBack];
  // Copies the whole gray group, including FBGreenGrayOdd, which the block does not supply and
  // which keeps the setting's earlier gray value.
  s.setGain() = s.gain[kGroupGray];
  s.setOffset() = s.offset[kGroupGray];
  // Must follow the two gray YG reads above, or the current pair would get the old YG levels.
  s.led[kLedCurrent] = gray;
}

void ApplyLightAdjDefaults(const CToolSettings& settings, CSetting& s) {
  const auto gain = Clamped<uint8_t>(settings.gainDefault.Value());
  const auto offset = Clamped<uint8_t>(settings.offsetDefault.Value());
  const auto led = Clamped<uint16_t>(settings.ledDefault.Value());
  s.setGain().FrontAndFBRed = s.setGain().BackAndFBBlueGrayEven = s.setGain().FBGreenGrayOdd = gain;
  // Unlike the gain, the offset leaves FBGreenGrayOdd as it was.
  s.setOffset().FrontAndFBRed = s.setOffset().BackAndFBBlueGrayEven = offset;
  // The loop goes over pointers so that it writes to the setting's own records. YG is not touched
  // and reaches the current pair with its existing gray value.
  for (tagLEDRECORD* r : {&s.led[kLedGray].front, &s.led[kLedGray].back}) r->Red = r->Green = r->Blue = led;
  s.led[kLedCurrent] = s.led[kLedGray];
}
