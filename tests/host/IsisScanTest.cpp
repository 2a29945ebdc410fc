// The program isis-scan, run as a person would run it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/IsisScanRun.h"
#include "tests/support/TestSysroot.h"

namespace {

using isistest::Has;
using isistest::ProgramRun;
using isistest::RunIsisScan;

TEST(IsisScan, ReportsTheInstalledDriver) {
  m470test::TestSysroot root;
  root.InstallStage();
  const ProgramRun run = RunIsisScan({});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "driver: " + (root.Root() / "Program Files/Tarvo Electronics/M470/libM470.so").string()))
      << run.out;
  EXPECT_TRUE(Has(run, "DivOrod: resolved")) << run.out;
  EXPECT_TRUE(Has(run, "runtime language: 1033")) << run.out;
  EXPECT_TRUE(Has(run, "open: ")) << run.out;
}

TEST(IsisScan, ExitCodes) {
  m470test::TestSysroot root;  // nothing installed
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* said;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: isis-scan"},
      {{}, 1, "cannot load the driver"},
      {{"--driver", (root.Root() / "none.so").string()}, 1, "none.so"},
      {{"--driver"}, 2, "Usage: isis-scan"},
      {{"--frobnicate"}, 2, "--frobnicate"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunIsisScan(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run, c.said)) << run.out;
  }
}

TEST(IsisScan, DriverGivenOnTheCommandLine) {
  m470test::TestSysroot root;
  root.InstallStage();
  const ProgramRun run = RunIsisScan(
      {"--driver", (m470test::TestSysroot::StageDir() / "Program Files/Tarvo Electronics/M470/libM470.so").string()});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "DivOrod: resolved")) << run.out;
}

}  // namespace
