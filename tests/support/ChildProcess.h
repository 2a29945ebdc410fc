#pragma once
// Runs a piece of a test in a forked child process. The child is killed when it has not finished
// after `guardSeconds`, so a call that would block for ever fails its test instead of stopping the
// whole run. The guard is a safety net far above any honest run time, not a measurement.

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

}  // namespace m470test
