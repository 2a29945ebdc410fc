// The sensor adjustments' arithmetic on levels a test chooses: the simulated M-470 answers every
// capture with the next one of a script (--capture-script), and the tool's results are compared
// with the values worked out by hand.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "svctool/adjust/LevelCheck.h"
#include "svctool/common/AppProfile.h"
#include "svctool/scanner/Scanner.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/scan/ScanTestSupport.h"
#include "wire/Bytes.h"

namespace {

using namespace scantest;

constexpr uint8_t kScan = 0x1B;
constexpr uint8_t kSetAdjustData = 0xE1;

class ScriptedAdjustment : public ScanTest {
 protected:
  // A connected scanner whose device answers captures from `script`; gray, both feeder sides.
  CScanner& WithScript(const std::string& script) {
    CScanner& scanner = Connected();
    const std::filesystem::path file = m_Sysroot.Root() / "capture-script.txt";
    std::ofstream(file, std::ios::binary) << script;
    EXPECT_TRUE(simtest::RunOption(*m_Simulator, "--capture-script", file.string()));
    scanner.sourceType = kSourceFeeder;
    scanner.composition = 2;
    scanner.samplesPerPixel = 1;
    ClearReceived();
    return scanner;
  }
  size_t Scans() {
    size_t n = 0;
    for (const auto& c : Received()) n += !c.cdb.empty() && c.cdb[0] == kScan;
    return n;
  }
  // The front and back red LED levels of every adjust block sent, in order.
  std::vector<std::pair<uint16_t, uint16_t>> RedLevelsSent() {
    std::vector<std::pair<uint16_t, uint16_t>> levels;
    for (const auto& c : Received()) {
      if (c.cdb.empty() || c.cdb[0] != kSetAdjustData || c.dataOut.size() < 30) continue;
      levels.emplace_back(wire::LoadBE16(&c.dataOut[8]), wire::LoadBE16(&c.dataOut[28]));
    }
    return levels;
  }
  // The offset step's capture set-up, one side only.
  static void PrepareSimplexDark(CScanner& s) {
    s.sideCode = 255;
    s.SetResolution(s.xResolution, s.xResolution);
    s.duplex = 0;
    s.bitsPerSample = 12;
    s.SetWidth(s.GetMaxWidth());
    s.SetLength(8);
  }
  static std::string Capture(const std::string& front, const std::string& back) {
    return "capture\nfront " + front + "\nback " + back + "\n";
  }
};

TEST_F(ScriptedAdjustment, TheOffsetStepKeepsLevelsInTheWindowAndComputesTheOthersFromTheGain) {
  struct Case {
    const char* what;
    std::string front, back;
    bool duplex;
    uint8_t gain0;
    std::array<uint8_t, 3> offsets;
    std::array<int32_t, 2> cells;
  };
  const Case cases[] = {
      // (335 - 128) x (250 - 10) x 2000 / 2743650 = 36; the back lies in the window.
      {"level 250, gain 128", "250", "100", true, 128, {36, 10, 0}, {250, 100}},
      // The window's edges ("Offset ADJ Min Data" 10, "Offset ADJ Max Data" 200) are inside.
      {"levels at both edges", "10", "200", true, 0, {10, 10, 0}, {10, 200}},
      // A level far above: the register's largest value.
      {"level 4000, gain 0", "4000", "50", true, 0, {255, 10, 0}, {4000, 50}},
      // One side only: the back channel is not adjusted and its offset becomes 0.
      {"feeder simplex", "250", "0", false, 128, {36, 0, 0}, {250, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScanner& scanner = WithScript(Capture(c.front, c.back));
    scanner.setGain().FrontAndFBRed = c.gain0;
    scanner.setGain().BackAndFBBlueGrayEven = 40;
    scanner.offset[kGroupAdjusted] = {};
    if (c.duplex) {
      scanner.OffsetAdjustmentStep();
      EXPECT_EQ(scanner.offset[kGroupAdjusted].FrontAndFBRed, c.offsets[0]);
    } else {
      PrepareSimplexDark(scanner);
      scanner.OffsetAdjustment(10);
    }
    EXPECT_EQ(scanner.setOffset().FrontAndFBRed, c.offsets[0]);
    EXPECT_EQ(scanner.setOffset().BackAndFBBlueGrayEven, c.offsets[1]);
    EXPECT_EQ(scanner.setOffset().FBGreenGrayOdd, c.offsets[2]);
    EXPECT_EQ(scanner.m_LevelCell[0], c.cells[0]);
    EXPECT_EQ(scanner.m_LevelCell[1], c.cells[1]);
    EXPECT_EQ(Scans(), 1u);
  }
}

TEST_F(ScriptedAdjustment, ABlackLevelBelowTheWindowFailsAndKeepsTheStartOffsets) {
  for (const std::string front : {"9", "0"}) {
    SCOPED_TRACE(front);
    CScanner& scanner = WithScript(Capture(front, "100"));
    scanner.offset[kGroupAdjusted].FrontAndFBRed = 77;
    try {
      scanner.OffsetAdjustmentStep();
      ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
      EXPECT_EQ(error.MessageText(), "Adjustment failed.");
    }
    EXPECT_EQ(scanner.setOffset().FrontAndFBRed, 10);
    EXPECT_EQ(scanner.setOffset().BackAndFBBlueGrayEven, 10);
    EXPECT_EQ(scanner.offset[kGroupAdjusted].FrontAndFBRed, 77) << "nothing stored";
  }
}

TEST_F(ScriptedAdjustment, ASaturatedGainChannelKeepsItsGainAndAnInRangeOneIsRecomputedOnceMore) {
  CScanner& scanner = WithScript(Capture("4095", "2000"));
  ASSERT_EQ(scanner.GetGainTargetLevel(), 3685);
  scanner.GainAdjustmentStep();
  // Back: 335 - (300 x 2000 x 335 / 3685) / 335 = 173 after the first capture, in [35, 255], so
  // done on the second, which still recomputes it: 335 - (162 x 2000 x 335 / 3685) / 335 = 248.
  EXPECT_EQ(scanner.setGain().FrontAndFBRed, 35);
  EXPECT_EQ(scanner.setGain().BackAndFBBlueGrayEven, 248);
  EXPECT_EQ(scanner.gain[kGroupAdjusted].BackAndFBBlueGrayEven, 248);
  EXPECT_EQ(Scans(), 2u);
}

TEST_F(ScriptedAdjustment, AGainThatNeverSettlesFailsAfterThirtyTwoCaptures) {
  // Brighter than the target yet not saturated: every pass lowers the gain further below the
  // minimum.
  CScanner& scanner = WithScript(Capture("3900", "2000"));
  scanner.gain[kGroupAdjusted].FrontAndFBRed = 99;
  try {
    scanner.GainAdjustmentStep();
    ADD_FAILURE() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.MessageText(), "Adjustment failed.");
  }
  EXPECT_EQ(Scans(), size_t{CScanner::kGainPassesMax});
  EXPECT_EQ(scanner.gain[kGroupAdjusted].FrontAndFBRed, 99) << "nothing stored";
}

TEST_F(ScriptedAdjustment, ThePowerSearchFollowsTheLevelsItSees) {
  struct Case {
    const char* what;
    std::optional<int32_t> step;  // "LED ADJ STEP"; none: unset
    std::string script;
    std::vector<std::pair<uint16_t, uint16_t>> sent;  // front and back red of each capture
  };
  // Dark levels 100, targets 1000, start level 200: the first correction is 200 x 1000 / (M - 100).
  const Case cases[] = {
      // 1010 and 1020 are within 3 % of 1000: both sides done on pass 2 without a change.
      {"within the range on pass 2", std::nullopt, Capture("300", "600") + Capture("1110", "1120"),
       {{200, 200}, {1000, 400}}},
      // A level of 1 above the dark asks far more than 8191: the side ends there on pass 2.
      {"8191 ends a side", std::nullopt, Capture("101", "300") + Capture("1200", "1100"), {{200, 200}, {8191, 1000}}},
      // 40 % too bright: less by the step, then in range.
      {"step 64", std::nullopt, Capture("300", "300") + Capture("1500", "1500") + Capture("1100", "1100"),
       {{200, 200}, {1000, 1000}, {936, 936}}},
      {"step 0 acts as 16", 0, Capture("300", "300") + Capture("1500", "1500") + Capture("1100", "1100"),
       {{200, 200}, {1000, 1000}, {984, 984}}},
      {"a negative step acts as 16", -3, Capture("300", "300") + Capture("1500", "1500") + Capture("1100", "1100"),
       {{200, 200}, {1000, 1000}, {984, 984}}},
      // 40 % too dark: up by 40 %.
      // 40 % too dark: 400 x 100 / 600 = 66 % more.
      {"too dark", std::nullopt, Capture("300", "300") + Capture("700", "700") + Capture("1100", "1100"),
       {{200, 200}, {1000, 1000}, {1660, 1660}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.step) {
      ASSERT_TRUE(GetToolProfile().WriteProfileInt("Scanner", "LED ADJ STEP", *c.step));
    }
    CScanner& scanner = WithScript(c.script);
    scanner.sideCode = 253;
    scanner.duplex = 1;
    scanner.bitsPerSample = 12;
    scanner.SetWidth(scanner.GetMaxWidth());
    scanner.SetLength(8);
    // The first capture of the search goes without set-up: the steps before it made it.
    scanner.DefineScanMode();
    scanner.SetWindow(0, nullptr);
    scanner.SetWindow(1, nullptr);
    scanner.m_LevelCell[0] = scanner.m_LevelCell[1] = 100;
    scanner.ClearLEDs();
    scanner.AdjustLEDPower(1000, 1000, 23, 24);
    EXPECT_EQ(RedLevelsSent(), c.sent);
    EXPECT_EQ(scanner.setLEDFront().Red, c.sent.back().first) << "the last values applied stay";
    EXPECT_EQ(scanner.setLEDBack().Red, c.sent.back().second);
    scanner.CollectLEDValues();
    EXPECT_EQ(scanner.led[kLedAdjusted].front.Red, c.sent.back().first);
    ASSERT_TRUE(GetToolProfile().WriteProfileInt("Scanner", "LED ADJ STEP", 64));
  }
}

TEST_F(ScriptedAdjustment, AFlatbedHasNoLedAdjustmentAndSendsNothing) {
  CScanner& scanner = WithScript(Capture("300", "300"));
  scanner.sourceType = kSourceFlatbed;
  const CSetting before(static_cast<const CSetting&>(scanner));
  scanner.LEDAdjustment();
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(std::memcmp(static_cast<const tagSETTING*>(&before), static_cast<const tagSETTING*>(&scanner), sizeof(tagSETTING)), 0);
}

TEST_F(ScriptedAdjustment, OnlyNonZeroLedLevelsAreCollected) {
  CScanner& scanner = WithScript(Capture("0", "0"));
  scanner.led[kLedAdjusted].front = {11, 12, 13, 14, 15, 16, 7, 0};
  scanner.led[kLedAdjusted].back = {21, 22, 23, 24, 25, 26, 8, 0};
  scanner.ClearLEDs();
  scanner.setLEDFront().Green = 500;
  scanner.setLEDBack().OppositeBlue = 600;
  scanner.CollectLEDValues();
  const tagLEDRECORD front = scanner.led[kLedAdjusted].front, back = scanner.led[kLedAdjusted].back;
  EXPECT_EQ((std::array<int, 7>{front.Red, front.Green, front.Blue, front.OppositeRed, front.OppositeGreen, front.OppositeBlue, front.YG}),
            (std::array<int, 7>{11, 500, 13, 14, 15, 16, 7}));
  EXPECT_EQ((std::array<int, 7>{back.Red, back.Green, back.Blue, back.OppositeRed, back.OppositeGreen, back.OppositeBlue, back.YG}),
            (std::array<int, 7>{21, 22, 23, 24, 25, 600, 8}));
}

TEST_F(ScriptedAdjustment, TheRangeCheckLooksOnlyAtItsColumns) {
  CSumBuf sums(6);
  for (size_t i = 0; i < 6; ++i) sums.SetAt(i, uint32_t(i == 0 ? 0 : 100 + i));
  EXPECT_EQ(CheckRange(8190, -1, 0, sums, 1), 0) << "column 0 is black";
  EXPECT_EQ(CheckRange(8190, -1, 1, sums, 1), 1) << "skipped";
  EXPECT_EQ(CheckRange(104, -1, 1, sums, 1), 0) << "105 above the maximum";
  EXPECT_EQ(CheckRange(104, 3, 1, sums, 1), 1) << "columns 1 to 3";
}

}  // namespace
