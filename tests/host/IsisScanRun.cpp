/*
 * Starts the staged isis-scan as a child process, gathers its output and errors through one pipe,
 * and returns the text with the exit code. The constructor starts the child; Finish reads to the
 * end of the output and then collects the child. After that m_Pid and m_Output are -1, so the
 * destructor has nothing left to kill or close. Stop kills first and then takes the same path.
 */
#include "tests/host/IsisScanRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace isistest {

IsisScanProcess::IsisScanProcess(std::vector<std::string> args) {
  const std::string program = (m470test::TestSysroot::StageDir() / "bin" / "isis-scan").string();
  args.insert(args.begin(), program);
  int fds[2];
  // On failure m_Pid stays -1, Started is false, and Finish returns exit code -1.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Tied to this thread: a test that dies never leaves a scan waiting for a person.
  m_Pid = m470test::SpawnTied(program, args, {{.child = 0, .parent = 0}, {.child = 1, .parent = fds[1]},
                                              {.child = 2, .parent = fds[1]}});
  // While this process kept the write end open, reading would not reach the end of the output.
  close(fds[1]);
  m_Output = fds[0];
}

IsisScanProcess::~IsisScanProcess() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
  }
  if (m_Output >= 0) close(m_Output);
}

ProgramRun IsisScanProcess::Finish(int guardSeconds) {
  ProgramRun run;
  // The output is drained before waitpid, because a child facing a full pipe blocks and would not
  // exit.
  if (m_Output >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    for (;;) {
      int wait = -1;
      if (guardSeconds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // Held at 0 once the deadline has passed, as poll takes a negative time as no limit.
        wait = static_cast<int>(std::max<int64_t>(left.count(), 0));
      }
      struct pollfd fd = {.fd = m_Output, .events = POLLIN, .revents = 0};
      const int ready = poll(&fd, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0 && m_Pid > 0) {
        // Still running far beyond an honest run: it waits for something that never comes.
        m_Out += "\n[killed: still running after " + std::to_string(guardSeconds) + " s]\n";
        kill(m_Pid, SIGKILL);
        // Switches the guard off, so the loop reads what the killed child left in the pipe and
        // then ends.
        guardSeconds = 0;
        continue;
      }
      char buffer[4096];
      const ssize_t n = ready > 0 ? read(m_Output, buffer, sizeof buffer) : 0;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      m_Out.append(buffer, static_cast<size_t>(n));
    }
    close(m_Output);
    m_Output = -1;
  }
  run.out = m_Out;
  if (m_Pid <= 0) return run;
  int status = 0;
  while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_Pid = -1;
  // A child ended by a signal has no exit code and gives -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProgramRun IsisScanProcess::Stop() {
  if (m_Pid > 0) kill(m_Pid, SIGKILL);
  return Finish();
}

ProgramRun RunIsisScan(std::vector<std::string> args) { return IsisScanProcess(std::move(args)).Finish(); }

}  // namespace isistest
