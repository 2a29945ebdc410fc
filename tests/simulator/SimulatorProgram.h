#pragma once
// The m470-simulator program of the build, run by a test: served in the background until stopped,
// or run once with control options and its output collected. The sysroot is the test's
// (M470_SYSROOT is inherited).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TestSysroot.h"

extern char** environ;

namespace simtest {

inline std::string SimulatorPath() { return (m470test::TestSysroot::StageDir() / "bin" / "m470-simulator").string(); }

// Starts the program with `args`, its descriptor `childFd` bound to a new pipe whose read end is
// returned in *readEnd. The child's pid, or -1.
inline pid_t SpawnWithPipe(const std::vector<std::string>& args, int childFd, int* readEnd) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, p[1], childFd);
  const std::string program = SimulatorPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(p[1]);
  if (pid < 0) {
    close(p[0]);
    return -1;
  }
  *readEnd = p[0];
  return pid;
}

inline std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// A simulator serving in the background.
class SimulatorProgram {
 public:
  // Starts it and returns once its socket listens (false when it ended instead).
  bool Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "--ready-fd=3");
    int ready = -1;
    m_pid = SpawnWithPipe(args, 3, &ready);
    if (m_pid < 0) return false;
    return ReadToEnd(ready) == "ready\n";
  }
  // Asks it to stop with SIGTERM and collects its exit status.
  int Stop() {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    return Wait();
  }
  // Waits for it to end on its own (after --stop).
  int Wait() {
    int status = 0;
    if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -1;
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~SimulatorProgram() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

 private:
  pid_t m_pid = -1;
};

struct RunResult {
  int exitCode = -1;
  std::string output;
};

// Runs the program once (control options) and collects what it prints.
inline RunResult RunSimulator(const std::vector<std::string>& args) {
  RunResult result;
  int out = -1;
  const pid_t pid = SpawnWithPipe(args, 1, &out);
  if (pid < 0) return result;
  result.output = ReadToEnd(out);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace simtest
