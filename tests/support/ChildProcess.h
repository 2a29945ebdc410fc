#pragma once
// Runs a piece of a test in a forked child process. The child is killed when it has not finished
// after `guardSeconds`, so a call that would block for ever fails its test instead of stopping the
// whole run. The guard is a safety net far above any honest run time, not a measurement.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace m470test {

// A descriptor a spawned program gets: its number there and this process's descriptor it copies.
struct ChildFd {
  int child;
  int parent;
};

// Starts `program` with `args` (args[0] included) and `environment` (nullptr: this process's), with
// the descriptors `fds` and no other. The program is killed (SIGKILL) when the thread that started
// it ends, so a test process that dies (its watchdog, a crash) never leaves a simulator, an X server
// or a scan behind, holding the output pipe of whoever ran the test. Its pid, or -1.
pid_t SpawnTied(const std::string& program, const std::vector<std::string>& args, const std::vector<ChildFd>& fds,
                char** environment = nullptr);

struct ChildOutcome {
  bool exited = false;  // the child returned from `body` (or called exit)
  int code = -1;        // its exit code when it exited
  bool hung = false;    // killed by the guard

  bool Succeeded() const { return exited && code == 0; }
};

// `body` returns the child's exit code (0: success). GoogleTest assertions in the child do not
// reach the parent; report through the code.
ChildOutcome RunInChild(const std::function<int()>& body, unsigned guardSeconds = 30);

// A child process that takes something (a lock, a device) with `take`, reports the one byte
// `take` answers, and holds what it took until the parent lets it go or kills it: what a process
// holds the kernel gives back when it ends.
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<char()>& take);
  ~HoldingChild();
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  // What `take` answered; -1 when the child could not report.
  char Report() const { return m_Report; }
  // Lets the child end normally and waits for it.
  void Finish();
  void Kill();

 private:
  pid_t m_Pid = -1;
  int m_Hold = -1;
  char m_Report = -1;
};

// What a program run to its end printed and how it ended.
struct ProgramOutcome {
  int exitCode = -1;  // -1 when it could not be started or did not exit
  std::string output;
  std::string errors;
};

// Runs `program` with `args` (after its own name) and nothing on its standard input, to its end.
// For programs that print little: the error output must fit its pipe while the output is read.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace m470test
