// The sheet and side isis-scan names for each file, two-sided with blank sides skipped, through
// isis-scan, the installed driver and virtual scanner and the simulated M-470 served by its program.
// A skipped blank side moves the sides of the sheets after it: a file's place in the batch no longer
// tells its sheet or side. Sheets with registration marks print their number on both sides, and a
// sheet fed at an angle lies at the opposite angle on its back: by them each file shows which sheet
// and side it is, and its label must say the same. A sheet blank on both sides goes whole; the
// device scanning ahead has read the sheets after it already, and they come all the same.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/SideLabels.h"
#include "simulator/pages/SheetMarks.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/SheetMarksFinder.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using m470sim::pages::PointF;

// The angle the marked two-sided sheets are fed at: their front lies at it, their back at minus it.
constexpr double kSkew = 3.0;

// What a side shows by itself: nothing, its sheet's number, or its number and, fed at an angle,
// its side.
enum class Shows : uint8_t { kNothing, kNumber, kNumberAndSide };

struct Side {
  uint32_t sheet;
  bool back;
  Shows shows;
};

struct TrayRow {
  const char* name;
  std::vector<std::string> sheets;
  bool scanAhead;
  std::vector<Side> files;  // what each file is, in the order written
  const char* mode = "gray";
  bool duplex = true;
  std::vector<std::string> options = {};
};

// The first tray: the first sheet's back and the second's front are blank, so the second sheet's
// back comes where the first's back would, and the sheets after it follow one page late.
const std::vector<std::string> kMovedByOne = {"text,paper=a5,marks", "blank,back=text",
                                              "text,back=text,marks,skew=3,paper=a5", "text,marks"};
const std::vector<Side> kMovedByOneFiles = {{1, false, Shows::kNumber},
                                            {2, true, Shows::kNothing},
                                            {3, false, Shows::kNumberAndSide},
                                            {3, true, Shows::kNumberAndSide},
                                            {4, false, Shows::kNumber}};
// The second: a sheet's back goes out in the batch's first page, a front in the page after it.
const std::vector<std::string> kBackFirst = {"blank,back=text", "text,marks,skew=3,paper=a5",
                                             "text,back=text,marks,skew=3,paper=a5", "blank,back=text,paper=a5"};
const std::vector<Side> kBackFirstFiles = {{1, true, Shows::kNothing},
                                           {2, false, Shows::kNumberAndSide},
                                           {3, false, Shows::kNumberAndSide},
                                           {3, true, Shows::kNumberAndSide},
                                           {4, true, Shows::kNothing}};

// The third: the fourth sheet is blank on both sides and goes whole; the last sheet's back follows.
const std::vector<std::string> kWhollyBlank = {"blank,back=text", "text,marks,skew=3,paper=a5",
                                               "text,marks,skew=3,paper=a5", "blank", "blank,back=text"};
const std::vector<Side> kWhollyBlankFiles = {{1, true, Shows::kNothing},
                                             {2, false, Shows::kNumberAndSide},
                                             {3, false, Shows::kNumberAndSide},
                                             {5, true, Shows::kNothing}};
// The fourth: wholly blank sheets first, two in a row and last.
const std::vector<std::string> kBlankRuns = {"blank",          "text,back=text,marks,skew=3,paper=a5",
                                             "blank,sheets=2", "blank,back=text",
                                             "text,marks",     "blank"};
const std::vector<Side> kBlankRunsFiles = {{2, false, Shows::kNumberAndSide},
                                           {2, true, Shows::kNumberAndSide},
                                           {5, true, Shows::kNothing},
                                           {6, false, Shows::kNumber}};
// One-sided: a blank sheet is always wholly blank.
const std::vector<std::string> kOneSided = {"text,marks", "blank", "blank", "text,marks,paper=a5", "blank"};
const std::vector<Side> kOneSidedFiles = {{1, false, Shows::kNumber}, {4, false, Shows::kNumber}};
// Hole removal keeps a blank sheet on the device until both its sides are judged.
const std::vector<std::string> kHoleRemoval = {"blank", "text,marks,skew=3,paper=a5", "blank,sheets=2",
                                               "blank,back=text"};
const std::vector<Side> kHoleRemovalFiles = {{2, false, Shows::kNumberAndSide}, {5, true, Shows::kNothing}};

void PrintTo(const TrayRow& row, std::ostream* out) { *out << row.name; }

const std::vector<std::string> kHoleRemovalOn = {"--set", "1891=1"};

const TrayRow kRows[] = {
    {.name = "MovedByOnePageByPage", .sheets = kMovedByOne, .scanAhead = false, .files = kMovedByOneFiles},
    {.name = "MovedByOneScanningAhead", .sheets = kMovedByOne, .scanAhead = true, .files = kMovedByOneFiles},
    {.name = "BackFirstPageByPage", .sheets = kBackFirst, .scanAhead = false, .files = kBackFirstFiles},
    {.name = "BackFirstScanningAhead", .sheets = kBackFirst, .scanAhead = true, .files = kBackFirstFiles},
    {.name = "WhollyBlankPageByPage", .sheets = kWhollyBlank, .scanAhead = false, .files = kWhollyBlankFiles},
    {.name = "WhollyBlankScanningAhead", .sheets = kWhollyBlank, .scanAhead = true, .files = kWhollyBlankFiles},
    {.name = "WhollyBlankScanningAheadColour",
     .sheets = kWhollyBlank,
     .scanAhead = true,
     .files = kWhollyBlankFiles,
     .mode = "colour"},
    {.name = "WhollyBlankScanningAheadBw",
     .sheets = kWhollyBlank,
     .scanAhead = true,
     .files = kWhollyBlankFiles,
     .mode = "bw"},
    {.name = "BlankRunsPageByPage", .sheets = kBlankRuns, .scanAhead = false, .files = kBlankRunsFiles},
    {.name = "BlankRunsScanningAhead", .sheets = kBlankRuns, .scanAhead = true, .files = kBlankRunsFiles},
    {.name = "OneSidedPageByPage", .sheets = kOneSided, .scanAhead = false, .files = kOneSidedFiles, .duplex = false},
    {.name = "OneSidedScanningAhead", .sheets = kOneSided, .scanAhead = true, .files = kOneSidedFiles, .duplex = false},
    {.name = "HoleRemovalPageByPage",
     .sheets = kHoleRemoval,
     .scanAhead = false,
     .files = kHoleRemovalFiles,
     .options = kHoleRemovalOn},
    {.name = "HoleRemovalScanningAhead",
     .sheets = kHoleRemoval,
     .scanAhead = true,
     .files = kHoleRemovalFiles,
     .options = kHoleRemovalOn},
};

// A file's levels, paper beyond its edges.
struct FileGray {
  const scantest::ReadBack& file;
  int operator()(double x, double y) const {
    if (x < 0 || y < 0 || x >= file.width || y >= file.length) return 255;
    return file.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  }
};

// What a marked side shows: the number printed on it and the angle of its bottom marks' line
// (degrees, clockwise on the page positive).
struct Shown {
  uint32_t number = 0;
  double degrees = 0;
};

std::optional<Shown> ShownBy(const scantest::ReadBack& file) {
  using namespace m470sim::pages;
  const double pxPerMm = file.xResolution / 25.4;
  const double inset = kMarkInsetMm * pxPerMm;
  const FileGray gray{file};
  // The page is cut to the sheet's box: the bottom marks lie near its bottom corners.
  const auto left = m470test::SearchMark(gray, {inset, file.length - inset}, 15 * pxPerMm, pxPerMm);
  const auto right = m470test::SearchMark(gray, {file.width - inset, file.length - inset}, 15 * pxPerMm, pxPerMm);
  if (!left || !right) return std::nullopt;
  const std::complex<double> foundLeft{left->x, left->y}, foundRight{right->x, right->y};
  // The sheet's width from the marks' distance; the number lies centred between them.
  const double widthMm = std::abs(foundRight - foundLeft) / pxPerMm + 2 * kMarkInsetMm;
  const MarkPlaces places = PlaceMarks(widthMm, kMarkedSheetLeastMm * 4);
  const std::complex<double> nominalLeft{places.marks[2].x, places.marks[2].y};
  const std::complex<double> nominalRight{places.marks[3].x, places.marks[3].y};
  // The similarity that takes the two nominal marks onto the two found.
  const std::complex<double> scale = (foundRight - foundLeft) / (nominalRight - nominalLeft);
  std::vector<PointF> cells;
  for (const PointF& cell : places.cells) {
    const std::complex<double> at = foundLeft + scale * (std::complex<double>{cell.x, cell.y} - nominalLeft);
    cells.push_back({at.real(), at.imag()});
  }
  Shown shown;
  shown.number = m470test::ReadNumber(gray, cells);
  shown.degrees = std::arg(scale) * 180 / M_PI;
  return shown;
}

struct Label {
  uint32_t sheet = 0;
  std::string side;
};

// The label isis-scan printed for each page, by the page's number.
std::vector<Label> Labels(const std::string& out) {
  std::vector<Label> labels;
  const std::regex line(R"(page (\d+): sheet (\d+) (front|back),)");
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    const size_t page = std::stoul(m[1]);
    if (labels.size() < page) labels.resize(page);
    labels[page - 1] = {static_cast<uint32_t>(std::stoul(m[2])), m[3]};
  }
  return labels;
}

// A sysroot with the installed stage, an output folder and the simulator program behind the socket.
class SimulatorBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
  }
  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
};

class ScanSideLabels : public SimulatorBatch, public ::testing::WithParamInterface<TrayRow> {};

TEST_P(ScanSideLabels, EachFileIsLabelledWithTheSheetAndSideItShows) {
  const TrayRow& row = GetParam();
  ASSERT_TRUE(m_Simulator.Start());
  std::vector<std::string> loads{"--clear-tray"};
  for (const std::string& sheet : row.sheets) loads.push_back("--load=" + sheet);
  ASSERT_EQ(simtest::RunSimulator(loads).exitCode, 0);
  std::vector<std::string> args = {row.duplex ? "--duplex" : "--simplex",
                                   "--mode",
                                   row.mode,
                                   "--resolution",
                                   "150",
                                   "--set",
                                   "5440=1",
                                   "--set",
                                   "1403=1",
                                   "--set",
                                   row.scanAhead ? "1293=1" : "1293=0",
                                   "-o",
                                   (m_Out / "page-%03d.png").string()};
  args.insert(args.end(), row.options.begin(), row.options.end());
  const isistest::ProgramRun run = isistest::RunIsisScan(args);
  ASSERT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  const std::vector<std::string> names = scantest::Names(m_Out);
  const std::vector<Label> labels = Labels(run.out);
  ASSERT_EQ(names.size(), row.files.size()) << run.out;
  ASSERT_EQ(labels.size(), row.files.size()) << run.out;
  for (size_t k = 0; k < row.files.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const Side& truth = row.files[k];
    EXPECT_EQ(labels[k].sheet, truth.sheet);
    EXPECT_EQ(labels[k].side, truth.back ? "back" : "front");
    if (truth.shows == Shows::kNothing) continue;
    const scantest::ReadBack file = scantest::ReadImage(m_Out / names[k]);
    ASSERT_TRUE(file.ok) << file.problem;
    const std::optional<Shown> shown = ShownBy(file);
    ASSERT_TRUE(shown.has_value()) << "no marks found";
    EXPECT_EQ(shown->number, labels[k].sheet) << "the sheet the page shows";
    if (truth.shows != Shows::kNumberAndSide) continue;
    // Fed at an angle, a sheet's back lies turned the other way.
    EXPECT_NEAR(std::fabs(shown->degrees), kSkew, 0.5) << shown->degrees << " degrees";
    EXPECT_EQ(shown->degrees > 0 ? "front" : "back", labels[k].side)
        << "the side the page shows, at " << shown->degrees << " degrees";
  }
}

INSTANTIATE_TEST_SUITE_P(, ScanSideLabels, ::testing::ValuesIn(kRows), [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// Without the feed count, a front or a back after a back starts a sheet; without the side too, the
// pages alternate front and back; a feed count counts from the batch's first sheet.
TEST(SideLabels, WhatTheDriverPassesDownOrElseThePagesPlace) {
  struct Passed {
    std::optional<int32_t> side, feedCount;
  };
  struct Case {
    const char* what;
    bool duplex;
    int32_t feedBase;
    std::vector<Passed> passed;
    std::vector<std::pair<uint32_t, bool>> labels;  // sheet, back
  };
  const Case cases[] = {
      {"side and feed count", true, 7, {{0, 8}, {1, 9}, {0, 10}, {1, 10}}, {{1, false}, {2, true}, {3, false}, {3, true}}},
      {"side alone", true, 0, {{1, {}}, {0, {}}, {1, {}}, {1, {}}}, {{1, true}, {2, false}, {2, true}, {3, true}}},
      {"nothing, two-sided", true, 0, {{}, {}, {}}, {{1, false}, {1, true}, {2, false}}},
      {"nothing, one-sided", false, 0, {{}, {}}, {{1, false}, {2, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    isisscan::SideLabels labels(c.duplex, c.feedBase);
    for (size_t k = 0; k < c.passed.size(); ++k) {
      const isisscan::SideLabel label = labels.Next(c.passed[k].side, c.passed[k].feedCount);
      EXPECT_EQ(label.sheet, c.labels[k].first) << "page " << k + 1;
      EXPECT_EQ(label.back, c.labels[k].second) << "page " << k + 1;
    }
  }
}

}  // namespace

namespace {

// ---- Two front windows and a back window, scanning ahead or page by page ----
//
// The device keeps each sheet for its second window and reads it again; scanning ahead it has read
// the next sheets already. Every sheet still gives one file per window of each side read, in order,
// and a sheet blank on both sides goes whole.

struct TraySheet {
  const char* load;
  bool frontInk, backInk;
};

// Marked sheets show their number on each side with text.
const TraySheet kWindowTray[] = {
    {"text,back=text,marks,paper=a6", true, true},
    {"blank,paper=a6", false, false},
    {"text,marks,paper=a6", true, false},
    {"blank,paper=a6,sheets=2", false, false},
    {"text,back=text,marks,paper=a6", true, true},
};
// The resolution each window is read at: front windows 1 and 2, back window 1.
constexpr int kFrontDpi[] = {150, 200};
constexpr int kBackDpi = 150;

struct WindowsRow {
  const char* name;
  bool scanAhead, duplex, blankSkip;
  int aheadPages = 0;  // the pages of each of the device's batches; 0: no count
};

void PrintTo(const WindowsRow& row, std::ostream* out) { *out << row.name; }

const WindowsRow kWindowsRows[] = {
    {"PageByPageOneSided", false, false, false},       {"PageByPageTwoSided", false, true, false},
    {"AheadOneSided", true, false, false},             {"AheadTwoSided", true, true, false},
    {"PageByPageOneSidedSkip", false, false, true},    {"PageByPageTwoSidedSkip", false, true, true},
    {"AheadOneSidedSkip", true, false, true},          {"AheadTwoSidedSkip", true, true, true},
    // Counted batches: the device's batch ends after a sheet, and the next sheet starts another.
    {"AheadCountedOneSided", true, false, false, 2},   {"AheadCountedTwoSided", true, true, false, 2},
    {"AheadCountedOneSidedSkip", true, false, true, 2}, {"AheadCountedTwoSidedSkip", true, true, true, 2},
};

struct WindowFile {
  uint32_t sheet;
  bool back;
  int dpi;
  bool ink;
};

// What the batch must give: each sheet kept, its front windows, then its back window.
std::vector<WindowFile> ExpectedWindowFiles(const WindowsRow& row) {
  std::vector<WindowFile> files;
  uint32_t sheet = 0;
  for (const TraySheet& load : kWindowTray) {
    const uint32_t copies = std::string(load.load).find("sheets=2") != std::string::npos ? 2 : 1;
    for (uint32_t k = 0; k < copies; ++k) {
      ++sheet;
      const bool blank = !load.frontInk && (!row.duplex || !load.backInk);
      if (row.blankSkip && blank) continue;
      for (const int dpi : kFrontDpi) files.push_back({sheet, false, dpi, load.frontInk});
      if (row.duplex) files.push_back({sheet, true, kBackDpi, load.backInk});
    }
  }
  return files;
}

class ScanWindowsAhead : public SimulatorBatch, public ::testing::WithParamInterface<WindowsRow> {};

TEST_P(ScanWindowsAhead, EverySheetGivesEachWindowsFileAndTheBatchIsComplete) {
  const WindowsRow& row = GetParam();
  ASSERT_TRUE(m_Simulator.Start());
  std::vector<std::string> loads{"--clear-tray"};
  for (const TraySheet& sheet : kWindowTray) loads.push_back(std::string("--load=") + sheet.load);
  ASSERT_EQ(simtest::RunSimulator(loads).exitCode, 0);
  std::vector<std::string> args = {row.duplex ? "--duplex" : "--simplex", "--page-size", "A6", "--set",
                                   "WindowCountFront=2"};
  if (row.duplex) args.insert(args.end(), {"--set", "WindowCountBack=1"});
  auto window = [&](int number, int dpi) {
    args.insert(args.end(), {"--set", "Window=" + std::to_string(number), "--mode", "gray", "--resolution",
                             std::to_string(dpi)});
  };
  window(1, kFrontDpi[0]);
  window(2, kFrontDpi[1]);
  if (row.duplex) window(-1, kBackDpi);
  args.insert(args.end(), {"--set", "Window=1", "--set", row.scanAhead ? "1293=1" : "1293=0", "-o",
                           (m_Out / "page-%03d.png").string()});
  if (row.blankSkip) args.insert(args.end(), {"--set", "5440=1"});
  if (row.aheadPages > 0) args.insert(args.end(), {"--set", "ScanAheadMaxPages=" + std::to_string(row.aheadPages)});
  const isistest::ProgramRun run = isistest::RunIsisScan(args);
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  const std::vector<WindowFile> expected = ExpectedWindowFiles(row);
  const std::vector<std::string> names = scantest::Names(m_Out);
  const std::vector<Label> labels = Labels(run.out);
  ASSERT_EQ(names.size(), expected.size()) << run.out;
  ASSERT_EQ(labels.size(), expected.size()) << run.out;
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const WindowFile& truth = expected[k];
    EXPECT_EQ(labels[k].sheet, truth.sheet);
    EXPECT_EQ(labels[k].side, truth.back ? "back" : "front");
    const scantest::ReadBack file = scantest::ReadImage(m_Out / names[k]);
    ASSERT_TRUE(file.ok) << file.problem;
    EXPECT_NEAR(file.xResolution, truth.dpi, 0.5) << "the window the file is of";
    if (!truth.ink) continue;
    const std::optional<Shown> shown = ShownBy(file);
    ASSERT_TRUE(shown.has_value()) << "no marks found";
    EXPECT_EQ(shown->number, truth.sheet) << "the sheet the page shows";
  }
}

INSTANTIATE_TEST_SUITE_P(, ScanWindowsAhead, ::testing::ValuesIn(kWindowsRows),
                         [](const auto& info) { return info.param.name; });

}  // namespace
