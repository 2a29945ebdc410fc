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

}  // namespace m470test
