// Every option the driver's catalogue offers a user, tried as a user tries it: isis-scan against the
// simulated M-470 program. Each option either works (the file has the geometry and content the
// option promises) or is refused when it is set (exit 2, a message naming the tag, no sheet fed);
// a batch never fails, and no option is silently ignored, once the driver has taken the setting.
//
// The sheets are 90 x 130 mm, lying centred across the feeder at the start of an A6 window
// (105 x 148 mm), their leading edge its top, so the backing shows beside and below them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

constexpr double kWindowWidthMm = 105, kWindowLengthMm = 148;
constexpr double kSheetWidthMm = 90, kSheetLengthMm = 130;
constexpr double kSheetLeftMm = (kWindowWidthMm - kSheetWidthMm) / 2, kSheetTopMm = 0;
// The colour test sheet's red and green patches, from its left-top corner.
constexpr double kRedXMm = 32.5, kGreenXMm = 60.5, kPatchYMm = 27.5;

// A side read back, measured in millimetres of the window.
struct Side {
  const scantest::ReadBack& back;
  double Px(double mm, double dpi) const { return mm * dpi / 25.4; }
  double X(double mm) const { return Px(mm, back.xResolution); }
  double Y(double mm) const { return Px(mm, back.yResolution); }
  double WidthMm() const { return back.width * 25.4 / back.xResolution; }
  double LengthMm() const { return back.length * 25.4 / back.yResolution; }
  // The mean of one sample (or the luma) over a 2 mm square about a point.
  double Mean(double xMm, double yMm, int sample = -1) const {
    double sum = 0;
    uint32_t n = 0;
    for (auto y = static_cast<uint32_t>(Y(yMm - 1)); y < Y(yMm + 1) && y < back.length; ++y) {
      for (auto x = static_cast<uint32_t>(X(xMm - 1)); x < X(xMm + 1) && x < back.width; ++x, ++n) {
        if (back.samplesPerPixel == 1) {
          sum += back.At(x, y);
        } else if (sample >= 0) {
          sum += back.At(x, y, static_cast<uint32_t>(sample));
        } else {
          sum += 0.299 * back.At(x, y, 0) + 0.587 * back.At(x, y, 1) + 0.114 * back.At(x, y, 2);
        }
      }
    }
    return n ? sum / n : -1;
  }
  // The first pixel from the left, on the line at yMm, lighter than the threshold; -1 when none.
  double LeftEdge(double yMm, double threshold) const {
    const auto y = static_cast<uint32_t>(Y(yMm));
    for (uint32_t x = 0; x < back.width; ++x) {
      const double v = back.samplesPerPixel == 1 ? back.At(x, y) : back.At(x, y, 1);
      if (v > threshold) return x;
    }
    return -1;
  }
};

enum class Outcome {
  Works,           // the device and the stages give it
  WorksOrRefused,  // works, or is refused at set time until its stage is built
  Refused,         // the model does not offer it: refused at set time
};

struct OptionRow {
  const char* name;
  std::vector<std::string> args;  // the settings, as a user gives them
  const char* tray;               // the sheets, as m470-simulator --load takes them
  Outcome outcome;
  uint32_t sides;  // when it works
  std::function<void(const Side&)> check;
  const char* pending;  // what the option still lacks, or nullptr
};

// Test names and failures name the row, not its bytes.
void PrintTo(const OptionRow& row, std::ostream* out) { *out << row.name; }

void IsTheWindow(const Side& s) {
  EXPECT_NEAR(s.WidthMm(), kWindowWidthMm, 1.5);
  EXPECT_NEAR(s.LengthMm(), kWindowLengthMm, 1.5);
}

const OptionRow kRows[] = {
    {.name = "AutomaticSize",
     .args = {"--mode", "gray", "--set", "1403=1"},
     .tray = "text,paper=90x130",
     .outcome = Outcome::WorksOrRefused,
     .sides = 1,
     .check =
         [](const Side& s) {
           EXPECT_NEAR(s.WidthMm(), kSheetWidthMm, 3);
           EXPECT_NEAR(s.LengthMm(), kSheetLengthMm, 3);
         },
     .pending = nullptr},
    // The M-470 offers no margin, with or without automatic size.
    {.name = "AutomaticSizeWithAMargin",
     .args = {"--mode", "gray", "--set", "1403=1", "--set", "5316=1", "--set", "5317=5"},
     .tray = "text,paper=90x130",
     .outcome = Outcome::Refused,
     .sides = 0,
     .check = nullptr,
     .pending = nullptr},
    {.name = "MarginWithoutAutomaticSize",
     .args = {"--mode", "gray", "--set", "5316=1", "--set", "5317=5"},
     .tray = "text,paper=90x130",
     .outcome = Outcome::Refused,
     .sides = 0,
     .check = nullptr,
     .pending = nullptr},
    {.name = "Deskew",
     .args = {"--mode", "gray", "--set", "4176=1"},
     .tray = "text,skew=4,paper=90x130",
     .outcome = Outcome::WorksOrRefused,
     .sides = 1,
     .check =
         [](const Side& s) {
           // The sheet's left edge (or the page's, once cropped to the sheet) runs straight down.
           const double threshold = 128;
           const double top = s.LeftEdge(45, threshold), bottom = s.LeftEdge(105, threshold);
           ASSERT_GE(top, 0);
           ASSERT_GE(bottom, 0);
           const double degrees = std::atan2(bottom - top, s.Y(105) - s.Y(45)) * 180 / M_PI;
           EXPECT_LT(std::abs(degrees), 1.0);
         },
     .pending = nullptr},
    {.name = "PageType",
     .args = {"--mode", "gray", "--set", "5792=1"},
     .tray = "text,paper=90x130",
     .outcome = Outcome::WorksOrRefused,
     .sides = 1,
     .check = IsTheWindow,
     .pending = nullptr},
    {.name = "BlankSkip",
     .args = {"--mode", "gray", "--set", "5440=1"},
     .tray = "text,paper=90x130",
     .outcome = Outcome::Works,
     .sides = 1,
     .check = IsTheWindow,
     .pending = nullptr},
    {.name = "BlankSkipByItsOlderTag",
     .args = {"--mode", "gray", "--set", "1793=1"},
     .tray = "text,paper=90x130",
     .outcome = Outcome::Works,
     .sides = 1,
     .check = IsTheWindow,
     .pending = nullptr},
    {.name = "PunchHoleFilling",
     .args = {"--mode", "gray", "--set", "1891=1"},
     .tray = "punch-holes,paper=90x130",
     .outcome = Outcome::Works,
     .sides = 1,
     .check =
         [](const Side& s) {
           IsTheWindow(s);
           // The holes, 12 mm from the sheet's left edge and 40 mm about its middle, take the paper
           // beside them.
           for (double y : {kSheetLengthMm / 2 - 40, kSheetLengthMm / 2 + 40}) {
             const double hole = s.Mean(kSheetLeftMm + 12, kSheetTopMm + y);
             const double paper = s.Mean(kSheetLeftMm + 12, kSheetTopMm + y + 6);
             EXPECT_GT(paper, 150);
             EXPECT_NEAR(hole, paper, 10) << "the hole at " << y << " mm";
           }
         },
     .pending = nullptr},
    {.name = "RotationBy180Degrees",
     .args = {"--mode", "colour", "--set", "DataOrientation=3"},
     .tray = "colour,paper=90x130",
     .outcome = Outcome::Works,
     .sides = 1,
     .check =
         [](const Side& s) {
           IsTheWindow(s);
           // The red patch turned about the window's middle.
           const double x = kWindowWidthMm - (kSheetLeftMm + kRedXMm), y = kWindowLengthMm - (kSheetTopMm + kPatchYMm);
           EXPECT_GT(s.Mean(x, y, 0) - s.Mean(x, y, 1), 60) << "no red patch where the turned page has it";
         },
     .pending = nullptr},
    {.name = "RedDropout",
     .args = {"--mode", "gray", "--set", "1410=1"},
     .tray = "colour,paper=90x130",
     .outcome = Outcome::WorksOrRefused,
     .sides = 1,
     .check =
         [](const Side& s) {
           IsTheWindow(s);
           const double red = s.Mean(kSheetLeftMm + kRedXMm, kSheetTopMm + kPatchYMm);
           const double green = s.Mean(kSheetLeftMm + kGreenXMm, kSheetTopMm + kPatchYMm);
           EXPECT_GT(red, 170) << "the red patch is not dropped";
           EXPECT_LT(green, 130) << "the green patch is dropped too";
         },
     .pending = nullptr},
};

class SimulatedScanner : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
    ASSERT_TRUE(m_Simulator.Start());
  }

  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
};

class ScanWithOption : public SimulatedScanner, public ::testing::WithParamInterface<OptionRow> {};

// One option (or resolution) on the sheets given: works with what `check` wants of each side, or,
// where allowed or the model does not offer it, is refused at set time without a sheet fed.
void ScanAndJudge(const fs::path& folder, const std::vector<std::string>& args, const char* tray,
                  Outcome outcome, uint32_t sides, const std::function<void(const Side&)>& check) {
  fs::create_directories(folder);
  const simtest::RunResult loaded = simtest::RunSimulator({"--clear-tray", std::string("--load=") + tray});
  ASSERT_EQ(loaded.exitCode, 0);
  // What the simulator tells once one more sheet is added, when none was fed.
  const size_t count = loaded.output.rfind(": ");
  ASSERT_NE(count, std::string::npos) << loaded.output;
  const std::string unfed = "sheets in the tray: " + std::to_string(std::stoi(loaded.output.substr(count + 2)) + 1) + "\n";
  std::vector<std::string> command = args;
  command.insert(command.end(), {"--page-size", "A6", "-o", (folder / "page-%03d.tif").string()});
  const isistest::ProgramRun run = isistest::RunIsisScan(command);
  if (outcome == Outcome::Refused || (run.exitCode == isisscan::kExitUsage && outcome == Outcome::WorksOrRefused)) {
    EXPECT_EQ(run.exitCode, isisscan::kExitUsage) << run.out;
    EXPECT_TRUE(isistest::Has(run, "refused")) << run.out;
    EXPECT_EQ(simtest::RunSimulator({"--load=blank"}).output, unfed) << "a sheet was fed";
    EXPECT_TRUE(scantest::Names(folder).empty());
    return;
  }
  ASSERT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  const std::vector<std::string> names = scantest::Names(folder);
  ASSERT_EQ(names.size(), sides) << run.out;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const scantest::ReadBack back = scantest::ReadImage(folder / name);
    ASSERT_TRUE(back.ok) << back.problem;
    if (check) check(Side{back});
  }
}

TEST_P(ScanWithOption, WorksOrIsRefusedWhenSet) {
  const OptionRow& row = GetParam();
  // M470_RUN_PENDING=1 runs the rows whose option is still taken and ignored.
  if (row.pending && !std::getenv("M470_RUN_PENDING")) GTEST_SKIP() << "not built yet: " << row.pending;
  ScanAndJudge(m_Out, row.args, row.tray, row.outcome, row.sides, row.check);
}

INSTANTIATE_TEST_SUITE_P(CatalogueOptions, ScanWithOption, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<OptionRow>& info) { return info.param.name; });

using ScanAtResolution = SimulatedScanner;

// The resolutions the driver offers for a mode, as isis-scan --list prints them.
std::vector<int> OfferedResolutions(const char* mode) {
  const isistest::ProgramRun run = isistest::RunIsisScan({"--list"});
  std::smatch found;
  const std::regex line(std::string("mode ") + mode + R"([^\n]*: resolutions ([0-9, ]+) dpi)");
  std::vector<int> dpis;
  if (!std::regex_search(run.out, found, line)) return dpis;
  std::istringstream list(found[1].str());
  for (std::string item; std::getline(list, item, ',');) dpis.push_back(std::stoi(item));
  return dpis;
}

void HasTheResolution(const Side& s, int dpi) {
  EXPECT_NEAR(s.back.xResolution, dpi, 0.01);
  EXPECT_NEAR(s.back.yResolution, dpi, 0.01);
  EXPECT_NEAR(s.back.width, kWindowWidthMm / 25.4 * dpi, 2 + dpi / 100.0);
  EXPECT_NEAR(s.back.length, kWindowLengthMm / 25.4 * dpi, 2 + dpi / 100.0);
}

// Every resolution the device offers in a mode gives a file at that resolution, of the window's
// size; the modes take turns, so that each resolution is scanned once.
TEST_F(ScanAtResolution, EveryOfferedResolutionGivesItsGeometry) {
  struct Mode {
    const char* listed;
    const char* option;
  };
  const Mode modes[] = {{"Black and White", "bw"}, {"256-level Gray", "gray"}, {"24-bit Color", "colour"}};
  std::vector<std::pair<const Mode*, int>> scans;
  for (const Mode& mode : modes) {
    const std::vector<int> offered = OfferedResolutions(mode.listed);
    ASSERT_FALSE(offered.empty()) << mode.listed;
    for (const int dpi : offered) {
      if (std::none_of(scans.begin(), scans.end(), [dpi](const auto& scan) { return scan.second == dpi; })) {
        scans.emplace_back(&modes[(scans.size()) % std::size(modes)], dpi);
      }
    }
  }
  for (const auto& [mode, dpi] : scans) {
    SCOPED_TRACE(std::string(mode->listed) + " " + std::to_string(dpi) + " dpi");
    ScanAndJudge(m_Out / mode->option / std::to_string(dpi),
                 {"--mode", mode->option, "--resolution", std::to_string(dpi)}, "text,paper=90x130", Outcome::Works, 1,
                 [dpi = dpi](const Side& s) { HasTheResolution(s, dpi); });
  }
}

// A resolution the device does not give (100 dpi) is converted to, or refused when it is set;
// never scanned at another without a word.
TEST_F(ScanAtResolution, AResolutionOutsideTheDevicesIsConvertedOrRefused) {
  ScanAndJudge(m_Out, {"--mode", "gray", "--resolution", "100"}, "text,paper=90x130", Outcome::WorksOrRefused, 1,
               [](const Side& s) { HasTheResolution(s, 100); });
}

}  // namespace
