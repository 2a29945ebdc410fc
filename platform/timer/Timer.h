#pragma once
// Window-less timers, as SetTimer and KillTimer without a window give them.
//
// Each service runs its callbacks on one timer thread of its own, one at a time, in the order they
// fall due (the earlier set first on a tie). A timer fires every interval; ticks missed while the
// thread was busy are not made up (one call, as WM_TIMER coalesces). All waits run through the clock,
// so timers run in virtual time under test. The thread starts with the first timer, waits outside the
// clock while no timer exists (it has left the clock when KillTimer of the last timer returns), and
// is joined when the service goes.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/WinTypes.h"

namespace platform {

using TimerId = uintptr_t;
// Runs on the service's timer thread with the id of the timer that fell due.
using TimerProc = std::function<void(TimerId id)>;

class TimerService {
 public:
  // Intervals are held within these limits (USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM).
  static constexpr UINT kMinimumIntervalMs = 10;
  static constexpr UINT kMaximumIntervalMs = 0x7FFFFFFF;

  TimerService() = default;
  // Drops every timer and joins the timer thread. Never from one of its callbacks.
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // A new timer, first due intervalMs from now. Its id (never 0), or 0 for an empty callback or
  // when the timer thread cannot start. A callback may set and kill timers of its own service.
  TimerId SetTimer(UINT intervalMs, TimerProc callback, void* context = nullptr);

  // False for an unknown id. Once it returns, the timer's callback is not running and will not run
  // again, except when called from that very callback, which then finishes undisturbed.
  bool KillTimer(TimerId id);

  // The context given to SetTimer, for a live timer; null otherwise.
  void* Context(TimerId id) const;

  // The process's service (one per loaded module), for the free functions below.
  static TimerService& Default();

 private:
  struct Entry {
    uint64_t intervalMs;
    uint64_t dueMs;
    std::shared_ptr<const TimerProc> callback;
    void* context;
  };

  void Loop();

  mutable std::mutex m_Lock;
  std::condition_variable m_Changed;  // clock waits: next due time, end of a callback
  std::condition_variable m_Idle;     // waits outside the clock: for a first timer, for leaving it
  std::map<TimerId, Entry> m_Timers;
  TimerId m_NextId = 1;
  TimerId m_Running = 0;      // whose callback runs now
  uint64_t m_Generation = 0;  // bumped by every change of m_Timers
  int m_KillWaiters = 0;      // KillTimer calls waiting for m_Running's callback
  bool m_InClockWait = false;
  bool m_Stop = false;
  std::thread m_Thread;
  std::thread::id m_ThreadId;
};

// On TimerService::Default().
TimerId SetTimer(UINT intervalMs, TimerProc callback, void* context = nullptr);
bool KillTimer(TimerId id);
void* TimerContext(TimerId id);

}  // namespace platform
