// Settings the driver ties together, given to isis-scan as a person gives them, against the
// m470-simulator program: the M-470's driver keeps one resolution for both directions (the vertical
// one follows the horizontal one), and a dropout colour has no meaning on a colour page. A pair
// that cannot hold together, in either order, is refused before a sheet moves, with both settings
// named; a pair that can is scanned as asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

struct TiedRow {
  const char* what;
  std::vector<std::string> settings;
  int exitCode;
  std::vector<const char*> said;  // in the program's output
  // A page scanned: its resolution, and its size (a Letter window).
  double dpi = 0;
  uint32_t width = 0, length = 0;
};

class ScanTiedSettings : public ::testing::TestWithParam<TiedRow> {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
    ASSERT_TRUE(m_Simulator.Start({"--load=text"}));
  }

  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
};

TEST_P(ScanTiedSettings, APairIsScannedAsAskedOrRefusedBeforeASheetMoves) {
  const TiedRow& row = GetParam();
  std::vector<std::string> args = {"--simplex", "--page-size", "Letter"};
  args.insert(args.end(), row.settings.begin(), row.settings.end());
  args.insert(args.end(), {"-o", (m_Out / "page-%03d.tif").string()});
  const isistest::ProgramRun run = isistest::RunIsisScan(args);
  EXPECT_EQ(run.exitCode, row.exitCode) << run.out;
  for (const char* text : row.said) EXPECT_TRUE(isistest::Has(run, text)) << text << " not in:\n" << run.out;
  const std::vector<std::string> names = scantest::Names(m_Out);
  if (row.exitCode != isisscan::kExitOk) {
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(simtest::RunSimulator({"--load=blank"}).output, "sheets in the tray: 2\n") << "the sheet was fed";
    return;
  }
  ASSERT_EQ(names.size(), 1u);
  const scantest::ReadBack page = scantest::ReadImage(m_Out / names[0]);
  ASSERT_TRUE(page.ok) << page.problem;
  EXPECT_EQ(page.xResolution, row.dpi);
  EXPECT_EQ(page.yResolution, row.dpi);
  EXPECT_EQ(page.width, row.width);
  EXPECT_EQ(page.length, row.length);
}

INSTANTIATE_TEST_SUITE_P(
    , ScanTiedSettings,
    ::testing::Values(
        TiedRow{.what = "UnequalResolutions",
                .settings = {"--set", "XResolution=150", "--set", "YResolution=300"},
                .exitCode = isisscan::kExitUsage,
                .said = {"XResolution = \"150\"", "YResolution = \"300\"", "does not keep the two together"}},
        TiedRow{.what = "UnequalResolutionsTheOtherWayRound",
                .settings = {"--resolution", "300", "--set", "XResolution=150"},
                .exitCode = isisscan::kExitUsage,
                .said = {"YResolution = \"300\"", "XResolution = \"150\"", "does not keep the two together"}},
        TiedRow{.what = "EqualResolutions",
                .settings = {"--mode", "gray", "--set", "XResolution=150", "--set", "YResolution=150"},
                .exitCode = isisscan::kExitOk,
                .said = {},
                .dpi = 150,
                .width = 1275,
                .length = 1650},
        TiedRow{.what = "ALaterResolutionOfTheSameDirection",
                .settings = {"--mode", "gray", "--set", "XResolution=150", "--resolution", "300"},
                .exitCode = isisscan::kExitOk,
                .said = {},
                .dpi = 300,
                .width = 2550,
                .length = 3300},
        TiedRow{.what = "DropOutInColour",
                .settings = {"--mode", "colour", "--set", "1410=1"},
                .exitCode = isisscan::kExitUsage,
                .said = {"1410 = \"1\": refused"}},
        TiedRow{.what = "DropOutThenColour",
                .settings = {"--mode", "gray", "--set", "1410=1", "--mode", "colour"},
                .exitCode = isisscan::kExitUsage,
                .said = {"1410 = \"1\"", "SamplesPerPixel = \"3\"", "does not keep the two together"}},
        TiedRow{.what = "DropOutInGray",
                .settings = {"--mode", "gray", "--resolution", "150", "--set", "1410=1"},
                .exitCode = isisscan::kExitOk,
                .said = {},
                .dpi = 150,
                .width = 1275,
                .length = 1650}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
