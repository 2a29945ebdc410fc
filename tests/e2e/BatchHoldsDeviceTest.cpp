// The driver's batch keeps the device from its first sheet to its end, scanned page by page too:
// the service tool or a second isis-scan, started between two of the batch's pages against the
// same simulated M-470, gets none of the batch's sheets, and the batch delivers every side of every
// sheet. A batch whose scanner counted more sheets than reached it is not reported as done.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"
#include "tests/svctool/firmware/FirmwareFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSheets = 8;
// Each sheet takes the device this long to feed: the tool comes in while the batch runs.
constexpr int kFeedPaceMs = 700;
constexpr int kExitError = 3;  // isis-scan: the driver or the device reported an error
constexpr int kExitEmptyFeeder = 4;  // isis-scan: nothing to scan

std::string PageName(int side) {
  char name[32];
  std::snprintf(name, sizeof name, "page-%03d.png", side);
  return name;
}

// A page-by-page duplex batch of kSheets paced sheets against the simulator program, stopped
// between two pages (the second sheet's sides written) when the test begins; the service tool is
// installed beside it.
class PageByPageBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Tool.SetAccessCodes({{5, "NARWHALS"}});
    fs::create_directory(m_Out);
    // The simulated device starts with the flash of a new one.
    fwtest::ForgetFlash();
    ASSERT_TRUE(m_Simulator.Start());
    ASSERT_EQ(simtest::RunSimulator({"--load=text,sheets=" + std::to_string(kSheets) + ",paper=a6",
                                     "--feed-pace=" + std::to_string(kFeedPaceMs)})
                  .exitCode,
              0);
    m_Scan.emplace(std::vector<std::string>{"--set", "ScanAhead=0", "--duplex", "--mode", "gray", "--resolution",
                                            "150", "--page-size", "A6", "--output",
                                            (m_Out / "page-%03d.png").string()});
    ASSERT_TRUE(m_Scan->Started());
    // Until the second sheet's sides are written (a guard, not a measure).
    for (int i = 0; i < 3000 && !fs::exists(m_Out / PageName(4)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(m_Out / PageName(4))) << m_Scan->Stop().out;
  }
  void TearDown() override { fwtest::ForgetFlash(); }

  // The batch ends as done with every side of every sheet.
  void ExpectEverySide() {
    const isistest::ProgramRun scanned = m_Scan->Finish(600);
    EXPECT_EQ(scanned.exitCode, 0) << scanned.out;
    EXPECT_TRUE(isistest::Has(scanned, std::to_string(2 * kSheets) + " sides")) << scanned.out;
    for (int side = 1; side <= 2 * kSheets; ++side) EXPECT_TRUE(fs::is_regular_file(m_Out / PageName(side))) << side;
    EXPECT_EQ(m_Simulator.Stop(), 0);
  }

  // The tool says at once that it waits for the device.
  static constexpr const char* kBusy =
      "BriskoTool: the scanner is in use by another program; waiting for it (at most 60 s).\n";
  static constexpr const char* kGaveUp =
      "BriskoTool: the scanner stayed in use by another program for 60 s; nothing reached it.\n";

  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
  const fs::path m_Out = m_Root.Root() / "scans";
  simtest::SimulatorProgram m_Simulator;
  std::optional<isistest::IsisScanProcess> m_Scan;  // started once the simulator serves
};

TEST_F(PageByPageBatch, KeepsItsSheetsFromTheServiceToolsTestScan) {
  const fs::path toolOut = m_Root.Root() / "tool";
  fs::create_directory(toolOut);
  // The tool meets the device in use: whether it gives up waiting or comes in after the batch, it
  // scans none of the batch's sheets.
  const svctest::ToolRun tested =
      m_Tool.Run({"-c", "test-scan", "--mode", "0", "--output", toolOut.string()}, "narwhals\n");
  EXPECT_NE(tested.exitCode, 0) << tested.output << tested.errors;
  const bool afterTheBatch = tested.errors == std::string(kBusy) + "BriskoTool: No page was found in the feeder.\n";
  EXPECT_TRUE(afterTheBatch || tested.errors == std::string(kBusy) + kGaveUp) << tested.errors;
  EXPECT_FALSE(fs::exists(toolOut / "testscan.bmp")) << tested.output << tested.errors;
  ExpectEverySide();
}

TEST_F(PageByPageBatch, AFirmwareDownloadStartedMeanwhileWaitsForItsEnd) {
  const fs::path file = m_Root.Root() / "new.mot";
  std::ofstream(file, std::ios::binary) << fwtest::FirmwareText("2.10", 5000);
  // The download waits for the device: it either comes in once the batch has let the device go or
  // gives up; it never resets the device under the batch.
  const svctest::ToolRun loaded = m_Tool.Run({"-c", "firmware", file.string(), "--yes"}, "narwhals\n");
  EXPECT_TRUE(loaded.errors.starts_with(kBusy)) << loaded.errors;
  EXPECT_TRUE(loaded.exitCode == 0 || loaded.errors == std::string(kBusy) + kGaveUp) << loaded.errors;
  ExpectEverySide();
}

TEST_F(PageByPageBatch, ASecondIsisScanWaitsForTheDeviceAndTakesNoneOfItsSheets) {
  const fs::path second = m_Root.Root() / "second";
  fs::create_directory(second);
  // The second program waits for the device (its lock time-out): it comes in after the batch and
  // finds the tray empty, or it gives up with the lock's error; it never feeds a sheet of the batch.
  const isistest::ProgramRun other =
      isistest::RunIsisScan({"--mode", "gray", "--output", (second / "other-%03d.png").string()});
  const bool afterTheBatch = other.exitCode == kExitEmptyFeeder && isistest::Has(other, "the feeder is empty, nothing scanned");
  const bool gaveUp = other.exitCode == kExitError && isistest::Has(other, "error -4630");
  EXPECT_TRUE(afterTheBatch || gaveUp) << other.out;
  EXPECT_TRUE(fs::is_empty(second)) << other.out;
  ExpectEverySide();
}

TEST(BatchHoldsDevice, ABatchTheScannerFedMoreSheetsInThanReachedItEndsInAnError) {
  m470test::TestSysroot root;
  root.InstallStage();
  const fs::path out = root.Root() / "scans";
  fs::create_directory(out);
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  ASSERT_EQ(simtest::RunSimulator({"--load=text,sheets=3,paper=a6", "--feed-pace=500",
                                   "--service-data=PaperSupply=1000,TotalCountCopy=1000"})
                .exitCode,
            0);
  isistest::IsisScanProcess scan({"--set", "ScanAhead=0", "--mode", "gray", "--resolution", "150", "--page-size", "A6",
                                  "--output", (out / "page-%03d.png").string()});
  ASSERT_TRUE(scan.Started());
  for (int i = 0; i < 3000 && !fs::exists(out / PageName(1)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(out / PageName(1))) << scan.Stop().out;
  // The device counts sheets that never reached the batch, as when a program that does not wait
  // for the device feeds one of its own.
  ASSERT_EQ(simtest::RunSimulator({"--service-data=PaperSupply=1100,TotalCountCopy=1100"}).exitCode, 0);

  const isistest::ProgramRun scanned = scan.Finish(600);
  EXPECT_EQ(scanned.exitCode, kExitError) << scanned.out;
  // The count set meanwhile replaced the sheets fed before it: some 100 are missing.
  EXPECT_TRUE(isistest::Has(scanned, "isis-scan: the scanner fed ")) << scanned.out;
  EXPECT_TRUE(isistest::Has(scanned, " sheets that did not reach the batch")) << scanned.out;
  EXPECT_TRUE(isistest::Has(scanned, "3 sides, ")) << scanned.out;
  EXPECT_TRUE(isistest::Has(scanned, "the batch ended: a sheet is missing")) << scanned.out;
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
