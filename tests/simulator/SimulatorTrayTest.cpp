// The tray options of m470-simulator: sheets described in words, the sample batch, pictures that
// must be readable when loaded, and the faults of the next batches.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>

#include "simulator/Simulator.h"
#include "simulator/Verbs.h"
#include "simulator/pages/SheetTurn.h"
#include "simulator/scan/TraySheets.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using m470sim::pages::DocumentKind;
using m470sim::scan::ParseTraySheets;

// Checks how sheets get into the simulated tray, at two levels. The first tests call the parser,
// the sample batch and the sheet turning directly, comparing the described sheets or their pixels
// with tables of expected values. The fixture tests then pass the same descriptions as command
// options to a live simulator and watch the effect on its device: the number of sheets in the tray
// and what the paper sensor answers over a session. Refused input must leave an explanation in the
// parser and no result from the option.
TEST(TraySheets, DescriptionsInWords) {
  struct Case {
    const char* text;
    size_t sheets;  // 0: refused
    DocumentKind front;
    bool back;
    double skew, widthMm;
  };
  // The refused rows cover both ends of the sheet count, values outside a range, unknown words and
  // empty values. NaN has a row of its own because every ordered comparison with it is false, so a
  // plain check against a lower and an upper limit would let it through.
  const Case cases[] = {
      {"text", 1, DocumentKind::Text, false, 0, 210},
      {"colour,back=text,sheets=3", 3, DocumentKind::ColorPatches, true, 0, 210},
      {"thin-lines,skew=-4.5,paper=a5", 1, DocumentKind::ThinLines, false, -4.5, 148},
      {"blank,paper=100x150", 1, DocumentKind::Blank, false, 0, 100},
      {"@picture.png,paper=letter", 1, DocumentKind::Picture, false, 0, 215.9},
      {"photo", 0, {}, false, 0, 0},
      {"text,sheets=0", 0, {}, false, 0, 0},
      {"text,sheets=501", 0, {}, false, 0, 0},
      {"text,skew=20", 0, {}, false, 0, 0},
      {"text,skew=nan", 0, {}, false, 0, 0},
      {"text,paper=300x300", 0, {}, false, 0, 0},
      {"text,paper=a0", 0, {}, false, 0, 0},
      {"text,back=", 0, {}, false, 0, 0},
      {"text,colour=1", 0, {}, false, 0, 0},
      {"", 0, {}, false, 0, 0},
      {"@", 0, {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const auto sheets = ParseTraySheets(c.text, 1, &problem);
    if (c.sheets == 0) {
      EXPECT_FALSE(sheets.has_value());
      EXPECT_FALSE(problem.empty());
      continue;
    }
    ASSERT_TRUE(sheets.has_value()) << problem;
    ASSERT_EQ(sheets->size(), c.sheets);
    EXPECT_EQ(sheets->front().front.document.kind, c.front);
    EXPECT_EQ(sheets->front().back.has_value(), c.back);
    EXPECT_EQ(sheets->front().front.angleDegrees, c.skew);
    EXPECT_DOUBLE_EQ(sheets->front().front.paperWidthMm, c.widthMm);
    // Every sheet is a page of its own.
    if (c.sheets > 1) {
      EXPECT_NE(sheets->at(0).front.seed, sheets->at(1).front.seed);
    }
  }
}

// A sheet fed turned: its document turned clockwise; turned a quarter, the paper lies sideways and
// must fit the feeder.
TEST(TraySheets, ASheetFedTurned) {
  struct Case {
    const char* text;
    bool accepted;
    uint32_t quarterTurns;
    double widthMm, lengthMm;
  };
  // A quarter or three quarter turn swaps the paper's sides, a half turn does not: A5 is 148 x 210
  // mm and lies 210 wide and 148 long after 90 degrees. A turn of 360 is refused and not taken as
  // 0.
  const Case cases[] = {
      {"letter,paper=a5,turn=90", true, 1, 210, 148},
      {"letter,turn=180", true, 2, 210, 297},
      {"text,paper=a6,turn=270,back=text", true, 3, 148, 105},
      {"letter,turn=0", true, 0, 210, 297},
      {"letter,turn=90", false, 0, 0, 0},  // A4 sideways is wider than the feeder
      {"letter,turn=45", false, 0, 0, 0},
      {"letter,turn=360", false, 0, 0, 0},
      {"letter,turn=", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const auto sheets = ParseTraySheets(c.text, 1, &problem);
    ASSERT_EQ(sheets.has_value(), c.accepted) << problem;
    if (!sheets) continue;
    const auto& front = sheets->front().front;
    EXPECT_EQ(front.quarterTurns, c.quarterTurns);
    EXPECT_DOUBLE_EQ(front.paperWidthMm, c.widthMm);
    EXPECT_DOUBLE_EQ(front.paperLengthMm, c.lengthMm);
    if (sheets->front().back) {
      EXPECT_EQ(sheets->front().back->quarterTurns, c.quarterTurns);
    }
  }
}

// The turned sheet carries every plane and the text area with it; four quarter turns give it back.
TEST(TraySheets, TurningASheetMovesEveryPixelAndArea) {
  const auto make = [] {
    m470sim::pages::Sheet sheet;
    sheet.width = 5, sheet.length = 3;
    sheet.rgba = m470sim::pages::SheetPixels(15 * 4);
    // The red value equals the pixel's index, so each pixel can be told apart after a turn. Only
    // index 1 has ink, and the text area set below encloses just that pixel.
    for (uint32_t i = 0; i < 15; ++i) {
      const uint8_t pixel[4] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 255};
      std::copy(pixel, pixel + 4, sheet.rgba.data() + 4 * i);
      sheet.ink.push_back(uint8_t(i == 1));  // (1, 0)
    }
    sheet.textArea = {1, 0, 2, 1};
    return sheet;
  };
  const auto bytes = [](const m470sim::pages::SheetPixels& p) {
    return std::vector<uint8_t>(p.data(), p.data() + p.size());
  };
  const m470sim::pages::Sheet sheet = make();
  // TurnSheet takes over the sheet it is given, so a second one is built here and the first stays
  // for the comparison at the end.
  auto quarter = m470sim::pages::TurnSheet(make(), 1);
  ASSERT_EQ(quarter.width, 3u);
  ASSERT_EQ(quarter.length, 5u);
  // Clockwise: (x, y) goes to (length - 1 - y, x).
  EXPECT_EQ(quarter.ink[1 * 3 + 2], 1);
  EXPECT_EQ(quarter.rgba.data()[(1 * 3 + 2) * 4], 1);
  // The area's far corner lies outside it, so the corners do not map like pixels: x runs from
  // length - y1 to length - y0, here 3 - 1 = 2 to 3 - 0 = 3, and y runs from the old x0 = 1 to x1
  // = 2.
  EXPECT_EQ(quarter.textArea.x0, 2u);
  EXPECT_EQ(quarter.textArea.y0, 1u);
  EXPECT_EQ(quarter.textArea.x1, 3u);
  EXPECT_EQ(quarter.textArea.y1, 2u);
  auto back = std::move(quarter);
  for (int i = 0; i < 3; ++i) back = m470sim::pages::TurnSheet(std::move(back), 1);
  EXPECT_EQ(bytes(back.rgba), bytes(sheet.rgba));
  EXPECT_EQ(back.ink, sheet.ink);
  EXPECT_EQ(back.width, sheet.width);
}

TEST(TraySheets, TheSampleBatchHasGrayColourSkewedAndTwoSidedSheets) {
  const auto batch = m470sim::scan::SampleBatch();
  bool colour = false, gray = false, skewed = false, twoSided = false;
  // The flags only collect, so one sheet may satisfy several of them, and the batch can change its
  // order or size without breaking the test.
  for (const auto& sheet : batch) {
    colour |= sheet.front.document.kind == DocumentKind::ColorPatches;
    gray |= sheet.front.document.kind == DocumentKind::Text;
    skewed |= sheet.front.angleDegrees != 0;
    twoSided |= sheet.back.has_value();
  }
  EXPECT_TRUE(colour);
  EXPECT_TRUE(gray);
  EXPECT_TRUE(skewed);
  EXPECT_TRUE(twoSided);
}

TEST(TraySheets, PictureNamesBecomeAbsoluteForASimulatorElsewhere) {
  // Only the picture names change, on the front and on the back. They are resolved against this
  // process's working directory, which another process need not share.
  const std::string out = m470sim::scan::WithAbsolutePictures("@a.png,back=@b.pgm,sheets=2");
  EXPECT_EQ(out, "@" + (fs::current_path() / "a.png").string() + ",back=@" + (fs::current_path() / "b.pgm").string() +
                     ",sheets=2");
  EXPECT_EQ(m470sim::scan::WithAbsolutePictures("@/abs.png"), "@/abs.png");
}

class SimulatorTrayVerbs : public ::testing::Test {
 protected:
  // An option that is accepted gives a value, even an empty one, and a refused one gives nullopt;
  // the tests look only at which it is. Pass nullopt as the value for options that take none.
  std::optional<std::vector<uint8_t>> Run(const char* option, std::optional<std::string_view> value) {
    return simtest::RunOption(m_Sim, option, value);
  }
  m470test::TestSysroot m_Root;
  m470sim::Simulator m_Sim;
};

TEST_F(SimulatorTrayVerbs, LoadClearAndFaults) {
  EXPECT_TRUE(Run("--load", "text,sheets=2"));
  EXPECT_TRUE(Run("--load-samples", std::nullopt));
  const size_t samples = m470sim::scan::SampleBatch().size();
  // A second load adds to the tray and does not replace what lies there.
  EXPECT_EQ(m_Sim.GetDevice().SheetsInTray(), 2 + samples);
  EXPECT_FALSE(Run("--load", "text,sheets=x"));
  EXPECT_TRUE(Run("--clear-tray", std::nullopt));
  EXPECT_EQ(m_Sim.GetDevice().SheetsInTray(), 0u);

  for (const char* fault : {"jam:2", "jam:1:4096", "cut:1:1000", "double-feed:3", "never-ready:1", "none"}) {
    EXPECT_TRUE(Run("--scan-fault", fault)) << fault;
  }
  // Pages count from 1, so jam:0 is refused. A jam may leave out its byte position, a cut must
  // state it, and a double feed takes none.
  for (const char* fault : {"jam", "jam:0", "jam:x", "cut:1", "cut:1:x", "double-feed:2:5", "smoke:1", ""}) {
    EXPECT_FALSE(Run("--scan-fault", fault)) << fault;
  }
}

TEST_F(SimulatorTrayVerbs, APictureThatCannotBeReadIsRefusedAtLoad) {
  const fs::path bad = m_Root.Root() / "bad.png";
  // The unnamed stream is destroyed at the end of the statement, which closes the file, so its
  // contents are on disk before the option reads it.
  std::ofstream(bad) << "not a picture";
  EXPECT_FALSE(Run("--load", ("@" + bad.string()).c_str()));
  EXPECT_FALSE(Run("--load", ("text,back=@" + (m_Root.Root() / "missing.png").string()).c_str()));
  const fs::path good = m_Root.Root() / "good.pgm";
  std::ofstream(good, std::ios::binary) << "P5\n2 2\n255\n" << std::string("\x10\x20\x30\x40", 4);
  EXPECT_TRUE(Run("--load", ("@" + good.string() + ",sheets=2").c_str()));
  // Exactly the two good sheets: the refused loads above left nothing behind, not even the text
  // front whose back was missing.
  EXPECT_EQ(m_Sim.GetDevice().SheetsInTray(), 2u);
}

// The paper sensor sees the sheets loaded into the tray, so that a driver that checks for paper
// before its batch finds them.
TEST_F(SimulatorTrayVerbs, ThePaperSensorSeesTheTray) {
  m470sim::Device& device = m_Sim.GetDevice();
  m470sim::Session session = device.OpenSession();
  auto paper = [&] {
    const uint8_t cdb[10] = {0x28, 0, 0x8B, 0, 0, 0, 0, 0, 1, 0};
    m470sim::ScsiOutcome outcome;
    // The first command after power-up reports the reset.
    for (int i = 0; i < 2; ++i) outcome = device.Execute(session, cdb, wire::StiDirection::In, {}, 1);
    EXPECT_EQ(outcome.status, wire::kStiStatusGood);
    return outcome.dataIn.size() == 1 ? int(outcome.dataIn[0]) : -1;
  };
  EXPECT_EQ(paper(), 0);
  EXPECT_TRUE(Run("--load", "text"));
  EXPECT_EQ(paper(), 1);
  EXPECT_TRUE(Run("--clear-tray", std::nullopt));
  EXPECT_EQ(paper(), 0);
  device.CloseSession(session);
}

}  // namespace
