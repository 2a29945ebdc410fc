// BriskoTool's command line for the device check: the firmware's modules and the serial number,
// on the simulator program behind the still-image transport.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

using ::testing::HasSubstr;

// Runs the tool's command line against a simulator process and compares exit code and printed
// text. The fixture registers one access code for each of the levels 1, 3 and 5, and each case
// hands one code to its run. A single simulator serves all the runs, so a refused run must not
// disturb the next one.
class ServiceProgram : public ::testing::Test {
 protected:
  ServiceProgram() { m_Tool.SetAccessCodes({{1, "OCTOPUSES"}, {3, "WALRUSES"}, {5, "NARWHALS"}}); }

  m470test::TestSysroot m_Root;
  // Initialised from m_Root, so it has to stay declared after it.
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(ServiceProgram, ModulesAndSerialShowWhatTheDeviceCheckShows) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--modules=MAIN:2.00,SUB:0.9"}));
  struct Case {
    std::vector<std::string> args;
    const char* code;
    int exitCode;
    std::string output;
  };
  // The codes are registered in capitals and given in lower case, so the comparison has to ignore
  // case. A registered code that does not open the command ends with 5 and prints nothing.
  const Case cases[] = {
      {{"-c", "modules"}, "octopuses\n", 0, "MAIN             2.00\nSUB              0.9\n"},
      {{"-c", "serial"}, "narwhals\n", 0, "Serial Number: M470SIM000000001\n"},
      {{"-c", "modules"}, "walruses\n", 5, ""},
      {{"-c", "serial"}, "walruses\n", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " " + c.code);
    const svctest::ToolRun run = m_Tool.Run(c.args, c.code);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_EQ(run.output, c.output);
  }
  const svctest::ToolRun list = m_Tool.Run({"--commands"});
  EXPECT_THAT(list.output, HasSubstr("modules "));
  EXPECT_THAT(list.output, HasSubstr("serial "));
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
