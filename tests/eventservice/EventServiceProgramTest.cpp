// The whole chain as programs: the simulator serves the device, m470-eventsvc loads the plug-in and
// polls it, a press of the start button starts m470-jobapp, which asks the job over the pipes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// A program the button may start: a script that leaves a mark when it runs.
std::filesystem::path MarkingScript(const std::filesystem::path& folder, std::filesystem::perms folderMode,
                                    std::filesystem::perms mode, const std::filesystem::path& mark) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const fs::path script = folder / "job.sh";
  std::ofstream(script) << "#!/bin/sh\necho ran > '" << mark.string() << "'\n";
  fs::permissions(script, mode);
  fs::permissions(folder, folderMode);
  return script;
}

bool WaitForFile(const std::filesystem::path& path) {
  const auto end = std::chrono::steady_clock::now() + RunningProgram::kGuard;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The registered program runs as the service's user: it is started only when it and its folder
// belong to that user or root and nobody else may write them; otherwise the service says why.
TEST(EventServiceProgram, TheButtonStartsOnlyAProgramItsOwnerAloneControls) {
  namespace fs = std::filesystem;
  using fs::perms;
  m470test::TestSysroot sysroot;
  sysroot.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  // Every press is reported, so each case takes one.
  platform::HKEY settings = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo Electronics Inc.\\M470CSVC", 0,
                                      nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &settings, nullptr),
            platform::ERROR_SUCCESS);
  ASSERT_EQ(platform::registry::SetDword(settings, "ignore_count", 0), platform::ERROR_SUCCESS);
  platform::RegCloseKey(settings);

  const perms closed = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                       perms::others_exec;
  struct Case {
    const char* name;
    perms folderMode;
    perms mode;
    bool otherOwner;  // the script belongs to another user (only a test run by root can make one)
    bool viaOpenLink;  // registered as a link in a folder everybody may write
    const char* why;  // empty: started
  };
  const Case cases[] = {
      {"loose", closed, perms::all, false, false, "its group or others may write it (mode 0777)"},
      {"group", closed, closed | perms::group_write, false, false, "its group or others may write it (mode 0775)"},
      {"open folder", perms::all, closed, false, false, "its group or others may write it (mode 0777)"},
      {"other owner", closed, closed, true, false, "it belongs to another user"},
      {"open link", closed, closed, false, true, "its group or others may write it (mode 0777)"},
      {"sound", closed, closed, false, false, ""},
  };
  RunningProgram service;
  ASSERT_TRUE(service.Start(sysroot.Root() / "bin" / "m470-eventsvc", {}));
  ASSERT_TRUE(service.WaitForLine(std::string("arrival ") + m470sim::kInternalName)) << Joined(service.Lines());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && geteuid() != 0) continue;
    const fs::path folder = sysroot.Root() / ("job" + std::to_string(index));
    const fs::path mark = sysroot.Root() / ("ran" + std::to_string(index));
    ++index;
    const fs::path script = MarkingScript(folder, c.folderMode, c.mode, mark);
    if (c.otherOwner) ASSERT_EQ(chown(script.c_str(), 65534, 65534), 0);
    fs::path registered = script;
    if (c.viaOpenLink) {
      const fs::path open = folder.string() + "-links";
      fs::create_directories(open);
      fs::permissions(open, perms::all);
      registered = open / "job";
      fs::create_symlink(script, registered);
    }
    ASSERT_TRUE(RegisterJobApplication(registered));
    ASSERT_EQ(simtest::RunSimulator({"--press-button"}).exitCode, 0);
    ASSERT_TRUE(service.WaitForLine("event SCAN_TO_PC")) << Joined(service.Lines());
    if (*c.why == '\0') {
      EXPECT_TRUE(service.WaitForLine("launch " + registered.string())) << Joined(service.Lines());
      EXPECT_TRUE(WaitForFile(mark)) << "the program ran";
      continue;
    }
    // The folder refused, by its own path.
    std::string refusedFolder;
    if (c.viaOpenLink) refusedFolder = "its folder " + fs::canonical(registered.parent_path()).string() + ": ";
    if (c.folderMode == perms::all) refusedFolder = "its folder " + fs::canonical(folder).string() + ": ";
    EXPECT_TRUE(service.WaitForLine("launch refused " + registered.string() + ": " + refusedFolder + c.why))
        << Joined(service.Lines());
    EXPECT_FALSE(fs::exists(mark)) << "the program never ran";
  }
  EXPECT_EQ(service.Terminate(), 0);
}

}  // namespace
