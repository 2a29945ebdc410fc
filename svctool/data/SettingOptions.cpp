// The setting's option messages and colour modes: how a worker or a dialog changes one field of the
// scan setting by number, and which gain group and LED levels a colour mode scans with.

#include <string>

#include "svctool/data/Setting.h"

namespace {

// Resets the whole group before filling it, so anything else the group holds goes back to its
// default and only these three bases carry the value.
void SetGroupBase(tagADJGROUP& group, uint8_t value) {
  group = tagADJGROUP{};
  group.FrontAndFBRed = value;
  group.BackAndFBBlueGrayEven = value;
  group.FBGreenGrayOdd = value;
}

// Every group but the adjusted one.
void SetAllButAdjusted(tagADJGROUP (&groups)[kGroupCount], uint8_t value) {
  // The adjusted group is left out because SelectColourMode copies the current gains from it;
  // overwriting it here would lose the adjustment result.
  for (int i = 0; i < kGroupCount; ++i) {
    if (i != kGroupAdjusted) SetGroupBase(groups[i], value);
  }
}

// The cast keeps the low 16 bits and checks no range, so -1 is stored as 65535 and 65536 as 0.
uint16_t Level(int32_t value) { return static_cast<uint16_t>(value); }
// Keeps the low 8 bits in the same way: 256 becomes 0 and 300 becomes 44.
uint8_t Byte(int32_t value) { return static_cast<uint8_t>(value); }

// Zeroes the six colour levels, then puts back the pair of the one colour asked for, which is why
// the record is copied first. A colour of 0 matches none of the tests and leaves all six at 0. YG
// is not touched in either case.
void KeepOneColour(tagLEDRECORD& record, int32_t colour) {
  const tagLEDRECORD was = record;
  record.Red = record.Green = record.Blue = 0;
  record.OppositeRed = record.OppositeGreen = record.OppositeBlue = 0;
  if (colour == 1) record.Red = was.Red, record.OppositeRed = was.OppositeRed;
  if (colour == 2) record.Green = was.Green, record.OppositeGreen = was.OppositeGreen;
  if (colour == 4) record.Blue = was.Blue, record.OppositeBlue = was.OppositeBlue;
}

void ClearLevels(tagLEDRECORD& record) { KeepOneColour(record, 0); }

// One row tells SelectColourMode everything a code changes. In the table the codes below 0x4000
// scan with the adjusted gains and LED levels, while those from 0x4001 up bring their own gain
// group and start with dark LEDs.
struct ColourModeRow {
  int32_t code;
  int gainGroup;    // the group the current gains come from
  bool ledsFromAdjusted;  // else the current LED levels are 0
  int32_t keepColour;     // 1, 2, 4: only that colour's levels kept; 0 all
  // Counts 1, 2, 3 in the rows 0x4001, 0x4002 and 0x4004, unlike keepColour, which uses 1, 2, 4.
  uint8_t dropout;
  uint8_t emphasis;
  uint8_t thirdColour;
};

// clang-format off
constexpr ColourModeRow kColourModes[] = {
    {0,      kGroupAdjusted,     true,  0, 0, 0, 0},
    {1,      kGroupAdjusted,     true,  1, 0, 0, 0},
    {2,      kGroupAdjusted,     true,  2, 0, 0, 0},
    {4,      kGroupAdjusted,     true,  4, 0, 0, 0},
    {6,      kGroupAdjusted,     true,  0, 0, 1, 0},
    {7,      kGroupAdjusted,     true,  0, 0, 0, 0},
    {23,     kGroupAdjusted,     true,  0, 0, 0, 1},
    {0x4001, kGroupRedDropout,   false, 0, 1, 0, 0},
    {0x4002, kGroupGreenDropout, false, 0, 2, 0, 0},
    {0x4004, kGroupBlueDropout,  false, 0, 3, 0, 0},
    {0x4006, kGroupRedEmphasis,  false, 0, 0, 1, 0},
    {0x4007, kGroupGray,         false, 0, 0, 0, 0},
    {0x4017, kGroupEmboss,       false, 0, 0, 0, 1},
};
// clang-format on

}  // namespace

// modeFlag2 is tested first and so wins when both flags are set; 1 stands for neither flag.
int32_t CSetting::GetModeOption() const {
  if (modeFlag2) return 2;
  if (modeFlag3) return 3;
  return 1;
}

void CSetting::ApplyOption(const CMessageLong& option) { ApplyOption(option.GetId(), option.GetValue()); }

// Numbers without a case fall through to the default and are ignored without an error, so a caller
// gets no sign that an option was unknown.
void CSetting::ApplyOption(int32_t id, int32_t v) {
  // Options 23 to 38 come in pairs: the odd id the front record, the even one the back.
  tagLEDRECORD& pairRecord = (id % 2 == 1) ? setLEDFront() : setLEDBack();
  switch (id) {
    case 1: duplex = v; break;
    case 2: xResolution = Level(v); break;
    case 3: yResolution = Level(v); break;
    // A negative value asks for the largest width. Option 5 does the same for the length.
    case 4: width = v < 0 ? GetMaxWidth() : v; break;
    case 5: length = v < 0 ? GetMaxLength() : v; break;
    // Only -1 centres the window; other values are stored as given. The centre is worked out once
    // from the width held at this moment, so option 4 has to come before option 6: with a maximum
    // of 5000 and a width of 4000 the origin becomes 500, and a later change of width does not
    // move it.
    case 6: originX = v == -1 ? (GetMaxWidth() - width) / 2 : v; break;
    case 7: originY = v == -1 ? (GetMaxLength() - length) / 2 : v; break;
    case 8: bitsPerSample = Level(v); break;
    case 9: samplesPerPixel = Level(v); break;
    case 10: bytesPerLine = v; break;
    case 11: sideCode = v; break;
    case 12: option12 = Level(v); break;
    // Reaches the offsets of every group but the adjusted one, while options 14 to 16 change one
    // base through setOffset(). Options 17 to 20 follow the same pattern for the gains.
    case 13: SetAllButAdjusted(offset, Byte(v)); break;
    case 14: setOffset().FrontAndFBRed = Byte(v); break;
    case 15: setOffset().FBGreenGrayOdd = Byte(v); break;
    case 16: setOffset().BackAndFBBlueGrayEven = Byte(v); break;
    case 17: SetAllButAdjusted(gain, Byte(v)); break;
    case 18: setGain().FrontAndFBRed = Byte(v); break;
    case 19: setGain().FBGreenGrayOdd = Byte(v); break;
    case 20: setGain().BackAndFBBlueGrayEven = Byte(v); break;
    case 21:
    case 22: {
      tagLEDRECORD& record = id == 21 ? setLEDFront() : setLEDBack();
      record.Red = record.Green = record.Blue = Level(v);
      break;
    }
    case 23: case 24: pairRecord.Red = Level(v); break;
    case 25: case 26: pairRecord.Green = Level(v); break;
    case 27: case 28: pairRecord.Blue = Level(v); break;
    case 29: case 30: pairRecord.OppositeRed = Level(v); break;
    case 31: case 32: pairRecord.OppositeGreen = Level(v); break;
    case 33: case 34: pairRecord.OppositeBlue = Level(v); break;
    case 35: case 36: pairRecord.YG = Byte(v); break;
    case 37: case 38: pairRecord.Green = pairRecord.Blue = Byte(v); break;
    case 39: dropoutFront = dropoutBack = Byte(v); break;
    case 40: dropoutFront = Byte(v); break;
    case 41: dropoutBack = Byte(v); break;
    case 42: emphasisFront = emphasisBack = Byte(v); break;
    case 43: emphasisFront = Byte(v); break;
    case 44: emphasisBack = Byte(v); break;
    case 45: thirdColourFront = thirdColourBack = Byte(v); break;
    case 46: thirdColourFront = Byte(v); break;
    case 47: thirdColourBack = Byte(v); break;
    case 53:
      if (v == 1) modeFlag2 = modeFlag3 = 0;
      if (v == 2) modeFlag2 = 1;
      if (v == 3) modeFlag3 = 1;
      break;
    default: break;  // 48-52 and unknown ids change nothing
  }
}

void CSetting::SelectColourMode(int32_t code) {
  const ColourModeRow* row = nullptr;
  for (const ColourModeRow& r : kColourModes) {
    if (r.code == code) row = &r;
  }
  // Thrown before the first assignment, so an unknown code leaves the setting as it was.
  if (row == nullptr) throw CSettingError("Unknown colour mode " + std::to_string(code) + ".");
  setGain() = gain[kGroupAdjusted];
  led[kLedCurrent] = led[kLedAdjusted];
  setGain() = gain[row->gainGroup];
  // Dark LEDs are set on top of the copied record rather than instead of it, so YG still comes
  // from the adjusted levels.
  if (!row->ledsFromAdjusted) {
    ClearLevels(setLEDFront());
    ClearLevels(setLEDBack());
  } else if (row->keepColour != 0) {
    KeepOneColour(setLEDFront(), row->keepColour);
    KeepOneColour(setLEDBack(), row->keepColour);
  }
  // Both sides get the same bytes, which replaces whatever options 39 to 47 had set for one side.
  dropoutFront = dropoutBack = row->dropout;
  emphasisFront = emphasisBack = row->emphasis;
  thirdColourFront = thirdColourBack = row->thirdColour;
  colourMode = code;
}
