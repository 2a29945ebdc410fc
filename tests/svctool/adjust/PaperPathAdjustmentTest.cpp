// The paper path's adjustments: the edge search the registration adjustment reads its sheet
// with, and the document sensor adjustment and the calibration values on the simulated M-470.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "svctool/adjust/PaperPathAdjustment.h"
#include "simulator/pages/Documents.h"
#include "simulator/pages/PageGenerator.h"
#include "svctool/scanner/Scanner.h"
#include "wire/Bytes.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace brisko::adjust;

// A column at `high` up to (not including) `at`, `low` from there on.
std::vector<uint8_t> Step(size_t n, size_t at, uint8_t high, uint8_t low) {
  std::vector<uint8_t> column(n, high);
  for (size_t i = at; i < n; ++i) column[i] = low;
  return column;
}

TEST(EdgeSearch, FindsTheFirstDropOfMoreThanTheThreshold) {
  struct Case {
    const char* name;
    std::vector<uint8_t> column;
    int32_t top;
    int32_t bottom;
  };
  std::vector<uint8_t> rising = Step(40, 30, 10, 200);
  const Case cases[] = {
      // Positions 8 and 12 differ first at i = 10; from the end, 9 and 13 at i = 13: 40 - 13 - 3.
      {"step at 12", Step(40, 12, 200, 100), 12, 24},
      {"no edge", std::vector<uint8_t>(40, 128), 0, 0},
      {"a fall of exactly the threshold", Step(40, 12, 120, 100), 0, 0},
      {"a rise is no edge", rising, 0, 0},
      {"four samples are too few", {200, 200, 0, 0}, 0, 0},
      {"five samples have one place to look", {200, 200, 200, 200, 0}, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SearchTopEdge(c.column, 20), c.top);
    EXPECT_EQ(SearchBottomEdge(c.column, 20), c.bottom);
  }
}

TEST(EdgeSearch, APairIsTheIntegerAverageOfBothColumns) {
  const std::vector<uint8_t> left = Step(60, 12, 200, 50);
  const std::vector<uint8_t> right = Step(60, 15, 200, 50);
  EXPECT_EQ(SearchTopEdgePair(left, right, 20), 13);  // (12 + 15) / 2
  EXPECT_EQ(SearchTopEdgePair(left, std::vector<uint8_t>(60, 50), 20), 6);
  EXPECT_EQ(SearchBottomEdgePair(left, right, 20), (44 + 41) / 2);
}

TEST(BinarizeColumn, SetsABitForEverySampleAtOrAboveTheThresholdFirstSampleHighest) {
  const std::vector<uint8_t> column = {128, 127, 255, 0, 0, 0, 0, 200, 129};
  std::vector<uint8_t> bits = {0xFF, 0xFF, 0xFF};  // whatever was there before
  BinarizeColumn(column, 128, bits);
  EXPECT_EQ(bits, (std::vector<uint8_t>{0xA1, 0x80}));
}

TEST(SaveColumnText, WritesOneDecimalLinePerSample) {
  m470test::TestSysroot root;
  const std::filesystem::path file = root.Root() / "column.txt";
  ASSERT_TRUE(SaveColumnText(file, std::vector<uint8_t>{0, 17, 255}));
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "0\n17\n255\n");
  EXPECT_FALSE(SaveColumnText(root.Root() / "missing" / "column.txt", std::vector<uint8_t>{1}));
}

class PaperPath : public scantest::ScanTest {};

// Channel 2 answers 255 - the emitter level: 155 gives readings of 100, 154 readings of 101.
TEST_F(PaperPath, TheDocumentSensorReferenceIsTheAverageRaisedByATenthRoundedUp) {
  CScanner& scanner = Connected();
  for (auto [emitter, reference] : {std::pair{155, 110}, std::pair{154, 112}}) {
    scanner.SetDFDCalByte(static_cast<uint8_t>(emitter));
    ASSERT_EQ(scanner.ReadADValues()[2], 255 - emitter);
    ClearReceived();
    scanner.DocumentSensorAdjustment();
    EXPECT_EQ(m_Simulator->GetDevice().FeedSensorReference(), reference);
    EXPECT_EQ(scanner.GetFeedSensorValue(), reference);
    size_t readings = 0;
    for (const auto& c : Received()) readings += c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == 0x55;
    EXPECT_EQ(readings, 10u);
  }
}

TEST_F(PaperPath, AFailingReadingWritesNoReference) {
  CScanner& scanner = Connected();
  scanner.SetFeedSensorValue(77);
  ASSERT_TRUE(m_Simulator->InjectSense(4, 0x4400));
  EXPECT_THROW(scanner.DocumentSensorAdjustment(), CCmdError);
  EXPECT_EQ(m_Simulator->GetDevice().FeedSensorReference(), 77);
}

// The double-feed value follows the target written: twice the difference from the device's ideal
// target corrects it in one step.
TEST_F(PaperPath, TheDoubleFeedValueFollowsTheWrittenTarget) {
  CScanner& scanner = Connected();
  std::array<uint8_t, CScanner::kDFDBlockSize> block = scanner.ReadDFDData();
  for (auto [target, value] : {std::pair{100, 107}, std::pair{90, 112}, std::pair{110, 102}}) {
    block[6] = 0;
    block[7] = static_cast<uint8_t>(target);
    scanner.WriteDFDData(block);
    EXPECT_EQ(scanner.GetDFDValue(), value) << target;
  }
  EXPECT_EQ(scanner.ReadADValues()[3], m470sim::kDoubleFeedSheetLevel);
}

TEST_F(PaperPath, TheWrittenValuesSurviveARestartOfTheDevice) {
  {
    CScanner& scanner = Connected();
    std::array<uint8_t, CScanner::kDFDBlockSize> block{};
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 3 + 1);
    scanner.WriteDFDData(block);
    scanner.SetFeedSensorValue(0x0123);
    scanner.SetDFDCalByte(0x42);
    scanner.SetResistData(0xFF9C, 0x0064);
    scanner.SetImprinterResistData(-47, 118);
  }
  CScanner& scanner = Connected();  // a new simulator on the same state file
  const std::array<uint8_t, CScanner::kDFDBlockSize> block = scanner.ReadDFDData();
  for (size_t i = 0; i < block.size(); ++i) EXPECT_EQ(block[i], static_cast<uint8_t>(i * 3 + 1)) << i;
  EXPECT_EQ(scanner.GetFeedSensorValue(), 0x0123);
  EXPECT_EQ(scanner.GetDFDCalByte(), 0x42);
  EXPECT_EQ(scanner.GetResistData(), (std::array<uint16_t, 2>{0xFF9C, 0x0064}));
  EXPECT_EQ(scanner.GetImprinterResistData(), (std::array<int16_t, 2>{-47, 118}));
}

}  // namespace

namespace {

class RegistAndDFD : public scantest::ScanTest {
 protected:
  size_t VendorReceived(uint8_t sub) {
    size_t n = 0;
    for (const auto& c : Received()) n += c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == sub;
    return n;
  }
  uint16_t BlockWord(size_t offset) { return wire::LoadBE16(&m_Simulator->GetDevice().DoubleFeedBlock()[offset]); }
};

// With the defaults the base is 300 x 200 / 600 = 100; a blank sheet has no edges to correct it.
TEST_F(RegistAndDFD, ASheetWithoutEdgesLeavesTheBaseRegistration) {
  CScanner& scanner = Connected();
  scanner.SetResistData(5, 6);
  m470sim::scan::Sheet blank;  // blank paper on a backing as light: nothing falls by more than 20
  blank.front.document.kind = m470sim::pages::DocumentKind::Blank;
  blank.front.document.specks = 0;
  blank.front.backing = blank.front.document.paper;
  m_Simulator->GetDevice().LoadSheet(blank);
  ClearReceived();
  scanner.RegistAdjustment();
  EXPECT_EQ(m_Simulator->GetDevice().Registration(false), (std::array<uint16_t, 2>{100, static_cast<uint16_t>(-100)}));
  EXPECT_EQ(scanner.xResolution, 300);
  EXPECT_EQ(scanner.sourceType, kSourceFeeder);
  EXPECT_EQ(VendorReceived(0x20) + VendorReceived(0x21), 0u) << "no double-feed block";
}

// Target 96, the sheet's level 90: revision 3; the device answers 109 for target 96, so the
// coefficient is 112 and the new target 96 x 112 / 107 = 100, which the device takes as right.
TEST_F(RegistAndDFD, TheDoubleFeedTargetFollowsTheValueTheSheetLeaves) {
  CScanner& scanner = Connected();
  scanner.SetResistData(5, 6);
  m_Simulator->GetDevice().LoadSheet(m470sim::scan::Sheet{});
  ClearReceived();
  scanner.RegistAndDFDAdjustment(false, true);
  EXPECT_EQ(BlockWord(0), 0);
  EXPECT_EQ(BlockWord(2), 107 * 0x96);
  EXPECT_EQ(BlockWord(6), 100);
  EXPECT_EQ(scanner.GetDFDValue(), 107);
  EXPECT_EQ(VendorReceived(0x21), 2u);
  EXPECT_EQ(VendorReceived(0x47) + VendorReceived(0x48), 0u) << "the registration neither read nor written";
  EXPECT_EQ(m_Simulator->GetDevice().Registration(false), (std::array<uint16_t, 2>{5, 6}));
}

// The scan fails after the base was written: the registration pair is put back as it was.
TEST_F(RegistAndDFD, AFailureAfterTheBaseWasWrittenPutsTheRegistrationBack) {
  CScanner& scanner = Connected();
  scanner.SetResistData(5, 6);
  m_Simulator->GetDevice().LoadSheet(m470sim::scan::Sheet{});
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--scan-fault", "cut:1:100"));
  EXPECT_THROW(scanner.RegistAndDFDAdjustment(true, true), CCmdError);
  EXPECT_EQ(m_Simulator->GetDevice().Registration(false), (std::array<uint16_t, 2>{5, 6}));
  EXPECT_EQ(BlockWord(6), 96) << "the double-feed block keeps what was written before";
}

// The registration sheet: paper on the dark backing with a black bar whose top edge lies a known
// distance below the sheet's top. At 300 dpi both side columns see the bar's top edge at row t
// (the search reports the first dark row) and, from the end, the sheet's trailing edge against the
// backing: with e the first backing row below the sheet and n the image's rows, the search from
// the end meets the drop at i = e + 1 and reports n - i - 3. The pair written is then
// (100 - 2 x bottom, -(100 - 2 x t)), each within two units (an edge may fall on either of two
// rows).
TEST_F(RegistAndDFD, ARegistrationSheetGivesThePairItsEdgesImply) {
  using namespace m470sim::pages;
  CScanner& scanner = Connected();
  scanner.SetResistData(5, 6);
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--load", "regist-chart"));
  scanner.RegistAdjustment();
  // A tray sheet lies with its leading edge on the reading line, the image's row 0.
  constexpr double kRowsPerMm = 300 / 25.4;
  const double top = kRegistBarTopMm * kRowsPerMm;
  const double trailing = 297.0 * kRowsPerMm;  // an A4 sheet
  const double rows = std::ceil(trailing + kLeadOutMm * kRowsPerMm);
  const double bottom = rows - std::ceil(trailing) - 4;
  const std::array<uint16_t, 2> pair = m_Simulator->GetDevice().Registration(false);
  EXPECT_NEAR(static_cast<int16_t>(pair[0]), 100 - 2 * bottom, 2) << "bottom edge " << bottom;
  EXPECT_NEAR(static_cast<int16_t>(pair[1]), -(100 - 2 * top), 2) << "top edge " << top;
}

}  // namespace
