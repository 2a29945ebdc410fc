// Where a fixed window starts on the sheet, through isis-scan against the simulated M-470 program:
// the window's top is the sheet's leading edge, so a sheet in the window of its own size comes out
// whole, from its first line of paper to its last, its registration marks where the paper has
// them; only automatic size (which starts 10 mm above the sheet) and deskew (a margin around the
// window) show the backing above it. The same in gray, colour and black
// and white.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "simulator/pages/SheetMarks.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/SheetMarksFinder.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using m470sim::pages::PointF;

constexpr uint32_t kDpi = 150;
constexpr double kPxPerMm = kDpi / 25.4;

struct Gray {
  const scantest::ReadBack& b;
  int operator()(double x, double y) const {
    if (x < 0 || y < 0 || x >= b.width || y >= b.length) return 255;
    const auto px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
    int sum = 0;
    for (uint32_t s = 0; s < b.samplesPerPixel; ++s) sum += b.At(px, py, s);
    return sum / static_cast<int>(b.samplesPerPixel);
  }
};

// The mean level of the page's lines [firstMm, lastMm) over the middle half of their width: paper
// is light, the backing dark.
double BandMean(const scantest::ReadBack& b, double firstMm, double lastMm) {
  const Gray gray{b};
  double sum = 0;
  uint32_t n = 0;
  for (auto y = static_cast<uint32_t>(firstMm * kPxPerMm); y < lastMm * kPxPerMm && y < b.length; ++y) {
    for (uint32_t x = b.width / 4; x < 3 * b.width / 4; ++x, ++n) sum += gray(x, y);
  }
  return n ? sum / n : -1;
}

struct WindowCase {
  const char* name;
  const char* tray;
  const char* pageSize;
  double widthMm, lengthMm;  // the sheet, which is the window's size
};

const WindowCase kWindows[] = {
    {.name = "A4", .tray = "letter,marks,paper=a4", .pageSize = "A4", .widthMm = 210, .lengthMm = 297},
    {.name = "A5 punched", .tray = "letter,marks,paper=a5,holes=2:left:6", .pageSize = "A5", .widthMm = 148,
     .lengthMm = 210},
};

class ScanWindowTop : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
    ASSERT_TRUE(m_Simulator.Start());
  }
  // One sheet scanned with the options; its page read back.
  scantest::ReadBack Scan(const char* tray, const std::string& name, std::vector<std::string> args) {
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    EXPECT_EQ(simtest::RunSimulator({"--clear-tray", std::string("--load=") + tray}).exitCode, 0);
    args.insert(args.end(), {"--resolution", std::to_string(kDpi), "-o", (folder / "page-%03d.png").string()});
    const isistest::ProgramRun run = isistest::RunIsisScan(args);
    EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
    const std::vector<std::string> names = scantest::Names(folder);
    EXPECT_EQ(names.size(), 1u) << run.out;
    return names.empty() ? scantest::ReadBack{} : scantest::ReadImage(folder / names.front());
  }

  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
};

// The window of the sheet's own size holds the whole sheet: paper from its first line, the marks at
// their places on the paper (the bottom ones too), no backing above or below.
TEST_F(ScanWindowTop, AFixedWindowStartsAtTheSheetsLeadingEdge) {
  for (const WindowCase& w : kWindows) {
    for (const char* mode : {"gray", "colour", "bw"}) {
      const std::string name = std::string(w.name) + " " + mode;
      SCOPED_TRACE(name);
      const scantest::ReadBack page =
          Scan(w.tray, w.pageSize + std::string("-") + mode, {"--mode", mode, "--page-size", w.pageSize});
      ASSERT_TRUE(page.ok) << page.problem;
      EXPECT_NEAR(page.width, w.widthMm * kPxPerMm, 3);
      EXPECT_NEAR(page.length, w.lengthMm * kPxPerMm, 3);
      EXPECT_GT(BandMean(page, 0, 2), 200) << "backing above the sheet";
      EXPECT_GT(BandMean(page, w.lengthMm - 2, w.lengthMm), 200) << "backing below the sheet";
      const m470sim::pages::MarkPlaces places = m470sim::pages::PlaceMarks(w.widthMm, w.lengthMm);
      for (const PointF& mm : places.marks) {
        const PointF expected{mm.x * kPxPerMm, mm.y * kPxPerMm};
        const auto at = m470test::FindMark(Gray{page}, expected, kPxPerMm);
        ASSERT_TRUE(at.has_value()) << "no mark about (" << mm.x << ", " << mm.y << ") mm";
        EXPECT_NEAR(at->x, expected.x, 3);
        EXPECT_NEAR(at->y, expected.y, 3);
      }
    }
  }
}

// Automatic size reads from 10 mm above the sheet and cuts to the sheet: the same sheet comes out
// the same size, and the marks at the same places.
TEST_F(ScanWindowTop, AutomaticSizeGivesTheSamePageAsTheWindowOfTheSheetsSize) {
  const WindowCase& w = kWindows[0];
  const scantest::ReadBack window = Scan(w.tray, "window", {"--mode", "gray", "--page-size", w.pageSize});
  const scantest::ReadBack sized = Scan(w.tray, "sized", {"--mode", "gray", "--set", "1403=1"});
  ASSERT_TRUE(window.ok && sized.ok);
  EXPECT_NEAR(sized.width, window.width, 4);
  EXPECT_NEAR(sized.length, window.length, 4);
  for (const PointF& mm : m470sim::pages::PlaceMarks(w.widthMm, w.lengthMm).marks) {
    const PointF expected{mm.x * kPxPerMm, mm.y * kPxPerMm};
    const auto inWindow = m470test::FindMark(Gray{window}, expected, kPxPerMm);
    const auto inSized = m470test::FindMark(Gray{sized}, expected, kPxPerMm);
    ASSERT_TRUE(inWindow && inSized);
    EXPECT_NEAR(inSized->x, inWindow->x, 3);
    EXPECT_NEAR(inSized->y, inWindow->y, 3);
  }
}

}  // namespace
