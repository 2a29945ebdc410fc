#pragma once
// The m470-simulator program of the build, run by a test: served in the background until stopped,
// or run once with control options and its output collected. The sysroot is the test's
// (M470_SYSROOT is inherited).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace simtest {

inline std::string SimulatorPath() { return (m470test::TestSysroot::StageDir() / "bin" / "m470-simulator").string(); }

// Starts the program with `args`, its descriptors `childFds` each bound to a new pipe whose read
// end is returned in readEnds; its standard descriptors not among them are this process's. It
// ends with the thread that started it. The child's pid, or -1.
inline pid_t SpawnWithPipes(const std::vector<std::string>& args, const std::vector<int>& childFds,
                            std::vector<int>* readEnds) {
  std::vector<m470test::ChildFd> fds;
  for (int standard : {0, 1, 2}) {
    if (std::find(childFds.begin(), childFds.end(), standard) == childFds.end()) fds.push_back({standard, standard});
  }
  std::vector<int> writeEnds;
  readEnds->clear();
  for (int childFd : childFds) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) break;
    readEnds->push_back(p[0]);
    writeEnds.push_back(p[1]);
    fds.push_back({childFd, p[1]});
  }
  const std::string program = SimulatorPath();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = -1;
  if (writeEnds.size() == childFds.size()) pid = m470test::SpawnTied(program, argv, fds);
  for (int fd : writeEnds) close(fd);
  if (pid < 0) {
    for (int fd : *readEnds) close(fd);
    readEnds->clear();
  }
  return pid;
}

inline pid_t SpawnWithPipe(const std::vector<std::string>& args, int childFd, int* readEnd) {
  std::vector<int> ends;
  const pid_t pid = SpawnWithPipes(args, {childFd}, &ends);
  if (pid > 0) *readEnd = ends[0];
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

struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// A simulator serving in the background.
class SimulatorProgram {
 public:
  enum class Printed : uint8_t { Shown, Collected };

  // Starts it and returns once its socket listens (false when it ended instead).
  bool Start(std::vector<std::string> args = {}) { return Launch(std::move(args)) && Ready(); }
  // Starts it without waiting: several can then start together. What it prints is collected for
  // Finish, or goes to this process's output.
  bool Launch(std::vector<std::string> args = {}, Printed printed = Printed::Shown) {
    args.insert(args.begin(), "--ready-fd=3");
    std::vector<int> ends;
    const std::vector<int> childFds = printed == Printed::Collected ? std::vector<int>{3, 1, 2} : std::vector<int>{3};
    m_Pid = SpawnWithPipes(args, childFds, &ends);
    if (m_Pid <= 0) return false;
    m_Ready = ends[0];
    if (ends.size() == 3) {
      m_Output = ends[1];
      m_Errors = ends[2];
    }
    return true;
  }
  // Whether a launched program listens (false when it ended instead).
  bool Ready() {
    if (m_Ready < 0) return false;
    const bool ready = ReadToEnd(m_Ready) == "ready\n";
    m_Ready = -1;
    return ready;
  }
  // Asks it to stop with SIGTERM and collects its exit status.
  int Stop() {
    if (m_Pid <= 0) return -1;
    kill(m_Pid, SIGTERM);
    return Wait();
  }
  // Ends it at once with SIGKILL, as a crash would, and collects it.
  int Kill() {
    if (m_Pid <= 0) return -1;
    kill(m_Pid, SIGKILL);
    return Wait();
  }
  // Waits for it to end on its own, with what it printed when launched to collect it.
  RunResult Finish() {
    RunResult result;
    if (m_Output >= 0) result.output = ReadToEnd(std::exchange(m_Output, -1));
    if (m_Errors >= 0) result.errors = ReadToEnd(std::exchange(m_Errors, -1));
    result.exitCode = Wait();
    return result;
  }
  // Waits for it to end on its own (after --stop).
  int Wait() {
    int status = 0;
    if (m_Pid <= 0 || waitpid(m_Pid, &status, 0) != m_Pid) return -1;
    m_Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~SimulatorProgram() {
    for (int fd : {m_Ready, m_Output, m_Errors}) {
      if (fd >= 0) close(fd);
    }
    if (m_Pid > 0) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }

 private:
  pid_t m_Pid = -1;
  int m_Ready = -1;
  int m_Output = -1;
  int m_Errors = -1;
};

// Runs the program once (control options) and collects what it prints.
inline RunResult RunSimulator(const std::vector<std::string>& args) {
  RunResult result;
  std::vector<int> ends;
  const pid_t pid = SpawnWithPipes(args, {1, 2}, &ends);
  if (pid < 0) return result;
  // The program prints little: its error output fits the pipe while the output is read.
  result.output = ReadToEnd(ends[0]);
  result.errors = ReadToEnd(ends[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace simtest
