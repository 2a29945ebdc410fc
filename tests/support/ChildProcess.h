#pragma once
// Runs a piece of a test in a forked child process. The child is killed when it has not finished
// after `guardSeconds`, so a call that would block for ever fails its test instead of stopping the
// whole run. The guard is a safety net far above any honest run time, not a measurement.

#include <sys/types.h>

#include <functional>

namespace m470test {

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

}  // namespace m470test
