// The program isis-scan, run as a person would run it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/host/IsisScanRun.h"
#include "tests/support/TestSysroot.h"

namespace {

using isistest::Has;
using isistest::ProgramRun;
using isistest::RunIsisScan;

TEST(IsisScan, ReportsTheInstalledDriver) {
  m470test::TestSysroot root;
  root.InstallStage();
  const ProgramRun run = RunIsisScan({"--list"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The expected path is built from the sysroot's own root, so the check passes only if the
  // program found the driver in the tree installed above.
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
  // Code 1 is for a driver that cannot be loaded, code 2 for arguments that are wrong in
  // themselves. So "--driver" with the path of a missing file gives 1 and names the file, while
  // "--driver" with nothing after it gives 2.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: isis-scan"},
      {{}, 1, "cannot load the driver"},
      {{"--driver", (root.Root() / "none.so").string()}, 1, "none.so"},
      {{"--driver"}, 2, "\"--driver\""},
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
      {"--list", "--driver",
       (m470test::TestSysroot::StageDir() / "Program Files/Tarvo Electronics/M470/libM470.so").string()});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "DivOrod: resolved")) << run.out;
}

}  // namespace

namespace {

TEST(IsisScan, ASecondProgramFindsTheScannerInUseUntilTheFirstCloses) {
  Dv1HostReset();
  m470test::TestSysroot root;
  root.InstallStage();
  isis::IsisHost first;
  // These steps are asserted, not just expected: if one failed, the busy check below would fail
  // without saying anything about sharing the scanner.
  ASSERT_EQ(first.Load(), 0) << first.LastError();
  ASSERT_GE(first.Open(), 0);
  ASSERT_EQ(first.LinkNextModule(), 0);
  ASSERT_GE(first.Send(ZIZ_DRV_SDRIVER), 0);

  // Only the text is checked for the refused start; the exit code is left open.
  const ProgramRun busy = RunIsisScan({});
  EXPECT_TRUE(Has(busy, "start: failed")) << busy.out;
  EXPECT_TRUE(Has(busy, "Driver in use by another program.")) << busy.out;

  // The same program that was refused above has to start now, which shows that closing and
  // unloading gave the scanner back.
  EXPECT_EQ(first.Close(), 0);
  first.Unload();
  const ProgramRun free = RunIsisScan({"--list"});
  EXPECT_EQ(free.exitCode, 0) << free.out;
  EXPECT_TRUE(Has(free, "start: driver started")) << free.out;
  Dv1HostReset();
}

}  // namespace
