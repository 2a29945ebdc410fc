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
  m_Pid = fork();
  if (m_Pid == 0) {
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
  m_Hold = hold[1];
  if (m_Pid < 0 || read(report[0], &m_Report, 1) != 1) m_Report = -1;
  close(report[0]);
}

HoldingChild::~HoldingChild() { Finish(); }

void HoldingChild::Finish() {
  if (m_Hold >= 0) close(m_Hold);
  m_Hold = -1;
  if (m_Pid > 0) waitpid(m_Pid, nullptr, 0);
  m_Pid = -1;
}

void HoldingChild::Kill() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
  }
  m_Pid = -1;
  if (m_Hold >= 0) close(m_Hold);
  m_Hold = -1;
}

}  // namespace m470test
