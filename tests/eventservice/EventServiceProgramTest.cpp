// The whole chain as programs: the simulator serves the device, m470-eventsvc loads the plug-in and
// polls it, a press of the start button starts m470-jobapp, which asks the job over the pipes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "eventservice/SharedCounters.h"
#include "platform/registry/Registry.h"
#include "tests/eventservice/PluginHost.h"

extern char** environ;

namespace {

using namespace svctest;

// A program of the sysroot, its standard output read line by line.
class RunningProgram {
 public:
  // Far above any honest wait: a guard against a hang, not a measure.
  static constexpr std::chrono::seconds kGuard{60};

  bool Start(const std::filesystem::path& program, std::vector<std::string> args) {
    int out[2];
    int ready[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    args.insert(args.begin(), "--ready-fd=3");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool started = posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(ready[1]);
    m_Out = out[0];
    if (!started) {
      close(ready[0]);
      m_Pid = -1;
      return false;
    }
    return simtest::ReadToEnd(ready[0]) == "ready\n";
  }

  // Waits for a whole line equal to `line` (lines before it are kept); false when the program's
  // output ended first.
  bool WaitForLine(const std::string& line) {
    const auto end = std::chrono::steady_clock::now() + kGuard;
    for (;;) {
      for (; m_Seen < m_Lines.size(); ++m_Seen) {
        if (m_Lines[m_Seen] == line) {
          ++m_Seen;
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{m_Out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(m_Out, buffer, sizeof(buffer));
      if (n <= 0) return false;
      m_Partial.append(buffer, static_cast<size_t>(n));
      for (size_t at; (at = m_Partial.find('\n')) != std::string::npos;) {
        m_Lines.push_back(m_Partial.substr(0, at));
        m_Partial.erase(0, at + 1);
      }
    }
  }
  const std::vector<std::string>& Lines() const { return m_Lines; }

  int Terminate() {
    if (m_Pid <= 0) return -1;
    kill(m_Pid, SIGTERM);
    int status = 0;
    waitpid(m_Pid, &status, 0);
    m_Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~RunningProgram() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
    if (m_Out >= 0) close(m_Out);
  }

 private:
  pid_t m_Pid = -1;
  int m_Out = -1;
  std::vector<std::string> m_Lines;
  size_t m_Seen = 0;
  std::string m_Partial;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(EventServiceProgram, AButtonPressStartsTheJobApplicationWhichGetsTheJob) {
  m470test::TestSysroot sysroot;
  sysroot.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  const std::filesystem::path jobapp = sysroot.Root() / "bin" / "m470-jobapp";
  {
    const std::string key = std::string(kStiDeviceKey) + "\\" + kStiScanButtonKey;
    platform::HKEY launch = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                        platform::KEY_ALL_ACCESS, nullptr, &launch, nullptr),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::registry::SetString(launch, kStiLaunchValue, jobapp.string()), platform::ERROR_SUCCESS);
    platform::RegCloseKey(launch);
  }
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
