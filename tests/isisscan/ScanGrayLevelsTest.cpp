// The levels of one-sample pages in the files isis-scan writes: a sheet of five flat patches from
// white paper to black, scanned from the simulated M-470 program as a person scans it, in gray and
// in black and white, into TIFF (as the driver gave it: white is zero) and PNG (black is zero).
// The levels are those the files had when the table was written; a stage that inverts a page once
// too often, or not at all, turns them over.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/PatchSheet.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDpi = 150;
using m470test::kPatches;
using m470test::WritePatches;

struct LevelRow {
  const char* name;
  const char* mode;
  const char* extension;
  uint16_t photometric;  // as the file stores it (TIFF only)
  // The mean level in the middle of each patch, 0 black.
  int levels[kPatches];
};

void PrintTo(const LevelRow& row, std::ostream* out) { *out << row.name; }

const LevelRow kRows[] = {
    {"GrayTiff", "gray", "tif", 0, {255, 247, 178, 103, 9}},
    {"GrayPng", "gray", "png", 0, {255, 247, 178, 103, 9}},
    {"BlackAndWhiteTiff", "bw", "tif", 0, {255, 255, 255, 0, 0}},
    {"BlackAndWhitePng", "bw", "png", 0, {255, 255, 255, 0, 0}},
};

class ScanGrayLevels : public ::testing::TestWithParam<LevelRow> {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    ASSERT_TRUE(m_Simulator.Start());
  }

  m470test::TestSysroot m_Root;
  simtest::SimulatorProgram m_Simulator;
};

TEST_P(ScanGrayLevels, EachPatchIsWrittenAtItsLevel) {
  const LevelRow& row = GetParam();
  const fs::path picture = WritePatches(m_Root.Root());
  ASSERT_FALSE(picture.empty());
  const fs::path folder = m_Root.Root() / "out";
  fs::create_directory(folder);
  ASSERT_EQ(simtest::RunSimulator({"--clear-tray", "--load=@" + picture.string() + ",paper=letter"}).exitCode, 0);
  const isistest::ProgramRun run =
      isistest::RunIsisScan({"--mode", row.mode, "--resolution", std::to_string(kDpi), "--simplex", "-o",
                             (folder / ("page-%03d." + std::string(row.extension))).string()});
  ASSERT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  const std::vector<std::string> names = scantest::Names(folder);
  ASSERT_EQ(names.size(), 1u) << run.out;
  const scantest::ReadBack back = scantest::ReadImage(folder / names[0]);
  ASSERT_TRUE(back.ok) << back.problem;
  ASSERT_EQ(back.samplesPerPixel, 1u);
  if (std::string(row.extension) == "tif") {
    EXPECT_EQ(back.photometric, row.photometric);
  }
  ASSERT_GT(back.width, 8u * kDpi);
  ASSERT_GT(back.length, 10u * kDpi);
  // A square of 5 mm in the middle of each patch, half-way down the sheet.
  constexpr int32_t kSide = kDpi / 5;
  std::vector<int> levels;
  for (int p = 0; p < kPatches; ++p) {
    const auto cx = static_cast<int32_t>(back.width * (2 * p + 1) / (2 * kPatches));
    const auto cy = static_cast<int32_t>(back.length / 2);
    long sum = 0;
    for (int32_t y = cy - kSide / 2; y < cy + kSide / 2; ++y) {
      for (int32_t x = cx - kSide / 2; x < cx + kSide / 2; ++x) sum += back.At(x, y);
    }
    levels.push_back(static_cast<int>((sum + kSide * kSide / 2) / (kSide * kSide)));
  }
  EXPECT_EQ(levels, std::vector<int>(std::begin(row.levels), std::end(row.levels)));
}

INSTANTIATE_TEST_SUITE_P(, ScanGrayLevels, ::testing::ValuesIn(kRows), [](const auto& info) {
  return std::string(info.param.name);
});

}  // namespace
