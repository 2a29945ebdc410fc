#pragma once
// A program of the sysroot that says "ready" on a descriptor of its own once it serves, its
// standard output read line by line.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host/eventsvc/EventServiceAbi.h"
#include "platform/registry/Registry.h"
#include "tests/simulator/SimulatorProgram.h"

extern char** environ;

namespace svctest {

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

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Names the program the event service starts at a button press, as its installer would.
inline bool RegisterJobApplication(const std::filesystem::path& program) {
  const std::string key = std::string(kStiDeviceKey) + "\\" + kStiScanButtonKey;
  platform::HKEY launch = nullptr;
  if (platform::RegCreateKeyExA(platform::HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, platform::KEY_ALL_ACCESS,
                                nullptr, &launch, nullptr) != platform::ERROR_SUCCESS) {
    return false;
  }
  const bool set = platform::registry::SetString(launch, kStiLaunchValue, program.string()) == platform::ERROR_SUCCESS;
  platform::RegCloseKey(launch);
  return set;
}

}  // namespace svctest
