// Text direction of a sheet fed upright or upside down, as a person runs it: isis-scan against the
// simulated M-470 program. The sheet is the punched colour test sheet with registration marks,
// lying a little turned, whose page carries patches, a gray wedge, holes and marks besides its
// text, or a punched article (columns, a picture, a table): none of them may make its direction
// read the wrong way, in any image mode, with a second window, with hole removal or with the
// page's levels lighter or darker than the default. Each page must come out with its
// document upright: its marks, ordered by where they lie on the page, read the sheet's number
// (the marks are the paper's, which a document fed upside down turns with it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/pages/SheetMarks.h"
#include "simulator/scan/TraySheets.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/SheetMarksFinder.h"
#include "tests/support/TestSysroot.h"

namespace scandirectionsheet {
namespace {

namespace fs = std::filesystem;
using m470sim::pages::PointF;

constexpr int kDpi = 150;
constexpr double kPxPerMm = kDpi / 25.4;
// A sheet and the window it is read in.
struct Document {
  const char* name;
  const char* tray;  // the sheet fed, without its turn
  double widthMm, lengthMm;
  const char* pageSize;
  double windowWidthMm, windowLengthMm;
};
const Document kColourSheet{"", "colour,marks,paper=85x120,skew=2.5,holes=2:left:6", 85, 120, "A6", 105, 148};
// An article: a heading, a column of text beside a picture, a table, paragraphs, punched.
const Document kArticle{"Article", "article,paper=a5,marks,holes=2:left:6", 148, 210, "A5", 148, 210};

struct Case {
  const char* mode;
  int turn;  // how the sheet is fed: its document turned clockwise
  const char* variant;
  std::vector<std::string> args;  // after the first window's
  bool twoWindows = false;
  const Document* document = &kColourSheet;

  std::string Name() const {
    return std::string(mode) + "_fed" + std::to_string(turn) + "_" + document->name + variant;
  }
  std::string Tray() const { return std::string(document->tray) + ",turn=" + std::to_string(turn); }
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name(); }

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* mode : {"bw", "gray", "colour"}) {
    for (const int turn : {0, 180}) {
      cases.push_back({.mode = mode, .turn = turn, .variant = "OneWindow", .args = {}});
      cases.push_back({.mode = mode, .turn = turn, .variant = "TwoWindows", .args = {}, .twoWindows = true});
      cases.push_back({.mode = mode, .turn = turn, .variant = "Brightness80", .args = {"--brightness", "80"}});
      cases.push_back({.mode = mode, .turn = turn, .variant = "Brightness50", .args = {"--brightness", "50"}});
      cases.push_back({.mode = mode, .turn = turn, .variant = "Brightness200", .args = {"--brightness", "200"}});
      cases.push_back({.mode = mode, .turn = turn, .variant = "HoleRemoval", .args = {"--set", "1891=1"}});
      cases.push_back({.mode = mode, .turn = turn, .variant = "HoleRemovalTwoWindows", .args = {"--set", "1891=1"},
                       .twoWindows = true});
    }
    for (const int turn : {0, 180}) {
      cases.push_back({.mode = mode, .turn = turn, .variant = "OneWindow", .args = {}, .document = &kArticle});
      cases.push_back({.mode = mode, .turn = turn, .variant = "HoleRemovalTwoWindows", .args = {"--set", "1891=1"},
                       .twoWindows = true, .document = &kArticle});
    }
  }
  return cases;
}

std::vector<std::string> Arguments(const Case& c, const fs::path& pattern) {
  const std::vector<std::string> window = {"--mode", c.mode, "--resolution", std::to_string(kDpi), "--page-size", c.document->pageSize};
  std::vector<std::string> args{"--simplex"};
  if (c.twoWindows) {
    args.insert(args.end(), {"--set", "WindowCountFront=2", "--set", "Window=2"});
    args.insert(args.end(), window.begin(), window.end());
    args.insert(args.end(), {"--set", "Window=1"});
  }
  args.insert(args.end(), window.begin(), window.end());
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.insert(args.end(), {"--set", "1840=1", "-o", pattern.string()});
  return args;
}

// Where the marks of the fed sheet lie on the upright page: in the window across the middle of
// the feeder, and turned back by half a turn when the sheet went in upside down.
std::array<PointF, 4> ExpectedMarks(const Case& c) {
  const auto sheets = m470sim::scan::ParseTraySheets(c.Tray(), 1);
  m470sim::pages::PageSpec spec = sheets->front().front;
  spec.xres = spec.yres = kDpi;
  spec.format = m470sim::pages::PixelFormat::Gray8;
  spec.inkTruth = false;
  const m470sim::pages::PageGenerator page(spec);
  const double width = std::round(c.document->windowWidthMm * kPxPerMm);
  const double length = std::round(c.document->windowLengthMm * kPxPerMm);
  std::array<PointF, 4> marks{};
  for (size_t k = 0; k < 4; ++k) {
    PointF q{page.Truth().marks[k].x - (page.Width() - width) / 2, page.Truth().marks[k].y};
    if (c.turn == 180) q = {width - q.x, length - q.y};
    marks[k] = q;
  }
  return marks;
}

// The page's gray, its levels stretched to its own darkest and lightest: a page the user's
// brightness made lighter or darker shows its marks as dark as the finder looks for.
struct PageGray {
  const scantest::ReadBack& file;
  int low = 0, high = 255;
  explicit PageGray(const scantest::ReadBack& page) : file(page) {
    int darkest = 255, lightest = 0;
    for (uint32_t y = 0; y < file.length; ++y) {
      for (uint32_t x = 0; x < file.width; ++x) {
        const int v = Raw(x, y);
        darkest = std::min(darkest, v), lightest = std::max(lightest, v);
      }
    }
    if (lightest > darkest) low = darkest, high = lightest;
  }
  int Raw(uint32_t px, uint32_t py) const {
    if (file.samplesPerPixel < 3) return file.At(px, py);
    return (299 * file.At(px, py, 0) + 587 * file.At(px, py, 1) + 114 * file.At(px, py, 2) + 500) / 1000;
  }
  int operator()(double x, double y) const {
    if (x < 0 || y < 0 || x >= file.width || y >= file.length) return 255;
    return (Raw(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) - low) * 255 / (high - low);
  }
};

// The number the page's marks read when they are taken in the order they lie on the page (top
// pair, then bottom pair, each left to right; the other way round for a document fed upside
// down): the sheet's own number only when the document is upright.
uint32_t NumberAsItLies(const scantest::ReadBack& page, const std::array<PointF, 4>& expected, const Case& c,
                        std::string& problem) {
  const int turn = c.turn;
  const PageGray gray(page);
  std::array<PointF, 4> found{};
  for (size_t k = 0; k < 4; ++k) {
    const auto mark = m470test::SearchMark(gray, expected[k], 15 * kPxPerMm, kPxPerMm);
    if (!mark) {
      problem = "mark not within 15 mm of (" + std::to_string(expected[k].x) + ", " + std::to_string(expected[k].y) + ")";
      return 0;
    }
    found[k] = *mark;
  }
  std::sort(found.begin(), found.end(), [](const PointF& a, const PointF& b) { return a.y < b.y; });
  std::sort(found.begin(), found.begin() + 2, [](const PointF& a, const PointF& b) { return a.x < b.x; });
  std::sort(found.begin() + 2, found.end(), [](const PointF& a, const PointF& b) { return a.x < b.x; });
  // The marks and the number belong to the paper, which stays as it was fed: a document fed upside
  // down is upright when its paper is.
  if (turn == 180) std::reverse(found.begin(), found.end());
  const auto places = m470sim::pages::PlaceMarks(c.document->widthMm, c.document->lengthMm);
  // The sheet's millimetres onto the page, bilinear between the marks.
  const auto onPage = [&](PointF mm) {
    const double u = (mm.x - places.marks[0].x) / (places.marks[1].x - places.marks[0].x);
    const double v = (mm.y - places.marks[0].y) / (places.marks[2].y - places.marks[0].y);
    const auto mix = [&](double PointF::*axis) {
      return (1 - u) * (1 - v) * found[0].*axis + u * (1 - v) * found[1].*axis + (1 - u) * v * found[2].*axis +
             u * v * found[3].*axis;
    };
    return PointF{mix(&PointF::x), mix(&PointF::y)};
  };
  std::vector<PointF> cells;
  for (const PointF& cell : places.cells) cells.push_back(onPage(cell));
  return m470test::ReadNumber(gray, cells);
}

class ScanDirectionSheet : public ::testing::TestWithParam<Case> {
 public:
  static void SetUpTestSuite() {
    s_Root = new m470test::TestSysroot;
    s_Root->InstallStage();
    s_Simulator = new simtest::SimulatorProgram;
    ASSERT_TRUE(s_Simulator->Start());
  }
  static void TearDownTestSuite() {
    if (s_Simulator) s_Simulator->Stop();
    delete s_Simulator;
    delete s_Root;
    s_Simulator = nullptr;
    s_Root = nullptr;
  }

 protected:
  static m470test::TestSysroot* s_Root;
  static simtest::SimulatorProgram* s_Simulator;
};

m470test::TestSysroot* ScanDirectionSheet::s_Root = nullptr;
simtest::SimulatorProgram* ScanDirectionSheet::s_Simulator = nullptr;

TEST_P(ScanDirectionSheet, EveryPageOfTheSheetComesOutUpright) {
  const Case& c = GetParam();
  const fs::path folder = s_Root->Root() / "out" / c.Name();
  fs::create_directories(folder);
  const simtest::RunResult loaded = simtest::RunSimulator({"--clear-tray", "--load=" + c.Tray()});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.errors;
  const isistest::ProgramRun run = isistest::RunIsisScan(Arguments(c, folder / "page-%03d.tif"));
  ASSERT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  const std::vector<std::string> files = scantest::Names(folder);
  ASSERT_EQ(files.size(), c.twoWindows ? 2u : 1u) << run.out;
  const std::array<PointF, 4> expected = ExpectedMarks(c);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const scantest::ReadBack page = scantest::ReadImage(folder / file);
    ASSERT_TRUE(page.ok) << page.problem;
    EXPECT_NEAR(page.width, c.document->windowWidthMm * kPxPerMm, 2);
    EXPECT_NEAR(page.length, c.document->windowLengthMm * kPxPerMm, 2);
    std::string problem;
    EXPECT_EQ(NumberAsItLies(page, expected, c, problem), 1u) << "the page is not upright " << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(, ScanDirectionSheet, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.Name(); });

}  // namespace
}  // namespace scandirectionsheet
