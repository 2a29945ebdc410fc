// The whole chain as programs: the simulator serves the device, m470-eventsvc loads the plug-in and
// polls it, a press of the start button starts m470-jobapp, which asks the job over the pipes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventservice/SharedCounters.h"
#include "platform/registry/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/eventservice/PluginHost.h"
#include "tests/eventservice/RunningProgram.h"

namespace {

using namespace svctest;

TEST(EventServiceProgram, AButtonPressStartsTheJobApplicationWhichGetsTheJob) {
  m470test::TestSysroot sysroot;
  sysroot.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  // The job application registers itself for the button, as a person does it.
  const std::filesystem::path jobapp = sysroot.Root() / "bin" / "m470-jobapp";
  const m470test::ProgramOutcome registered = m470test::RunProgram(jobapp.string(), {"--register"});
  ASSERT_EQ(registered.exitCode, 0) << registered.errors;
  // The program's own file (the test's sysroot links to the build's).
  const std::string program = std::filesystem::canonical(jobapp).string();
  EXPECT_EQ(registered.output, "registered " + program + "\n");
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
  EXPECT_TRUE(service.WaitForLine("launch " + program)) << Joined(service.Lines());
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

  // Unregistered, the button starts nothing.
  ASSERT_EQ(m470test::RunProgram(jobapp.string(), {"--unregister"}).exitCode, 0);
  RunningProgram again;
  ASSERT_TRUE(again.Start(sysroot.Root() / "bin" / "m470-eventsvc", {}));
  ASSERT_TRUE(again.WaitForLine(arrival)) << Joined(again.Lines());
  ASSERT_EQ(simtest::RunSimulator({"--press-button"}).exitCode, 0);
  EXPECT_TRUE(again.WaitForLine("event SCAN_TO_PC")) << Joined(again.Lines());
  EXPECT_EQ(again.Terminate(), 0);
  // What it printed to its end: no launch after the event.
  EXPECT_FALSE(again.WaitForLine("launch " + program)) << Joined(again.Lines());
}

}  // namespace
