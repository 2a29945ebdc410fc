// The sensor adjustments and checks from BriskoTool's command line, against the simulator program:
// who may run them, what they print, and their errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

using ::testing::HasSubstr;

class AdjustCommand : public ::testing::Test {
 protected:
  AdjustCommand() { m_Tool.SetAccessCodes({{1, "OCTOPUS"}, {5, "NARWHAL"}}); }

  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(AdjustCommand, OnlyTheAdministratorAdjustsTheSensors) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical"}));
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"adjust", "sensor"}, {"adjust", "led"}, {"adjust", "anapro"}, {"adjust", "bit"}, {"sensor-check"}}) {
    std::vector<std::string> args{"-c"};
    args.insert(args.end(), words.begin(), words.end());
    const svctest::ToolRun run = m_Tool.Run(args, "octopus\n");
    EXPECT_EQ(run.exitCode, 5) << words[0];
    EXPECT_THAT(run.errors, HasSubstr("not allowed at the service level")) << words[0];
  }
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "sensor"}, "narwhal\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("Sensor Adjustment Start...\nLED Adjustment...\n"));
  EXPECT_THAT(run.output, HasSubstr("Bit Adjustment...\n"));
  EXPECT_THAT(run.output, HasSubstr("LED Front: red "));
  EXPECT_THAT(run.output, HasSubstr("Sensor adjustment completed.\n"));
  EXPECT_EQ(m_Tool.Run({"-c", "sensor-check"}, "narwhal\n").exitCode, 0);
}

TEST_F(AdjustCommand, AScriptedFrontEndGivesTheOffsetsWorkedOutByHand) {
  const auto script = m_Root.Root() / "levels.txt";
  std::ofstream(script) << "capture\nfront 250\nback 100\n";
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--capture-script=" + script.string()}));
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "anapro"}, "narwhal\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // The gains end at 255 (the levels are far below the target); the second offset step then
  // gives (335 - 255) x (250 - 10) x 2000 / 2743650 = 13 to the front, the back lies in its window.
  EXPECT_THAT(run.output, HasSubstr("Gain: front or FB red 255, back or FB blue/gray even 255"));
  EXPECT_THAT(run.output, HasSubstr("Offset: front or FB red 13, back or FB blue/gray even 10"));
}

TEST_F(AdjustCommand, AFailedCheckEndsWithItsMessageAfterTheStepsItReported) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical", "--lamp-ageing=1"}));
  const svctest::ToolRun check = m_Tool.Run({"-c", "sensor-check"}, "narwhal\n");
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_THAT(check.errors, HasSubstr("Back Image sensor connect check error."));
  const svctest::ToolRun adjust = m_Tool.Run({"-c", "adjust", "sensor"}, "narwhal\n");
  EXPECT_EQ(adjust.exitCode, 1);
  EXPECT_THAT(adjust.output, HasSubstr("Bit Adjustment...\n"));
  EXPECT_THAT(adjust.errors, HasSubstr("White Level Error - Front"));
}

}  // namespace
