// The setting's option messages and colour modes.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "simulator/Identity.h"
#include "svctool/data/Setting.h"

namespace {

// The setting as identification leaves it for a device of 10208 pixels at 600 dpi, at 300 dpi.
CSetting At300Dpi() {
  const std::vector<uint8_t> page = m470sim::VendorPage({.windowWidth = 10208, .windowLength = 16800});
  CSetting s;
  s.ApplyDeviceInfo(page.data(), 30);
  // Assigned directly, because SetResolution would also reset the window to its full size and blur
  // what a single option does.
  s.xResolution = s.yResolution = 300;
  return s;
}

// For options 4 to 7 the value -1 asks for a computed window instead of a literal one: 4 and 5
// take the device's whole width and length, 6 and 7 centre the window on it. Other values here are
// stored as given.
TEST(SettingOptions, TheWindowOptionsTakeTheDevicesLimits) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> options;
    std::function<int32_t(const CSetting&)> field;
    int32_t expected;
  };
  // The limits scale from 600 to 300 dpi: 10208 * 300 / 600 = 5104 pixels and 16800 * 300 / 600 =
  // 8400 lines. Centring halves what is left over: (5104 - 2000) / 2 = 1552 and (8400 - 1000) / 2
  // = 3700.
  const Case cases[] = {
      {"whole width", {{4, -1}}, [](const CSetting& s) { return s.width; }, 5104},
      {"whole length", {{5, -1}}, [](const CSetting& s) { return s.length; }, 8400},
      {"centred origin x", {{4, 2000}, {6, -1}}, [](const CSetting& s) { return s.originX; }, 1552},
      {"centred origin y", {{5, 1000}, {7, -1}}, [](const CSetting& s) { return s.originY; }, 3700},
      {"given origin", {{6, 17}}, [](const CSetting& s) { return s.originX; }, 17},
      {"width given", {{4, 2550}}, [](const CSetting& s) { return s.width; }, 2550},
  };
  for (const Case& c : cases) {
    CSetting s = At300Dpi();
    // Order matters: centring uses the width or length in force at that moment, so the size option
    // has to come before its origin option.
    for (const auto& [id, value] : c.options) s.ApplyOption(CMessageLong(id, value));
    EXPECT_EQ(c.field(s), c.expected) << c.name;
  }
}

TEST(SettingOptions, WithoutTheDevicesLimitsTheWholeWindowIsRefused) {
  for (const int32_t id : {4, 5, 6, 7}) {
    CSetting s;  // nothing identified: base resolution 0
    s.width = 100;
    // Scaling would divide by the base resolution of 0, so the option must throw before it writes
    // the field; the width of 100 shows that it did.
    EXPECT_THROW(s.ApplyOption(id, -1), CSettingError) << id;
    EXPECT_EQ(s.width, 100) << id;
  }
}

TEST(SettingOptions, EachIdSetsItsField) {
  using Field = std::function<int64_t(CSetting&)>;
  struct Case {
    int32_t id;
    int32_t value;
    // Returning int64_t lets fields of different widths be compared as one type. The setting is
    // passed non-const because the setOffset, setGain and setLED accessors are called on it.
    Field field;
    int64_t expected;
  };
  // Byte-wide fields keep the low eight bits of the value: 0x1A5 becomes 0xA5 and 0x155 becomes
  // 0x55. For the colour bytes the lambdas put the front in the tens and the back in the units, so
  // 22 means that option 39 set both sides, 30 that option 40 set only the front, and 1 that
  // option 41 set only the back.
  const Case cases[] = {
      {1, 1, [](CSetting& s) { return s.duplex; }, 1},
      {2, 400, [](CSetting& s) { return s.xResolution; }, 400},
      {3, 200, [](CSetting& s) { return s.yResolution; }, 200},
      {8, 12, [](CSetting& s) { return s.bitsPerSample; }, 12},
      {9, 3, [](CSetting& s) { return s.samplesPerPixel; }, 3},
      {10, 7656, [](CSetting& s) { return s.bytesPerLine; }, 7656},
      {11, 255, [](CSetting& s) { return s.sideCode; }, 255},
      {12, 0x1234, [](CSetting& s) { return s.option12; }, 0x1234},
      {14, 0x1A5, [](CSetting& s) { return s.setOffset().FrontAndFBRed; }, 0xA5},
      {15, 7, [](CSetting& s) { return s.setOffset().FBGreenGrayOdd; }, 7},
      {16, 8, [](CSetting& s) { return s.setOffset().BackAndFBBlueGrayEven; }, 8},
      {18, 9, [](CSetting& s) { return s.setGain().FrontAndFBRed; }, 9},
      {19, 10, [](CSetting& s) { return s.setGain().FBGreenGrayOdd; }, 10},
      {20, 11, [](CSetting& s) { return s.setGain().BackAndFBBlueGrayEven; }, 11},
      {21, 900, [](CSetting& s) { return s.setLEDFront().Green; }, 900},
      {22, 901, [](CSetting& s) { return s.setLEDBack().Blue; }, 901},
      {23, 1000, [](CSetting& s) { return s.setLEDFront().Red; }, 1000},
      {24, 1001, [](CSetting& s) { return s.setLEDBack().Red; }, 1001},
      {25, 1002, [](CSetting& s) { return s.setLEDFront().Green; }, 1002},
      {28, 1003, [](CSetting& s) { return s.setLEDBack().Blue; }, 1003},
      {29, 1004, [](CSetting& s) { return s.setLEDFront().OppositeRed; }, 1004},
      {32, 1005, [](CSetting& s) { return s.setLEDBack().OppositeGreen; }, 1005},
      {33, 1006, [](CSetting& s) { return s.setLEDFront().OppositeBlue; }, 1006},
      {35, 0x155, [](CSetting& s) { return s.setLEDFront().YG; }, 0x55},
      {36, 0x66, [](CSetting& s) { return s.setLEDBack().YG; }, 0x66},
      {37, 0x177, [](CSetting& s) { return s.setLEDFront().Blue; }, 0x77},
      {38, 0x88, [](CSetting& s) { return s.setLEDBack().Green; }, 0x88},
      {39, 2, [](CSetting& s) { return s.dropoutFront * 10 + s.dropoutBack; }, 22},
      {40, 3, [](CSetting& s) { return s.dropoutFront * 10 + s.dropoutBack; }, 30},
      {41, 1, [](CSetting& s) { return s.dropoutFront * 10 + s.dropoutBack; }, 1},
      {42, 1, [](CSetting& s) { return s.emphasisFront * 10 + s.emphasisBack; }, 11},
      {44, 1, [](CSetting& s) { return s.emphasisFront * 10 + s.emphasisBack; }, 1},
      {45, 1, [](CSetting& s) { return s.thirdColourFront * 10 + s.thirdColourBack; }, 11},
      {46, 1, [](CSetting& s) { return s.thirdColourFront * 10 + s.thirdColourBack; }, 10},
      {53, 2, [](CSetting& s) { return s.GetModeOption(); }, 2},
      {53, 3, [](CSetting& s) { return s.GetModeOption(); }, 3},
      {53, 1, [](CSetting& s) { return s.GetModeOption(); }, 1},
  };
  for (const Case& c : cases) {
    // A fresh setting for each case keeps the unset side at zero; with a shared one, option 40
    // after option 39 would read 32 instead of 30.
    CSetting s = At300Dpi();
    s.ApplyOption(CMessageLong(c.id, c.value));
    EXPECT_EQ(c.field(s), c.expected) << "option " << c.id;
  }
}

TEST(SettingOptions, GroupOptionsSpareTheAdjustedGroupAndIdsWithoutAFieldChangeNothing) {
  CSetting s = At300Dpi();
  // Distinct values in the adjusted group reveal any write to it: option 17 must leave the first
  // at 1 and the last at 9.
  s.gain[kGroupAdjusted] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Filled beforehand to show that option 13 replaces a whole group: its first three values become
  // 0x20 and the remaining ones zero, so BackPara3 drops from 9 to 0.
  s.offset[kGroupGray] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  s.ApplyOption(17, 0x30);
  s.ApplyOption(13, 0x20);
  for (int g = 0; g < kGroupCount; ++g) {
    const tagADJGROUP& gain = s.gain[g];
    if (g == kGroupAdjusted) {
      EXPECT_EQ(gain.FrontAndFBRed, 1);
      EXPECT_EQ(gain.BackPara3, 9);
    } else {
      EXPECT_EQ(gain.FrontAndFBRed, 0x30) << g;
      EXPECT_EQ(gain.FBGreenGrayOdd, 0x30) << g;
      EXPECT_EQ(gain.FrontPara1, 0) << g;
    }
    EXPECT_EQ(s.offset[g].BackAndFBBlueGrayEven, g == kGroupAdjusted ? 0 : 0x20) << g;
    EXPECT_EQ(s.offset[g].BackPara3, 0) << g;
  }
  const CSetting before = s;
  for (const int32_t id : {0, 48, 50, 52, 54, 999, -1}) s.ApplyOption(id, 77);
  // The casts narrow the comparison to the plain tagSETTING bytes, so a stray write to any field
  // of it is caught, including fields this test does not name.
  EXPECT_EQ(std::memcmp(static_cast<const tagSETTING*>(&before), static_cast<const tagSETTING*>(&s), sizeof(tagSETTING)),
            0);
}

TEST(SettingOptions, BytesPerLineCoverEveryPlaneAndSide) {
  struct Case {
    int32_t width;
    uint16_t bits;
    uint16_t samples;
    int32_t duplex;
    int32_t expected;
  };
  // Planes are rounded one by one, not the line as a whole: three pixels of 8 bits take 24 bits,
  // rounded up to 32, and three such planes make 12 bytes. Rounding all 72 bits together would
  // give 80 bits, or 10 bytes. Two sides double the result, as in 5104 * 12 * 2 / 8 = 15312.
  const Case cases[] = {
      {5, 12, 1, 0, 8},         // 60 bits rounded up to 64
      {5104, 12, 1, 1, 15312},  // both sides of a 600 dpi raw line
      {5104, 8, 3, 1, 30624},   // two-sided colour
      {2552, 8, 1, 0, 2552},
      {3, 8, 3, 0, 12},         // every plane rounded up to 16 bits
  };
  for (const Case& c : cases) {
    CSetting s;
    s.bitsPerSample = c.bits;
    s.samplesPerPixel = c.samples;
    s.duplex = c.duplex;
    EXPECT_EQ(s.GetBytesPerLine(c.width), c.expected) << c.width << " x " << c.bits << " x " << c.samples;
  }
}

TEST(ColourMode, EachCodeTakesItsGainGroupLevelsAndColourBytes) {
  struct Case {
    int32_t code;
    int gainGroup;
    uint16_t red, green, blue;  // current front levels after the choice
    uint8_t dropout, emphasis, third;
  };
  // The plain codes take gains and lamp levels from the adjusted group, and 1, 2 and 4 keep just
  // one lamp colour lit. Codes with 0x4000 take a gain group of their own; there 1, 2 and 4 choose
  // a dropout colour rather than a lamp. 23 is 0x17, the counterpart of 0x4017.
  const Case cases[] = {
      {0, kGroupAdjusted, 100, 200, 300, 0, 0, 0},   {1, kGroupAdjusted, 100, 0, 0, 0, 0, 0},
      {2, kGroupAdjusted, 0, 200, 0, 0, 0, 0},       {4, kGroupAdjusted, 0, 0, 300, 0, 0, 0},
      {6, kGroupAdjusted, 100, 200, 300, 0, 1, 0},   {7, kGroupAdjusted, 100, 200, 300, 0, 0, 0},
      {23, kGroupAdjusted, 100, 200, 300, 0, 0, 1},  {0x4001, kGroupRedDropout, 0, 0, 0, 1, 0, 0},
      {0x4002, kGroupGreenDropout, 0, 0, 0, 2, 0, 0}, {0x4004, kGroupBlueDropout, 0, 0, 0, 3, 0, 0},
      {0x4006, kGroupRedEmphasis, 0, 0, 0, 0, 1, 0}, {0x4007, kGroupGray, 0, 0, 0, 0, 0, 0},
      {0x4017, kGroupEmboss, 0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    CSetting s;
    // Each group carries its own number, so the current gain tells which group was copied: 10 plus
    // the group's index.
    for (int g = 0; g < kGroupCount; ++g) s.gain[g].FrontAndFBRed = static_cast<uint8_t>(10 + g);
    // Only the adjusted lamp levels are filled, so zeros under the 0x4000 codes prove that nothing
    // was taken from here.
    s.led[kLedAdjusted].front = {100, 200, 300, 101, 201, 301, 5, 0};
    s.led[kLedAdjusted].back = {110, 210, 310, 111, 211, 311, 6, 0};
    s.offset[kGroupCurrent].FrontAndFBRed = 42;
    s.SelectColourMode(c.code);
    EXPECT_EQ(s.setGain().FrontAndFBRed, 10 + c.gainGroup) << c.code;
    EXPECT_EQ(s.setLEDFront().Red, c.red) << c.code;
    EXPECT_EQ(s.setLEDFront().Green, c.green) << c.code;
    EXPECT_EQ(s.setLEDFront().Blue, c.blue) << c.code;
    // The opposite level follows its colour: with red switched off, the back's opposite red must
    // be 0 as well, otherwise it keeps its 111.
    EXPECT_EQ(s.setLEDBack().OppositeRed, c.red ? 111 : 0) << c.code;
    EXPECT_EQ(s.dropoutFront, c.dropout) << c.code;
    EXPECT_EQ(s.dropoutBack, c.dropout) << c.code;
    EXPECT_EQ(s.emphasisBack, c.emphasis) << c.code;
    EXPECT_EQ(s.thirdColourFront, c.third) << c.code;
    EXPECT_EQ(s.setOffset().FrontAndFBRed, 42) << "offsets stay: " << c.code;
    EXPECT_EQ(s.colourMode, c.code);
  }
}

TEST(ColourMode, AnUnknownCodeIsRefusedAndChangesNothing) {
  CSetting s;
  s.colourMode = 6;
  s.gain[kGroupAdjusted].FrontAndFBRed = 9;
  // 3 is refused although 1, 2 and 4 are accepted, so the codes cannot be combined like bits. The
  // current gain staying 0 instead of 9 shows that the code is checked before any group is copied.
  EXPECT_THROW(s.SelectColourMode(3), CSettingError);
  EXPECT_EQ(s.colourMode, 6);
  EXPECT_EQ(s.setGain().FrontAndFBRed, 0);
}

}  // namespace
