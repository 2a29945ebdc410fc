/*
 * Checks how the light adjustment levels of a CSetting travel to and from a 176-byte device block,
 * what replaces them when the device cannot be read, and how they are logged. The tests share one
 * setting whose block values are all distinct, so a value that lands at the wrong offset or in the
 * wrong field is noticed. The byte layout is pinned first; the read-back test then relies on it,
 * building a block, changing some bytes as the device would and applying it to a fresh setting.
 */
#include "svctool/data/LightAdjBlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/folders/Folders.h"
#include "svctool/common/ToolLog.h"
#include "svctool/data/Setting.h"
#include "svctool/data/ToolSettings.h"
#include "tests/support/TestSysroot.h"

namespace {

using ::testing::ElementsAreArray;

// The three colours get consecutive levels: base 0x0101 gives red 0x0101, green 0x0102 and blue
// 0x0103. The opposite levels get a filler that would stand out in the expected bytes.
void SetRecord(tagLEDRECORD& r, uint16_t base, uint8_t yg) {
  r.Red = base;
  r.Green = static_cast<uint16_t>(base + 1);
  r.Blue = static_cast<uint16_t>(base + 2);
  r.OppositeRed = r.OppositeGreen = r.OppositeBlue = 0xEEEE;  // never in the block
  r.YG = yg;
}

void SetGroup(tagADJGROUP& g, uint8_t base) {
  g.FrontAndFBRed = base;
  g.BackAndFBBlueGrayEven = static_cast<uint8_t>(base + 1);
  g.FBGreenGrayOdd = 0xEE;  // never in the block
}

// Every value the block carries is distinct.
CSetting Adjusted() {
  CSetting s;
  // The high byte of a level tells the record and the low byte the colour, so 0x0502 in a block
  // can only be the green of the green dropout front.
  SetRecord(s.led[kLedGray].front, 0x0101, 0x11);
  SetRecord(s.led[kLedGray].back, 0x0201, 0x12);
  SetRecord(s.led[kLedRedDropout].front, 0x0301, 0x13);
  SetRecord(s.led[kLedRedDropout].back, 0x0401, 0x14);
  SetRecord(s.led[kLedGreenDropout].front, 0x0501, 0x15);
  SetRecord(s.led[kLedGreenDropout].back, 0x0601, 0x16);
  SetRecord(s.led[kLedBlueDropout].front, 0x0701, 0x17);
  SetRecord(s.led[kLedBlueDropout].back, 0x0801, 0x18);
  // For red emphasis and emboss only the front record is filled, since the block has no place for
  // their back levels.
  SetRecord(s.led[kLedRedEmphasis].front, 0x0901, 0x19);
  SetRecord(s.led[kLedEmboss].front, 0x0A01, 0x1A);
  SetGroup(s.gain[kGroupGray], 0x21);
  SetGroup(s.offset[kGroupGray], 0x31);
  // A group uses its base and the value after it, so the bases from here on are spaced by at least
  // two to stay distinct.
  SetGroup(s.gain[kGroupRedDropout], 0x41);
  SetGroup(s.offset[kGroupRedDropout], 0x43);
  SetGroup(s.gain[kGroupGreenDropout], 0x45);
  SetGroup(s.offset[kGroupGreenDropout], 0x47);
  SetGroup(s.gain[kGroupBlueDropout], 0x49);
  SetGroup(s.offset[kGroupBlueDropout], 0x4B);
  SetGroup(s.gain[kGroupRedEmphasis], 0x51);
  SetGroup(s.offset[kGroupRedEmphasis], 0x53);
  SetGroup(s.gain[kGroupEmboss], 0x61);
  SetGroup(s.offset[kGroupEmboss], 0x63);
  return s;
}

TEST(LightAdjBlock, GoldenBytes) {
  // The array starts as zeros, so each offset not filled below is also checked: the block must
  // hold 0 there.
  std::array<uint8_t, 176> expected{};
  const auto put = [&expected](size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) expected[at++] = b;
  };
  // Levels are 16-bit numbers with the high byte first: green 0x0102 becomes 0x01, 0x02.
  put(0, {0x01, 0x01, 0x01, 0x02, 0x01, 0x03});  // gray front LED red, green, blue
  put(6, {0x02, 0x01, 0x02, 0x02, 0x02, 0x03});  // gray back
  put(12, {0x21, 0, 0x22});                      // gray gain front, back
  put(16, {0x31, 0, 0x32});                      // gray offset front, back
  // Of each dropout record only the colour of its own name is carried. The red comes from 0x0301,
  // the green from 0x0502 and the blue from 0x0703, while red dropout's green 0x0302 appears
  // nowhere.
  put(20, {0x03, 0x01, 0x05, 0x02, 0x07, 0x03});  // front: red of red dropout, green of green, blue of blue
  put(26, {0x04, 0x01, 0x06, 0x02, 0x08, 0x03});  // the same, back
  // Only the first value of each dropout group is carried. The second ones, such as 0x42 for red
  // dropout, must not appear, so the bytes between stay 0.
  put(32, {0x41, 0, 0, 0, 0x45, 0, 0, 0, 0x49});  // dropout gains
  put(44, {0x43, 0, 0, 0, 0x47, 0, 0, 0, 0x4B});  // dropout offsets
  put(56, {0x09, 0x01, 0x09, 0x02, 0x09, 0x03});  // red emphasis front LED
  put(68, {0x51, 0, 0, 0, 0x53});                 // red emphasis gain, offset
  put(116, {0x0A, 0x01, 0x0A, 0x02, 0x0A, 0x03});  // emboss front LED
  put(128, {0x61, 0, 0, 0, 0x63});                // emboss gain, offset
  put(144, {0x11, 0, 0x12});                      // gray YG front, back
  // Adjusted() does set YG levels for the dropout and emboss records, but the build must leave
  // them out because those bytes are only answered by the device.
  put(160, {0x19});                               // red emphasis YG; 148-152 and 166 stay 0
  EXPECT_THAT(BuildLightAdjBlock(Adjusted()), ElementsAreArray(expected));
}

TEST(LightAdjBlock, ReadBackRestoresLevelsAndMakesGrayCurrent) {
  const CSetting written = Adjusted();
  auto block = BuildLightAdjBlock(written);
  // The device answers the read-only YG levels.
  block[148] = 0x73;
  block[150] = 0x75;
  block[152] = 0x77;
  block[166] = 0x7A;

  CSetting read;
  // The block does not carry this field, so the value must survive the read and then be copied
  // along when the gray group becomes the current one.
  read.gain[kGroupGray].FBGreenGrayOdd = 0x5C;
  ApplyLightAdjBlock(block, read);
  // These are the pairs whose front record is carried with all three colours. The dropout pairs
  // carry one colour each and are checked separately below.
  for (LedPairIndex i : {kLedGray, kLedRedEmphasis, kLedEmboss}) {
    EXPECT_EQ(read.led[i].front.Red, written.led[i].front.Red) << i;
    EXPECT_EQ(read.led[i].front.Green, written.led[i].front.Green) << i;
    EXPECT_EQ(read.led[i].front.Blue, written.led[i].front.Blue) << i;
  }
  EXPECT_EQ(read.led[kLedGray].back.Blue, written.led[kLedGray].back.Blue);
  EXPECT_EQ(read.led[kLedGray].front.YG, 0x11);
  EXPECT_EQ(read.led[kLedGray].back.YG, 0x12);
  EXPECT_EQ(read.led[kLedRedDropout].front.Red, 0x0301);
  EXPECT_EQ(read.led[kLedRedDropout].back.Red, 0x0401);
  EXPECT_EQ(read.led[kLedGreenDropout].front.Green, 0x0502);
  EXPECT_EQ(read.led[kLedBlueDropout].back.Blue, 0x0803);
  // These levels come from the bytes changed above: 148, 150 and 152 for red, green and blue
  // dropout, 166 for emboss. They differ from the ones in the written setting, so they can only
  // have come from the block.
  EXPECT_EQ(read.led[kLedRedDropout].front.YG, 0x73);
  EXPECT_EQ(read.led[kLedGreenDropout].front.YG, 0x75);
  EXPECT_EQ(read.led[kLedBlueDropout].front.YG, 0x77);
  EXPECT_EQ(read.led[kLedRedEmphasis].front.YG, 0x19);
  EXPECT_EQ(read.led[kLedEmboss].front.YG, 0x7A);
  EXPECT_EQ(read.gain[kGroupBlueDropout].FrontAndFBRed, 0x49);
  EXPECT_EQ(read.offset[kGroupEmboss].FrontAndFBRed, 0x63);

  EXPECT_EQ(read.setGain().FrontAndFBRed, 0x21);
  EXPECT_EQ(read.setGain().BackAndFBBlueGrayEven, 0x22);
  EXPECT_EQ(read.setGain().FBGreenGrayOdd, 0x5C) << "the whole gray group becomes current";
  EXPECT_EQ(read.setOffset().FrontAndFBRed, 0x31);
  EXPECT_EQ(read.setLEDFront().Red, 0x0101);
  EXPECT_EQ(read.setLEDBack().Blue, 0x0203);
  EXPECT_EQ(read.setLEDBack().YG, 0x12);

  CSetting untouched;
  // One byte short of 176 is refused before anything is applied. The red level of the gray front
  // sits at offset 0, so a read that stopped halfway would already have changed it.
  EXPECT_THROW(ApplyLightAdjBlock(std::span(block).first(175), untouched), std::invalid_argument);
  EXPECT_EQ(untouched.led[kLedGray].front.Red, 0);
}

TEST(LightAdjBlock, DefaultsStandInForAFailedRead) {
  m470test::TestSysroot sysroot;
  CToolSettings settings;
  settings.Serialize(true);
  // Starting from adjusted values means each default has to be written actively; none of the
  // values checked below is there beforehand.
  CSetting s = Adjusted();
  ApplyLightAdjDefaults(settings, s);
  EXPECT_EQ(s.setGain().FrontAndFBRed, 15);
  EXPECT_EQ(s.setGain().BackAndFBBlueGrayEven, 15);
  EXPECT_EQ(s.setGain().FBGreenGrayOdd, 15);
  EXPECT_EQ(s.setOffset().FrontAndFBRed, 3);
  EXPECT_EQ(s.setOffset().BackAndFBBlueGrayEven, 3);
  // The LED default goes into the current records and into the gray pair, front and back alike.
  for (const tagLEDRECORD* r : {&s.setLEDFront(), &s.setLEDBack(), &s.led[kLedGray].front, &s.led[kLedGray].back}) {
    EXPECT_EQ(r->Red, 1023);
    EXPECT_EQ(r->Green, 1023);
    EXPECT_EQ(r->Blue, 1023);
  }

  // Settings can hold numbers that the fields cannot. They are limited to the field's range and
  // not just cut: 300 becomes 255 rather than 44, and -4 becomes 0 rather than 65532.
  settings.gainDefault.SetValue(300);
  settings.ledDefault.SetValue(-4);
  ApplyLightAdjDefaults(settings, s);
  EXPECT_EQ(s.setGain().FrontAndFBRed, 255);
  EXPECT_EQ(s.setLEDFront().Green, 0);
}

TEST(LightAdjBlock, WritingIsLogged) {
  m470test::TestSysroot sysroot;
  const auto path = platform::folders::TempDir() / "BriskoTool.log";
  ResetToolLog(path.string());
  LogLightAdjBlock(Adjusted());
  ResetToolLog("");
  // Binary mode keeps the \r\n line ends that the searches below include; text mode on Windows
  // would turn them into \n and nothing would match.
  std::ifstream in(path, std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The search text starts at ") : " so that whatever precedes it on the log line does not matter.
  const size_t begin = log.find(") : SAVE ADJUSTMENT DATA ----------------->\r\n");
  const size_t end = log.find(") : SAVE ADJUSTMENT DATA <-----------------\r\n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(begin, end);
  // The log shows decimal numbers: 0x0101 is 257, 0x11 is 17, 0x21 is 33, 0x31 is 49 and 0x63 is
  // 99.
  for (const char* line : {") : \t\t\tRed = 257\r\n", ") : \t\t\tGreen = 258\r\n", ") : \t\t\tBlue = 259\r\n",
                           ") : \t\t\tYG = 17\r\n", ") : \tGain Gray  Front (33)\r\n", ") : \tGain Gray  Back (34)\r\n",
                           ") : \tOffset Gray  Front (49)\r\n", ") : \tOffset Emboss  Front (99)\r\n"}) {
    // A line that is missing gives npos, which is greater than begin but not less than end, so it
    // fails the same check as a line outside the markers.
    const size_t at = log.find(line);
    EXPECT_TRUE(at > begin && at < end) << line;
  }
}

}  // namespace
