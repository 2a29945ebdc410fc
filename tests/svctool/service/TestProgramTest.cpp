// BriskoTool's command line for the test dialog's flash checksums, on the simulator program behind
// the still-image transport: the administrator's, refused to a service technician.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "simulator/Flash.h"
#include "simulator/StateStore.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

class TestProgram : public ::testing::Test {
 protected:
  TestProgram() { m_Tool.SetAccessCodes({{1, "OCTOPUSES"}, {5, "NARWHALS"}}); }

  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(TestProgram, ChecksumPrintsTheFourFlashRangesSumsForTheAdministratorOnly) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  const svctest::ToolRun refused = m_Tool.Run({"-c", "checksum"}, "octopuses\n");
  EXPECT_EQ(refused.exitCode, 5) << refused.errors;
  EXPECT_EQ(refused.output, "");
  const svctest::ToolRun run = m_Tool.Run({"-c", "checksum"}, "narwhals\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(simulator.Stop(), 0);

  // What the device's flash holds, summed here from the flash file the simulator kept.
  const m470sim::SimFlash flash(m470sim::SimFlash::PathBeside(m470sim::StateStore::DefaultPath()));
  struct Range {
    const char* label;
    uint32_t start, length;
  };
  const Range ranges[] = {{"Boot :", 0x10000000, 0x10000},
                          {"Main :", 0x10010000, 0x70000},
                          {"10100000h :", 0x10100000, 0x700000},
                          {"10800000h :", 0x10800000, 0x700000}};
  std::string expected;
  for (const Range& r : ranges) {
    std::vector<uint8_t> bytes(r.length);
    ASSERT_TRUE(flash.Read(r.start, bytes));
    char line[96];
    std::snprintf(line, sizeof line, "%-12s %08" PRIX32 "-%08" PRIX32 " %08" PRIx32 "\n", r.label, r.start,
                  r.start + r.length - 1, m470sim::FlashByteSum(bytes));
    expected += line;
  }
  EXPECT_EQ(run.output, expected);
  EXPECT_THAT(m_Tool.Run({"--commands"}).output, ::testing::HasSubstr("checksum "));
}

}  // namespace
