// An open cover or a jammed paper path stops the driver's batch as the device reports it, with the
// driver's text for the device's sense, before any sheet is lost; once the cover is closed or the
// jam cleared, the next batch scans every sheet.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSheets = 3;
constexpr int kExitError = 3;  // isis-scan: the driver or the device reported an error

size_t Files(const fs::path& folder) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// The sheets in the simulated tray, from its status line.
int SheetsInTray() {
  const std::string status = simtest::RunSimulator({"--status"}).output;
  const size_t at = status.find(" sheets=");
  return at == std::string::npos ? -1 : std::stoi(status.substr(at + 8));
}

TEST(PaperPathFault, AnOpenCoverOrAJamEndsTheBatchWithTheDevicesConditionAndClearedTheNextBatchScans) {
  struct Case {
    const char* fault;
    const char* cleared;
    const char* said;
  };
  const Case cases[] = {
      {"--cover=open", "--cover=closed", "page 1: the driver reports error -4429: Scanner cover is open."},
      {"--jam=registration", "--jam=none",
       "page 1: the driver reports error -4426: Paper jammed in scanner; clear paper and continue."},
  };
  m470test::TestSysroot root;
  root.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(simtest::RunSimulator({"--clear-tray", "--load=text,sheets=" + std::to_string(kSheets) + ",paper=a6",
                                     c.fault})
                  .exitCode,
              0);
    const std::vector<std::string> args = {"--mode", "gray", "--resolution", "150", "--duplex", "--page-size", "A6"};
    const fs::path failed = root.Root() / (std::to_string(++run) + "-failed");
    fs::create_directory(failed);
    std::vector<std::string> first = args;
    first.insert(first.end(), {"-o", (failed / "page-%03d.png").string()});
    const isistest::ProgramRun refused = isistest::RunIsisScan(first);
    EXPECT_EQ(refused.exitCode, kExitError) << refused.out;
    EXPECT_TRUE(isistest::Has(refused, c.said)) << refused.out;
    EXPECT_EQ(Files(failed), 0u) << refused.out;
    EXPECT_EQ(SheetsInTray(), kSheets) << "a sheet left the tray";

    ASSERT_EQ(simtest::RunSimulator({c.cleared}).exitCode, 0);
    const fs::path scanned = root.Root() / (std::to_string(run) + "-scanned");
    fs::create_directory(scanned);
    std::vector<std::string> second = args;
    second.insert(second.end(), {"-o", (scanned / "page-%03d.png").string()});
    const isistest::ProgramRun done = isistest::RunIsisScan(second);
    EXPECT_EQ(done.exitCode, 0) << done.out;
    EXPECT_TRUE(isistest::Has(done, std::to_string(2 * kSheets) + " sides")) << done.out;
    EXPECT_EQ(Files(scanned), static_cast<size_t>(2 * kSheets)) << done.out;
  }
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
