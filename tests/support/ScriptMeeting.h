#pragma once
// A point where a test and a headless script running on another thread's window meet: the script
// waits for the test to open it, the test waits for the script to be done. Real-time waits with a
// generous limit, so a broken case fails instead of hanging. Held by shared ownership, so a step
// still queued never outlives what it waits on.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui/Window.h"

namespace m470test {

struct ScriptMeeting {
  // Far above any honest wait, also on a machine whose every core is busy.
  static constexpr auto kGuard = std::chrono::minutes(2);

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
    return changed.wait_for(guard, kGuard, [this] { return open; });
  }
  // WaitOpen on a window's thread whose windows other threads write to (the driver writes into the
  // scan panel and waits for it): their messages are answered while the script waits.
  bool WaitOpenAnsweringSends() {
    const auto until = std::chrono::steady_clock::now() + kGuard;
    std::unique_lock guard(lock);
    while (!open) {
      if (std::chrono::steady_clock::now() > until) return false;
      guard.unlock();
      platform::ui::MSG message{};
      platform::ui::PeekMessageA(&message, nullptr, 0, 0, platform::ui::PM_NOREMOVE);
      guard.lock();
      changed.wait_for(guard, std::chrono::milliseconds(1), [this] { return open; });
    }
    return true;
  }
  bool WaitDone() {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, kGuard, [this] { return done; });
  }
};

}  // namespace m470test
