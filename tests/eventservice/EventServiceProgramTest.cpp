// The whole chain as programs: the simulator serves the device, m470-eventsvc loads the plug-in and
// polls it, a press of the start button starts m470-jobapp, which asks the job over the pipes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventservice/SharedCounters.h"
#include "platform/registry/Registry.h"
#include "tests/eventservice/PluginHost.h"
#include "tests/eventservice/RunningProgram.h"

namespace {

using namespace svctest;

TEST(EventServiceProgram, AButtonPressStartsTheJobApplicationWhichGetsTheJob) {
  m470test::TestSysroot sysroot;
  sysroot.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  const std::filesystem::path jobapp = sysroot.Root() / "bin" / "m470-jobapp";
  ASSERT_TRUE(RegisterJobApplication(jobapp));
  RunningProgram service;
  ASSERT_TRUE(service.Start(sysroot.Root() / "bin" / "m470-eventsvc", {}));
  const std::string arrival = std::string("arrival ") + m470sim::kInternalName;
  ASSERT_TRUE(service.WaitForLine(arrival)) << Joined(service.Lines());
  {
    // A second service beside it would poll the device but never serve the pipes: it refuses.
    RunningProgram second;
    EXPECT_FALSE(second.Start(sysroot.Root() / "bin" / "m470-eventsvc", {}));
    EXPECT_EQ(second.Terminate(), 1);
  }

  ASSERT_EQ(simtest::RunSimulator({"--job-digit=3", "--press-button"}).exitCode, 0);
  EXPECT_TRUE(service.WaitForLine("event SCAN_TO_PC")) << Joined(service.Lines());
  EXPECT_TRUE(service.WaitForLine("launch " + jobapp.string())) << Joined(service.Lines());
  EXPECT_TRUE(service.WaitForLine("job 3")) << Joined(service.Lines());
  EXPECT_TRUE(service.WaitForLine("function 0")) << Joined(service.Lines());

  // Pulled out and plugged in again: an arrival that fills the block anew.
  ASSERT_EQ(simtest::RunSimulator({"--unplug"}).exitCode, 0);
  EXPECT_TRUE(service.WaitForLine(std::string("removal ") + m470sim::kInternalName)) << Joined(service.Lines());
  ASSERT_EQ(simtest::RunSimulator({"--service-data=PaperSupply=4242,RollerBaseCount=42", "--plug"}).exitCode, 0);
  EXPECT_TRUE(service.WaitForLine(arrival)) << Joined(service.Lines());
  svc::SharedCounters block;
  ASSERT_EQ(block.Open(), 0);
  EXPECT_EQ(block.Get(svc::CounterField::RollerCount), 4200);
  EXPECT_EQ(block.Get(svc::CounterField::DevicePresent), 1);

  EXPECT_EQ(service.Terminate(), 0);
  EXPECT_EQ(block.Get(svc::CounterField::DevicePresent), 0) << "the plug-in was unloaded";
}

}  // namespace
