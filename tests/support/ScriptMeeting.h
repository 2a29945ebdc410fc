#pragma once
// A point where a test and a headless script running on another thread's window meet: the script
// waits for the test to open it, the test waits for the script to be done. Real-time waits with a
// generous limit, so a broken case fails instead of hanging. Held by shared ownership, so a step
// still queued never outlives what it waits on.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace m470test {

struct ScriptMeeting {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  bool done = false;

  void Open() {
    std::lock_guard guard(lock);
    open = true;
    changed.notify_all();
  }
  void Done() {
    std::lock_guard guard(lock);
    done = true;
    changed.notify_all();
  }
  bool WaitOpen() {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), [this] { return open; });
  }
  bool WaitDone() {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), [this] { return done; });
  }
};

}  // namespace m470test
