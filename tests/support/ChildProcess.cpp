#include "tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace m470test {

ChildOutcome RunInChild(const std::function<int()>& body, unsigned guardSeconds) {
  std::fflush(nullptr);  // the child must not write the parent's buffered output again
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    std::signal(SIGALRM, SIG_DFL);
    alarm(guardSeconds);
    int code = 1;
    try {
      code = body();
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return {};
  ChildOutcome outcome;
  outcome.exited = WIFEXITED(status);
  outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.hung = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  return outcome;
}

HoldingChild::HoldingChild(const std::function<char()>& take) {
  int report[2];
  int hold[2];
  if (pipe(report) != 0) return;
  if (pipe(hold) != 0) {
    close(report[0]);
    close(report[1]);
    return;
  }
  std::fflush(nullptr);
  m_pid = fork();
  if (m_pid == 0) {
    close(report[0]);
    close(hold[1]);
    char answer = -1;
    try {
      answer = take();
    } catch (...) {
    }
    if (write(report[1], &answer, 1) != 1) _exit(2);
    char c;
    while (read(hold[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(report[1]);
  close(hold[0]);
  m_hold = hold[1];
  if (m_pid < 0 || read(report[0], &m_report, 1) != 1) m_report = -1;
  close(report[0]);
}

HoldingChild::~HoldingChild() { Finish(); }

void HoldingChild::Finish() {
  if (m_hold >= 0) close(m_hold);
  m_hold = -1;
  if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

void HoldingChild::Kill() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  m_pid = -1;
  if (m_hold >= 0) close(m_hold);
  m_hold = -1;
}

}  // namespace m470test
