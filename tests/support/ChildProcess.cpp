/*
 * Starts child processes for tests and collects them: programs with a chosen set of descriptors,
 * forked functions under an alarm, and children that hold something until they are let go.
 * RunProgram builds on SpawnTied, then reads the output and waits for the end itself; the others
 * fork directly. The end of a pipe serves as a signal between the processes, so each side has to
 * close the ends it does not use.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

extern char** environ;

namespace m470test {

namespace {

// Closes the descriptors from `first` to `last` (inclusive).
void CloseRange(int first, int last) {
  // Empty when the two ranges around reportFd leave nothing between: with highest 2 and reportFd
  // 3, the first call is 3 to 2.
  if (first > last) return;
  if (syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0) return;
  // Used when the kernel refuses close_range; the bound keeps a `last` of INT_MAX from looping
  // over every possible number.
  for (int fd = first; fd <= last && fd < 65536; ++fd) close(fd);
}

// A fixed bound lets the child keep its copies in a plain array, without allocating after the
// fork.
constexpr size_t kMaxChildFds = 16;

}  // namespace

pid_t SpawnTied(const std::string& program, const std::vector<std::string>& args, const std::vector<ChildFd>& fds,
                char** environment) {
  if (args.empty() || fds.size() > kMaxChildFds) return -1;
  // Everything the child needs is made before the fork: between fork and exec it only calls the
  // kernel.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  char** const envp = environment ? environment : environ;
  // Starts at 2 so that the standard descriptors fall in the range checked one by one below, and
  // are closed unless `fds` names them.
  int highest = 2;
  for (const ChildFd& fd : fds) highest = fd.child > highest ? fd.child : highest;
  // The child reports a failed exec here; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t parent = getpid();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Tied first; a parent that ended before that leaves the child to end itself.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
      const int error = errno ? errno : ECHILD;
      if (write(report[1], &error, sizeof error) < 0) _exit(127);
      _exit(127);
    }
    // A signal mask survives exec, so signals blocked in the calling thread would stay blocked in
    // the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Every source moves above every target first, so that no copy overwrites a source still to come.
    const int reportFd = fcntl(report[1], F_DUPFD_CLOEXEC, highest + 1);
    int moved[kMaxChildFds];
    for (size_t i = 0; i < fds.size(); ++i) {
      // With {1, 2} and {2, 1}, a direct dup2(2, 1) would destroy descriptor 1 before it was
      // copied to 2.
      moved[i] = fcntl(fds[i].parent, F_DUPFD, highest + 1);
      if (reportFd < 0 || moved[i] < 0) _exit(127);
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      // dup2 leaves close-on-exec off on the target, so it stays open in the program.
      if (dup2(moved[i], fds[i].child) < 0) _exit(127);
    }
    // Nothing else is inherited: a pipe of the test runner's kept open by a helper keeps it waiting.
    CloseRange(highest + 1, reportFd - 1);
    CloseRange(reportFd + 1, ~0u >> 1);
    for (int fd = 0; fd <= highest; ++fd) {
      bool wanted = false;
      for (size_t i = 0; i < fds.size(); ++i) wanted = wanted || fds[i].child == fd;
      if (!wanted) close(fd);
    }
    execve(program.c_str(), argv.data(), envp);
    const int error = errno;
    if (write(reportFd, &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  // While the parent kept this end open, the read below would never see the end of the pipe.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // No error came, so the pid goes to the caller, who has to wait for it.
  if (got == 0) return pid;
  // Not started: the child is collected here.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

ChildOutcome RunInChild(const std::function<int()>& body, unsigned guardSeconds) {
  std::fflush(nullptr);  // the child must not write the parent's buffered output again
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    // A handler set in the parent is inherited over fork and would catch the alarm; the default
    // action ends the child.
    std::signal(SIGALRM, SIG_DFL);
    alarm(guardSeconds);
    int code = 1;
    try {
      code = body();
    } catch (...) {
      code = 2;
    }
    // _exit skips the exit handlers and static destructors the child copied from the test runner.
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
  // Death by another signal leaves both `exited` and `hung` false, with code -1.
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
    // With its own copy of the write end open, the child would never see the parent close the
    // pipe.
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
  // Blocks until `take` has answered, so what it took is already held when the constructor
  // returns.
  if (m_Pid < 0 || read(report[0], &m_Report, 1) != 1) m_Report = -1;
  close(report[0]);
}

HoldingChild::~HoldingChild() { Finish(); }

void HoldingChild::Finish() {
  // Closing comes before waiting: the child ends only once its read sees the pipe closed. The
  // members are reset so that the destructor's call after an explicit Finish or Kill does nothing.
  if (m_Hold >= 0) close(m_Hold);
  m_Hold = -1;
  if (m_Pid > 0) waitpid(m_Pid, nullptr, 0);
  m_Pid = -1;
}

void HoldingChild::Kill() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGKILL);
    // Waiting makes sure the child has ended, and the kernel has taken back what it held, before
    // Kill returns.
    waitpid(m_Pid, nullptr, 0);
  }
  m_Pid = -1;
  if (m_Hold >= 0) close(m_Hold);
  m_Hold = -1;
}

namespace {

// Takes over `fd` and closes it; a read error other than EINTR ends the text like the end of the
// file.
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
  ProgramOutcome outcome;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return outcome;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return outcome;
  }
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = SpawnTied(program, argv, {{0, null}, {1, out[1]}, {2, err[1]}});
  if (null >= 0) close(null);
  // The parent's write ends must go before reading, or ReadToEnd would wait for ever. When the
  // start failed, both reads then end at once with empty texts.
  close(out[1]);
  close(err[1]);
  outcome.output = ReadToEnd(out[0]);
  outcome.errors = ReadToEnd(err[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

}  // namespace m470test
