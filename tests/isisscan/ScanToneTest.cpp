// The user's tone (brightness, contrast and drop-out colour) on every path a page can take: read
// once, read again from the kept sheet for punch-hole removal, and read again for a second window.
// isis-scan runs against the simulated M-470 program as a person runs it; the levels of the colour
// test sheet's red and green patches in the files must move with the tone the same way on each
// path as on the page read once without the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDpi = 150;
// The 90 x 130 mm sheet lies centred across an A6 window, its leading edge the window's top; the
// patches' middles from the window's left-top corner.
constexpr double kRedXMm = 7.5 + 32.5, kGreenXMm = 7.5 + 60.5, kPatchYMm = 27.5;
// Levels of one page against another of the same sheet and tone: the noise of a 2 mm mean.
constexpr double kTolerance = 4;

// A patch's level: the mean of each sample over a 2 mm square about its middle.
std::vector<double> Level(const scantest::ReadBack& b, double xMm, double yMm) {
  std::vector<double> sums(b.samplesPerPixel, 0);
  const auto px = [](double mm) { return static_cast<uint32_t>(mm * kDpi / 25.4); };
  uint32_t n = 0;
  for (uint32_t y = px(yMm - 1); y < px(yMm + 1) && y < b.length; ++y) {
    for (uint32_t x = px(xMm - 1); x < px(xMm + 1) && x < b.width; ++x, ++n) {
      for (uint32_t s = 0; s < b.samplesPerPixel; ++s) sums[s] += b.At(x, y, s);
    }
  }
  for (double& sum : sums) sum = n ? sum / n : -1;
  return sums;
}

struct Patches {
  std::vector<double> red, green;
};

Patches PatchesOf(const scantest::ReadBack& b) {
  return {.red = Level(b, kRedXMm, kPatchYMm), .green = Level(b, kGreenXMm, kPatchYMm)};
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(got[s], want[s], kTolerance) << what << ", sample " << s;
}

enum class Path { kOnce, kHoleRemoval, kSecondWindow };

const char* PathName(Path path) {
  switch (path) {
    case Path::kOnce: return "read once";
    case Path::kHoleRemoval: return "hole removal";
    default: return "second window";
  }
}

class ScanTone : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
    ASSERT_TRUE(m_Simulator.Start());
  }

  // One sheet of the colour test page on `path` with the tone `tone` (of the first window when
  // there are two; the second keeps the default tone): the pages of the sheet, in window order.
  std::vector<Patches> Scan(const char* mode, Path path, const std::vector<std::string>& tone) {
    const fs::path folder = m_Out / std::to_string(++m_Runs);
    fs::create_directory(folder);
    EXPECT_EQ(simtest::RunSimulator({"--clear-tray", "--load=colour,paper=90x130"}).exitCode, 0);
    const std::vector<std::string> window = {"--mode", mode, "--resolution", std::to_string(kDpi), "--page-size", "A6"};
    std::vector<std::string> args;
    if (path == Path::kSecondWindow) {
      args = {"--set", "WindowCountFront=2", "--set", "Window=2"};
      args.insert(args.end(), window.begin(), window.end());
      args.insert(args.end(), {"--set", "Window=1"});
    }
    args.insert(args.end(), window.begin(), window.end());
    if (path == Path::kHoleRemoval) args.insert(args.end(), {"--set", "1891=1"});
    args.insert(args.end(), tone.begin(), tone.end());
    args.insert(args.end(), {"-o", (folder / "page-%03d.png").string()});
    const isistest::ProgramRun run = isistest::RunIsisScan(args);
    EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
    std::vector<Patches> pages;
    for (const std::string& name : scantest::Names(folder)) {
      const scantest::ReadBack back = scantest::ReadImage(folder / name);
      EXPECT_TRUE(back.ok) << name << ": " << back.problem;
      if (!back.ok) return {};
      EXPECT_EQ(back.samplesPerPixel, std::string(mode) == "gray" ? 1u : 3u) << name;
      pages.push_back(PatchesOf(back));
    }
    EXPECT_EQ(pages.size(), path == Path::kSecondWindow ? 2u : 1u) << run.out;
    return pages;
  }

  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
  int m_Runs = 0;
};

struct ToneRow {
  const char* name;
  const char* mode;
  std::vector<std::string> tone;
};

// Test names and failures name the row, not its bytes.
void PrintTo(const ToneRow& row, std::ostream* out) { *out << row.name; }

class ScanEveryPathWithTone : public ScanTone, public ::testing::WithParamInterface<ToneRow> {};

// The page read once is the measure: the tone moves its patches (the row's tone is not the
// default's), and the pages read again for hole removal or a second window show the same levels.
// The second window keeps its own default tone beside a first window of another.
TEST_P(ScanEveryPathWithTone, ThePatchesFollowTheToneOnEveryPath) {
  const ToneRow& row = GetParam();
  const std::vector<Patches> once = Scan(row.mode, Path::kOnce, row.tone);
  const std::vector<Patches> byDefault = Scan(row.mode, Path::kOnce, {});
  ASSERT_EQ(once.size(), 1u);
  ASSERT_EQ(byDefault.size(), 1u);
  if (!row.tone.empty()) {
    double moved = 0;
    for (size_t s = 0; s < once[0].red.size(); ++s) {
      moved = std::max({moved, std::abs(once[0].red[s] - byDefault[0].red[s]),
                        std::abs(once[0].green[s] - byDefault[0].green[s])});
    }
    // Contrast turns the curve about the middle levels, where the patches lie: it moves them least.
    EXPECT_GT(moved, 8) << "the tone does not move the page read once";
  }
  for (const Path path : {Path::kHoleRemoval, Path::kSecondWindow}) {
    SCOPED_TRACE(PathName(path));
    const std::vector<Patches> pages = Scan(row.mode, path, row.tone);
    ASSERT_FALSE(pages.empty());
    ExpectNear(pages[0].red, once[0].red, "red patch");
    ExpectNear(pages[0].green, once[0].green, "green patch");
    if (pages.size() > 1) {
      ExpectNear(pages[1].red, byDefault[0].red, "second window's red patch");
      ExpectNear(pages[1].green, byDefault[0].green, "second window's green patch");
    }
  }
}

const ToneRow kToneRows[] = {
    {.name = "GrayDefault", .mode = "gray", .tone = {}},
    {.name = "GrayBrightness50", .mode = "gray", .tone = {"--brightness", "50"}},
    {.name = "GrayBrightness200", .mode = "gray", .tone = {"--brightness", "200"}},
    {.name = "GrayContrast1", .mode = "gray", .tone = {"--contrast", "1"}},
    {.name = "GrayContrast7", .mode = "gray", .tone = {"--contrast", "7"}},
    {.name = "ColourDefault", .mode = "colour", .tone = {}},
    {.name = "ColourBrightness50", .mode = "colour", .tone = {"--brightness", "50"}},
    {.name = "ColourBrightness200", .mode = "colour", .tone = {"--brightness", "200"}},
    {.name = "ColourContrast1", .mode = "colour", .tone = {"--contrast", "1"}},
    {.name = "ColourContrast7", .mode = "colour", .tone = {"--contrast", "7"}},
};

INSTANTIATE_TEST_SUITE_P(Tones, ScanEveryPathWithTone, ::testing::ValuesIn(kToneRows),
                         [](const ::testing::TestParamInfo<ToneRow>& info) { return std::string(info.param.name); });

// Red drop-out in gray turns the red patch into paper on every path and leaves the green one. The
// setting reaches every window of the side, so a second window's page drops red too.
TEST_F(ScanTone, RedDropOutMakesTheRedPatchWhiteOnEveryPath) {
  for (const Path path : {Path::kOnce, Path::kHoleRemoval, Path::kSecondWindow}) {
    SCOPED_TRACE(PathName(path));
    const std::vector<Patches> pages = Scan("gray", path, {"--set", "1410=1"});
    ASSERT_FALSE(pages.empty());
    for (size_t page = 0; page < pages.size(); ++page) {
      EXPECT_GT(pages[page].red[0], 250) << "page " << page + 1 << ": the red patch is not dropped to white";
      EXPECT_LT(pages[page].green[0], 130) << "page " << page + 1 << ": the green patch is dropped too";
    }
  }
}

}  // namespace
