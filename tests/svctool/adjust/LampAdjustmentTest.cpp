// The lamp and front-end adjustment by reference power: its arithmetic on levels a test chooses
// (the simulated M-470 answers each capture from a script), on the sensor model, and from
// BriskoTool's command line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "svctool/adjust/AdjustSupport.h"
#include "svctool/adjust/LampAdjustment.h"
#include "svctool/common/AppProfile.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;
using ::testing::HasSubstr;

// Every measurement takes six dark captures (or six white ones): the last of each is kept.
std::string Six(const std::string& front, const std::string& back) {
  std::string six;
  for (int i = 0; i < 6; ++i) six += "capture\nfront " + front + "\nback " + back + "\n";
  return six;
}

struct Rgb {
  const char* r;
  const char* g;
  const char* b;
};
std::string SixColour(Rgb front, Rgb back) {
  std::string one = "capture\n";
  for (const auto& [side, c] : {std::pair{"front", front}, {"back", back}}) {
    one += std::string(side) + " red " + c.r + "\n" + side + " green " + c.g + "\n" + side + " blue " + c.b + "\n";
  }
  std::string six;
  for (int i = 0; i < 6; ++i) six += one;
  return six;
}

class LampAdjustment : public ScanTest {
 protected:
  CScanner& WithScript(const std::string& script, bool colour) {
    CScanner& scanner = Connected();
    const std::filesystem::path file = m_Sysroot.Root() / "capture-script.txt";
    std::ofstream(file, std::ios::binary) << script;
    EXPECT_TRUE(simtest::RunOption(*m_Simulator, "--capture-script", file.string()));
    Prepare(scanner, colour);
    return scanner;
  }
  CScanner& OnSensor(bool colour) {
    CScanner& scanner = Connected();
    EXPECT_TRUE(simtest::RunOption(*m_Simulator, "--sensor", "physical"));
    Prepare(scanner, colour);
    return scanner;
  }
  static void Prepare(CScanner& scanner, bool colour) {
    scanner.sourceType = kSourceFeeder;
    scanner.composition = colour ? 5 : 2;
    scanner.samplesPerPixel = colour ? 3 : 1;
    scanner.SetResolution(300, 300);
    scanner.duplex = 0;
  }

  static std::array<uint16_t, 3> Rgb(const tagLEDRECORD& led) { return {led.Red, led.Green, led.Blue}; }
};

TEST_F(LampAdjustment, TheWholeAdjustmentGivesTheValuesWorkedOutByHand) {
  // Dark 196 / 96 at gain 0: 128 - trunc(100 / 4096 x 1980 x 79 / 150.48) = 103; 96 keeps 128.
  std::string script = Six("196", "96");
  // Saturation 3000 / 2000: targets 2250 / 1500.
  script += Six("100", "100") + Six("3100", "2100");
  script += Six("100", "100") + Six("2000", "2000");
  // At the reference power 1500 and the dark power 200.
  script += Six("100", "100") + SixColour({"1100", "1300", "900"}, {"600", "700", "500"});
  script += Six("100", "100") + Six("200", "150");
  // Gain target 2730: front 79 - trunc(1365 / 2730 x 79) = 40; back 79 - 79 = 0.
  script += Six("100", "100") + Six("1465", "2830");
  // At gain 40: 103 - trunc(204 / 4096 x 1980 x 39 / 150.48) = 78.
  script += Six("300", "96");
  CScanner& scanner = WithScript(script, true);
  scanner.setLEDFront().OppositeGreen = 77;
  const auto logPath = m_Sysroot.Root() / "BriskoTool.log";
  ResetToolLog(logPath.string());
  const int result = scanner.AdjustLampAnapro();
  ResetToolLog("");
  ASSERT_EQ(result, 1);

  // Front: (200 x L1 + 2250 x 1300 - 100 x 1500) / (L1 - 100) gives 3305, 2740, 4192, scaled
  // together so that the largest is 3000. Back likewise from 1975000 / 450, 1995000 / 550 and
  // 1955000 / 350.
  EXPECT_EQ(Rgb(scanner.setLEDFront()), (std::array<uint16_t, 3>{2365, 1960, 3000}));
  EXPECT_EQ(Rgb(scanner.setLEDBack()), (std::array<uint16_t, 3>{2357, 1948, 3000}));
  EXPECT_EQ(scanner.setLEDFront().OppositeGreen, 0) << "the opposite row stays dark";
  const tagADJGROUP& g = scanner.setGain();
  const tagADJGROUP& o = scanner.setOffset();
  EXPECT_EQ((std::array{g.FrontAndFBRed, g.FrontPara1, g.FrontPara2, g.FrontPara3}), (std::array<uint8_t, 4>{40, 40, 40, 40}));
  EXPECT_EQ((std::array{g.BackAndFBBlueGrayEven, g.BackPara1, g.BackPara2, g.BackPara3}), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ((std::array{o.FrontAndFBRed, o.FrontPara1, o.FrontPara2, o.FrontPara3}), (std::array<uint8_t, 4>{78, 78, 78, 78}));
  EXPECT_EQ((std::array{o.BackAndFBBlueGrayEven, o.BackPara1, o.BackPara2, o.BackPara3}),
            (std::array<uint8_t, 4>{128, 128, 128, 128}));
  EXPECT_EQ(g.FBGreenGrayOdd, 0);
  EXPECT_EQ(o.FBGreenGrayOdd, 128);
  EXPECT_EQ(scanner.duplex, 0) << "restored";
  EXPECT_EQ(scanner.samplesPerPixel, 3);

  // The log tells the steps in order, with the values before the LED limit.
  std::ifstream in(logPath, std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  size_t at = 0;
  for (const char* line : {") : AdjustLampAnapro       (Mode : Color   300DPI)\r\n",
                           ") : \tLevel Front : 196, Back : 96\r\n", ") : \tOffset Front : 103, Back : 128\r\n",
                           ") : \tOffsetAdjustment result------------------->\r\n",
                           ") : \tSaturateLevel : Front 3000, Back 2000\r\n",
                           ") : \tTarget(Color) Front : 2250, Back : 1500\r\n",
                           ") : \tLevel(R, G, B) Front : (1000, 1200, 800), Back : (500, 600, 400)\r\n",
                           ") : setLED(R,G,B) Front : (3305, 2740, 4192), Back : (4388, 3627, 5585)\r\n",
                           ") : \tLED Front : 2365, Back : 2357\r\n",
                           ") : \t\tLED Front : (2365, 1960, 3000), Back : (2357, 1948, 3000)\r\n",
                           ") : \tGain Front : 40, Back : 0\r\n", ") : \tOffset Front : 78, Back : 128\r\n",
                           ") : CmdAdjustImageSensor end", ") : pSetting->setGain.FrontAndFBRed : 40\r\n",
                           ") : pSetting->setLEDBack.OppositeBlue : 0\r\n"}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
}

TEST_F(LampAdjustment, TheLedPowersFollowTheColourModeAndTheMeasuredPoints) {
  struct Case {
    const char* what;
    bool colour;
    uint8_t dropout, thirdColour;
    std::string referenceWhite, darkWhite;  // front and back alike
    std::array<uint16_t, 3> leds;
    int32_t redPower = 0;  // "FeederReferencePower.Red"; 0: unset
  };
  // Saturation 2000: target 1500. Reference power 1500, dark power 200; every dark capture 100.
  const std::string refs = SixColour({"1100", "1100", "1100"}, {"1100", "1100", "1100"});
  const std::string darks = Six("200", "200");
  const Case cases[] = {
      // (200 x 1000 + T x 1300 - 100 x 1500) / 900.
      {"colour: the whole target", true, 0, 0, refs, darks, {2222, 2222, 2222}},
      // Green alone reaches the full target.
      {"gray, dropout green", false, 2, 0, refs, darks, {0, 2222, 0}},
      // A third each: T = 1500 x 1365 / 4096 = 499.
      {"gray, no colour flags", false, 0, 0, refs, darks, {776, 776, 776}},
      // Half each of the two others: T = 750.
      {"gray, third colour blue", false, 0, 3, refs, darks, {1138, 1138, 0}},
      // The red reference reads as dark as the dark power: no line through them.
      {"reference level = dark level", true, 0, 0, SixColour({"200", "1100", "1100"}, {"200", "1100", "1100"}), darks,
       {0, 2222, 2222}},
      // Asked above full power, red is measured at 8191 and the line runs through it:
      // (200 x 1000 + 1500 x 7991 - 100 x 8191) / 900 = 12630; scaled by 3000 / 12630.
      {"reference power above full power", true, 0, 0, refs, darks, {3000, 527, 527}, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = Six("100", "100") + Six("2100", "2100") + Six("100", "100") + Six("2100", "2100") +
                               Six("100", "100") + c.referenceWhite + Six("100", "100") + c.darkWhite;
    if (c.redPower != 0) {
      ASSERT_TRUE(GetToolProfile().WriteProfileInt("Scanner", "FeederReferencePower.Red", c.redPower));
    }
    CScanner& scanner = WithScript(script, c.colour);
    scanner.dropoutFront = c.dropout;
    scanner.thirdColourFront = c.thirdColour;
    ASSERT_EQ(scanner.LightAdjustment(), 1);
    EXPECT_EQ(Rgb(scanner.setLEDFront()), c.leds);
    EXPECT_EQ(Rgb(scanner.setLEDBack()), c.leds);
    EXPECT_EQ(scanner.samplesPerPixel, c.colour ? 3 : 1);
  }
}

TEST_F(LampAdjustment, GainsClampToTheRegisterAndADarkerWhiteCountsAsNegative) {
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("Scanner", "GainTarget", 100));
  // Front: 79 - trunc(104 / 100 x 79) = -3. Back: white 280 below the dark, 79 + 221 = 300.
  CScanner& scanner = WithScript(Six("100", "400") + Six("204", "120"), false);
  scanner.setGain() = {};
  ASSERT_EQ(scanner.GainAdjustmentByTarget(), 1);
  EXPECT_EQ(scanner.setGain().FrontAndFBRed, 0);
  EXPECT_EQ(scanner.setGain().FrontPara3, 0);
  EXPECT_EQ(scanner.setGain().BackAndFBBlueGrayEven, 255);
  EXPECT_EQ(scanner.setGain().BackPara3, 255);
}

TEST_F(LampAdjustment, ACommandErrorPassesOnWithDuplexAndSamplesRestored) {
  struct Case {
    const char* what;
    int (CScanner::*step)();
    int32_t duplex;  // the captures themselves scan both sides; only the whole adjustment restores it
  };
  for (const Case& c : {Case{"whole adjustment", &CScanner::AdjustLampAnapro, 0},
                        Case{"light step", &CScanner::LightAdjustment, 1},
                        Case{"gain step", &CScanner::GainAdjustmentByTarget, 1}}) {
    SCOPED_TRACE(c.what);
    CScanner& scanner = WithScript(Six("100", "100"), false);
    ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--sense", "4,4400"));
    EXPECT_THROW((scanner.*c.step)(), CCmdError);
    EXPECT_EQ(scanner.duplex, c.duplex);
    EXPECT_EQ(scanner.samplesPerPixel, 1);
  }
}

TEST_F(LampAdjustment, TheArithmeticsEdges) {
  using namespace brisko::adjust;
  EXPECT_EQ(InterpolatePower(200, 100, 1500, 100, 2000), 0) << "reference = dark";
  EXPECT_EQ(InterpolatePower(200, 100, 1500, 1000, 0), 0) << "no target";
  // (200 x 1000 + 100 x 1300 - 500 x 1500) / 500 = -840.
  EXPECT_EQ(InterpolatePower(200, 500, 1500, 1000, 100), 0) << "below zero power";
  EXPECT_EQ(InterpolatePower(200, 1, 2000000000, 2, 2000000000), 65535) << "far out of range";
  EXPECT_EQ(ComputeOffsetFromLevel(96, 0, 77), 77) << "a dark level of 96 keeps the offset";
  EXPECT_EQ(ComputeOffsetFromLevel(4095, 0, 10), 0);
  EXPECT_EQ(ComputeOffsetFromLevel(0, 0, 250), 255);
}

TEST_F(LampAdjustment, AtSixHundredDpiTheLargestLedOfASideIsSixThousand) {
  // Targets 1500; the blue reference barely above the dark asks far more than 6000.
  const std::string script = Six("100", "100") + Six("2100", "2100") + Six("100", "100") + Six("2100", "2100") +
                             Six("100", "100") + SixColour({"1100", "1100", "250"}, {"1100", "1100", "1100"}) +
                             Six("100", "100") + Six("200", "200");
  CScanner& scanner = WithScript(script, true);
  scanner.SetResolution(600, 600);
  ASSERT_EQ(scanner.LightAdjustment(), 1);
  // Reference power 3000 / 5000 / 5000 at 600 dpi. Front: (200 x 1000 + 1500 x 2800 - 100 x 3000)
  // / 900 = 4555, (200 x 1000 + 1500 x 4800 - 100 x 5000) / 900 = 7666, blue (200 x 150 + 7200000
  // - 500000) / 50 = 134600, which an LED value holds as its largest, 65535 (not wrapped to 3528,
  // which would leave green the largest): scaled by 6000 / 65535.
  EXPECT_EQ(Rgb(scanner.setLEDFront()), (std::array<uint16_t, 3>{417, 701, 6000}));
  // 4555, 7666, 7666 scaled by 6000 / 7666.
  EXPECT_EQ(Rgb(scanner.setLEDBack()), (std::array<uint16_t, 3>{3565, 6000, 6000}));
}

TEST_F(LampAdjustment, TheLightRecordHoldsLedsGainsAndOffsetsInItsOrder) {
  CScanner& scanner = Connected();
  scanner.setLEDFront() = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D, 0x00};
  scanner.setLEDBack() = {0x1112, 0x1314, 0x1516, 0x1718, 0x191A, 0x1B1C, 0x1D, 0x00};
  scanner.setGain() = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29};
  scanner.setOffset() = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
  const tagLIGHTRECORD record = scanner.GetLightRecord();
  std::array<uint8_t, 46> bytes{};
  std::memcpy(bytes.data(), &record, sizeof record);
  const std::array<uint8_t, 46> golden = {
      0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0D, 0x00,  // front
      0x12, 0x11, 0x14, 0x13, 0x16, 0x15, 0x18, 0x17, 0x1A, 0x19, 0x1C, 0x1B, 0x1D, 0x00,  // back
      0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29,                                // gains
      0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};                               // offsets
  EXPECT_EQ(bytes, golden);

  scanner.setLEDFront() = {};
  scanner.setLEDBack() = {};
  scanner.setGain() = {};
  scanner.setOffset() = {};
  scanner.SetLEDRecord(record);
  EXPECT_EQ(scanner.setLEDBack().OppositeBlue, 0x1B1C);
  EXPECT_EQ(scanner.setGain().FrontAndFBRed, 0) << "only the LEDs";
  scanner.SetLightRecord(record);
  const tagLIGHTRECORD again = scanner.GetLightRecord();
  EXPECT_EQ(std::memcmp(&again, &record, sizeof record), 0);
}

TEST_F(LampAdjustment, TheDropoutAndEmphasisBytesKeepTheirLedsDark) {
  CScanner& scanner = Connected();
  for (tagLEDRECORD* led : {&scanner.setLEDFront(), &scanner.setLEDBack()}) *led = {1, 2, 3, 4, 5, 6, 7, 0};
  scanner.dropoutFront = 3;
  scanner.emphasisBack = 2;
  scanner.ApplyColourFlags();
  EXPECT_EQ(Rgb(scanner.setLEDFront()), (std::array<uint16_t, 3>{0, 0, 3}));
  EXPECT_EQ(Rgb(scanner.setLEDBack()), (std::array<uint16_t, 3>{1, 0, 3}));
  EXPECT_EQ(scanner.setLEDFront().OppositeRed, 4);
}

TEST_F(LampAdjustment, OnTheSensorModelTheWhiteReachesTheGainTarget) {
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "gray");
    CScanner& scanner = OnSensor(colour);
    ASSERT_EQ(scanner.AdjustLampAnapro(), 1);
    int32_t front = 0, back = 0;
    scanner.MeasureLevels(0, &front, &back);
    EXPECT_NEAR(front, 2730, 2730 * 3 / 100);
    EXPECT_NEAR(back, 2730, 2730 * 3 / 100);
    for (const tagLEDRECORD* led : {&scanner.setLEDFront(), &scanner.setLEDBack()}) {
      EXPECT_LE(std::max({led->Red, led->Green, led->Blue}), 3000);
      EXPECT_GT(std::min({led->Red, led->Green, led->Blue}), 0);
    }
  }
}

// The dark level the offset step aims at: after the adjustment it lies within one offset step of
// 96 on both sides (the step truncates towards zero), so a further offset step keeps both offsets.
// One step is what the offset formula turns into a single offset unit at the side's gain.
TEST_F(LampAdjustment, OnTheSensorModelTheDarkLevelSettlesAtItsTarget) {
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "gray");
    CScanner& scanner = OnSensor(colour);
    ASSERT_EQ(scanner.AdjustLampAnapro(), 1);
    const uint8_t frontOffset = scanner.setOffset().FrontAndFBRed;
    const uint8_t backOffset = scanner.setOffset().BackAndFBBlueGrayEven;
    const auto logPath = m_Sysroot.Root() / (colour ? "colour.log" : "gray.log");
    ResetToolLog(logPath.string());
    ASSERT_EQ(scanner.OffsetAdjustmentByLevel(), 1);
    ResetToolLog("");
    std::ifstream in(logPath, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int front = -1, back = -1;
    const size_t at = log.find("Level Front : ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Level Front : %d, Back : %d", &front, &back), 2) << log;
    for (const auto& [level, gain] : {std::pair{front, scanner.setGain().FrontAndFBRed},
                                      {back, scanner.setGain().BackAndFBBlueGrayEven}}) {
      const double step = 4096.0 * 150.48 / (1980.0 * (79 - gain));
      EXPECT_GE(level, 96 - step) << "gain " << int(gain);
      EXPECT_LT(level, 96 + step) << "gain " << int(gain);
    }
    EXPECT_EQ(scanner.setOffset().FrontAndFBRed, frontOffset);
    EXPECT_EQ(scanner.setOffset().BackAndFBBlueGrayEven, backOffset);
  }
}

class LampCommand : public ::testing::Test {
 protected:
  LampCommand() { m_Tool.SetAccessCodes({{1, "OCTOPUSES"}, {5, "NARWHALS"}}); }
  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(LampCommand, TheAdministratorAdjustsTheLampFromTheCommandLine) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical"}));
  const svctest::ToolRun refused = m_Tool.Run({"-c", "adjust", "lamp"}, "octopuses\n");
  EXPECT_EQ(refused.exitCode, 5);
  EXPECT_THAT(refused.errors, HasSubstr("not allowed at the service level"));
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "lamp"}, "narwhals\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("LED Front: red "));
  EXPECT_THAT(run.output, HasSubstr("Gain: front "));
  EXPECT_THAT(run.output, HasSubstr("Offset: front "));
}

TEST_F(LampCommand, ASensorThatSeesNoLightGetsNoLedPowerAndTheHighestGain) {
  // Every capture, lit or not, reads 100: each reference level equals its dark level.
  const auto script = m_Root.Root() / "levels.txt";
  std::ofstream(script) << "capture\nfront 100\nback 100\n";
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--capture-script=" + script.string()}));
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "lamp"}, "narwhals\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("LED Front: red 0 green 0 blue 0\nLED Back: red 0 green 0 blue 0\n"));
  // White minus dark is 0: 79 - 0. Offsets: 128 - trunc(4 / 4096 x 1980 x 79 / 150.48) = 127, which
  // the second step at gain 79 keeps.
  EXPECT_THAT(run.output, HasSubstr("Gain: front 79, back 79\nOffset: front 127, back 127\n"));
}

}  // namespace
