// `BriskoTool -c check` as an inspector runs it: the program installed with its settings file,
// the simulated M-470 behind the still-image transport, the motor question answered on the
// terminal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

using ::testing::HasSubstr;

class CheckCommand : public ::testing::Test {
 protected:
  CheckCommand() {
    m_Tool.SetAccessCodes({{1, "OCTOPUSES"}, {3, "WALRUSES"}, {5, "NARWHALS"}});
    svctest::WriteFile(m_Tool.Folder() / "BriskoTool.INI",
                       "[Motor Check]\nWaitTime=0\n[CMOS Check]\nWaitTime=0\n[Firmware Version Check]\nWaitTime=0\n"
                       "MAIN=0100\nFPGA=0102\n"
                       // Released inputs count at their second reading: the first phase never
                       // races its time limit on a loaded machine.
                       "[Sensor Check]\nWaitTime=0\nMonitoringTime=0\nChataCount=0\n");
  }

  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(CheckCommand, PrintsEachResultAndTheVerdictAndFailsOnNG) {
  struct Case {
    const char* modules;
    const char* answer;
    int exitCode;
    std::vector<std::string> shown;
  } cases[] = {
      {"--modules=MAIN:0100,FPGA:0102", "y\n", 0,
       {"Feed motor moving? [y/N] ", "Feed motor check.\n", "Firmware Version Check\nMAIN = 0100 ............. OK!\n",
        "CMOS Check\nChecking the sensor.\nCMOS Check\nCompleted.\n",
        "QK7-???? OK!\nMotor Check.result=OK\nCMOS Check.result=OK\nFirmware Version Check.result=OK\nVerdict: OK\n"}},
      {"--modules=MAIN:0100,FPGA:0103,BOOT:1.00", "n\n", 7,
       {"FPGA = 0103 ########NG########\nBOOT = 1.00 ########NG########\n",
        "QK7-???? NG!\nMotor Check.result=NG\nCMOS Check.result=OK\nFirmware Version Check.result=NG\nVerdict: NG\n"}},
      // No modules to compare: the firmware passes.
      {"--modules=", "y\n", 0, {"Firmware Version Check\n", "Firmware Version Check.result=OK\nVerdict: OK\n"}},
      // A module without a settings entry is compared with "????".
      {"--modules=MAIN:0100,BOOT:????", "y\n", 0,
       {"BOOT = ???? ............. OK!\n", "Firmware Version Check.result=OK\nVerdict: OK\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modules);
    simtest::SimulatorProgram simulator;
    // A healthy scanner's sensors: each colour of each side answers its own LED.
    ASSERT_TRUE(simulator.Start({c.modules, "--sensor=physical"}));
    const svctest::ToolRun run = m_Tool.Run({"-c", "check"}, std::string("walruses\n") + c.answer);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    for (const std::string& text : c.shown) EXPECT_THAT(run.output, HasSubstr(text));
    EXPECT_EQ(simulator.Stop(), 0);
  }
}

// Dead columns of one channel fail the CMOS check: the result names the channel and the LED lit,
// as the page's results box does.
TEST_F(CheckCommand, AFailedCmosCheckNamesTheChannelThatFailed) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--modules=MAIN:0100,FPGA:0102", "--sensor=physical", "--cmos-fault=back-green:0:2000"}));
  const svctest::ToolRun run = m_Tool.Run({"-c", "check"}, "walruses\ny\n");
  EXPECT_EQ(run.exitCode, 7) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("CMOS Check.Back Green LED Response test - Back Green data.result=NG\n"));
  EXPECT_THAT(run.output, HasSubstr("CMOS Check.result=NG\n"));
  EXPECT_THAT(run.output, ::testing::Not(HasSubstr("Front Red data.result=NG")));
  EXPECT_EQ(simulator.Stop(), 0);
}

// With --sensors the keys and sensors come first: nobody operating them at the scanner fails
// their second phase after its time, naming every input, and the other checks still run.
TEST_F(CheckCommand, TheSensorsComeFirstWithTheirTimeAndAreNamedWhenNotOperated) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--modules=MAIN:0100,FPGA:0102", "--sensor=physical"}));
  const svctest::ToolRun run = m_Tool.Run({"-c", "check", "--sensors", "3"}, "walruses\ny\n");
  EXPECT_EQ(run.exitCode, 7) << run.errors;
  for (const char* text : {"Sensor Check I\nDo not touch keys. Remove paper. Close cover.\n",
                           "Sensor Check I\nCompleted.\n",
                           "Sensor Check II\nTime out: key, cover, door, registration sensor, feed sensor, on/off switch\n",
                           "Sensor Check.result=NG\nMotor Check.result=OK\nCMOS Check.result=OK\n"
                           "Firmware Version Check.result=OK\nVerdict: NG\n"}) {
    EXPECT_THAT(run.output, HasSubstr(text));
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-c", "check", "--sensors"}, {"-c", "check", "--sensors", "0"}, {"-c", "check", "--sensors", "-5"},
           {"-c", "check", "--sensors", "3601"}, {"-c", "check", "--sensors", "1x"}, {"-c", "check", "extra"}}) {
    EXPECT_EQ(m_Tool.Run(args, "walruses\n").exitCode, 2) << args.back();
  }
  EXPECT_EQ(simulator.Stop(), 0);
}

TEST_F(CheckCommand, OnlyTheCheckerRunsIt) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  for (const char* code : {"octopuses\n", "narwhals\n"}) {
    const svctest::ToolRun run = m_Tool.Run({"-c", "check"}, code);
    EXPECT_EQ(run.exitCode, 5) << code;
  }
}

}  // namespace
