#pragma once
// Helpers of the class library's tests: captured trace and debugger lines, captured message
// boxes, refused allocations, and a worker whose pauses run in virtual time.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/MemoryRetry.h"
#include "driver/OxaClassLib/PageMemory.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageBox.h"

namespace classlibtest {

// Lines written to one of the class library's sinks while the object lives.
class LineCapture {
 public:
  enum Sink { Trace, Debug };
  explicit LineCapture(Sink sink) : m_Sink(sink) {
    Lines().clear();
    if (m_Sink == Trace) {
      OxaClassLib::SetTraceWriter(&Append);
    } else {
      OxaClassLib::SetDebugOutput(&Append);
    }
  }
  ~LineCapture() {
    if (m_Sink == Trace) {
      OxaClassLib::SetTraceWriter(nullptr);
    } else {
      OxaClassLib::SetDebugOutput(nullptr);
    }
  }
  LineCapture(const LineCapture&) = delete;
  LineCapture& operator=(const LineCapture&) = delete;

  std::vector<std::string> Take() {
    std::lock_guard g(Lock());
    return Lines();
  }
  bool Contains(const std::string& part) {
    for (const std::string& line : Take()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Append(const char* line) {
    std::lock_guard g(Lock());
    Lines().emplace_back(line);
  }

  Sink m_Sink;
};

// Message boxes shown while the object lives (answered with their default).
class BoxCapture {
 public:
  BoxCapture() {
    platform::ui::SetMessageBoxScript([this](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
      std::lock_guard g(m_Lock);
      m_Calls.push_back(call);
      return std::nullopt;
    });
  }
  ~BoxCapture() { platform::ui::ResetMessageBoxScript(); }
  BoxCapture(const BoxCapture&) = delete;
  BoxCapture& operator=(const BoxCapture&) = delete;

  std::vector<platform::ui::MessageBoxCall> Calls() {
    std::lock_guard g(m_Lock);
    return m_Calls;
  }

 private:
  std::mutex m_Lock;
  std::vector<platform::ui::MessageBoxCall> m_Calls;
};

// Refuses the memory requests the predicate picks while the object lives.
class RefuseMemory {
 public:
  explicit RefuseMemory(OxaClassLib::AllocationFailureHook hook) { OxaClassLib::SetAllocationFailureHook(std::move(hook)); }
  ~RefuseMemory() { OxaClassLib::SetAllocationFailureHook(nullptr); }
  RefuseMemory(const RefuseMemory&) = delete;
  RefuseMemory& operator=(const RefuseMemory&) = delete;
};

// Runs work() on a thread under a virtual clock and lets each of its pauses pass, checking that
// every pause lasts exactly the retry pause.
struct PausedRun {
  int pauses = 0;
  bool exactPauses = true;
  std::optional<int32_t> code;  // the code work() threw, if any
};

inline PausedRun RunWithVirtualPauses(const std::function<void()>& work) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  PausedRun run;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      work();
    } catch (int32_t code) {
      run.code = code;
    }
    done = true;
  });
  while (!done) {
    if (!clock.AwaitWaiters(1, 20)) continue;
    // One millisecond short of the pause the worker must still wait; then it goes on.
    clock.Advance(OxaClassLib::kMemoryRetryPauseMs - 1);
    if (!clock.AwaitWaiters(1)) run.exactPauses = false;
    clock.Advance(1);
    ++run.pauses;
  }
  worker.join();
  return run;
}

}  // namespace classlibtest
