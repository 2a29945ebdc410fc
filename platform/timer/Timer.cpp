#include "platform/timer/Timer.h"

#include <algorithm>
#include <system_error>

#include "platform/time/Clock.h"

namespace platform {

TimerService::~TimerService() {
  decltype(m_Timers) dropped;
  {
    std::lock_guard g(m_Lock);
    m_Stop = true;
    dropped.swap(m_Timers);
    ++m_Generation;
    m_Idle.notify_all();
    GetClock().NotifyAll(m_Changed);
  }
  if (m_Thread.joinable()) m_Thread.join();
}

TimerId TimerService::SetTimer(UINT intervalMs, TimerProc callback, void* context) {
  if (!callback) return 0;
  const uint64_t interval = std::clamp(intervalMs, kMinimumIntervalMs, kMaximumIntervalMs);
  Clock& clock = GetClock();
  std::lock_guard g(m_Lock);
  if (m_Stop) return 0;
  if (!m_Thread.joinable()) {
    try {
      m_Thread = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return 0;
    }
    m_ThreadId = m_Thread.get_id();
  }
  while (m_NextId == 0 || m_Timers.contains(m_NextId)) ++m_NextId;
  const TimerId id = m_NextId++;
  m_Timers.emplace(id, Entry{interval, clock.NowMs() + interval,
                             std::make_shared<const TimerProc>(std::move(callback)), context});
  ++m_Generation;
  m_Idle.notify_all();
  clock.NotifyAll(m_Changed);
  return id;
}

bool TimerService::KillTimer(TimerId id) {
  Clock& clock = GetClock();
  decltype(m_Timers)::node_type killed;  // its callback goes after the lock is released
  std::unique_lock lk(m_Lock);
  killed = m_Timers.extract(id);
  if (killed.empty()) return false;
  ++m_Generation;
  clock.NotifyAll(m_Changed);
  if (std::this_thread::get_id() == m_ThreadId) return true;
  if (m_Running == id) {
    ++m_KillWaiters;
    clock.WaitFor(lk, m_Changed, kInfinite, [&] { return m_Running != id; });
    --m_KillWaiters;
  }
  // With the last timer gone the thread leaves the clock, so that nothing of it touches a clock that
  // its user may now replace or destroy.
  if (m_Timers.empty()) m_Idle.wait(lk, [this] { return !m_InClockWait; });
  return true;
}

void* TimerService::Context(TimerId id) const {
  std::lock_guard g(m_Lock);
  const auto it = m_Timers.find(id);
  return it == m_Timers.end() ? nullptr : it->second.context;
}

void TimerService::Loop() {
  std::unique_lock lk(m_Lock);
  while (!m_Stop) {
    if (m_Timers.empty()) {
      m_Idle.wait(lk, [this] { return m_Stop || !m_Timers.empty(); });
      continue;
    }
    Clock& clock = GetClock();
    const uint64_t now = clock.NowMs();
    // Earliest due first; std::map keeps ids ascending, so the earlier set wins a tie.
    auto next = m_Timers.begin();
    for (auto it = m_Timers.begin(); it != m_Timers.end(); ++it) {
      if (it->second.dueMs < next->second.dueMs) next = it;
    }
    Entry& entry = next->second;
    if (entry.dueMs > now) {
      // The due time is checked again in the predicate: time that moves while this wait is being set
      // up must not push the wake-up past it.
      const uint64_t generation = m_Generation;
      const uint64_t due = entry.dueMs;
      m_InClockWait = true;
      clock.WaitFor(lk, m_Changed, static_cast<int64_t>(due - now),
                    [&] { return m_Stop || m_Generation != generation || clock.NowMs() >= due; });
      m_InClockWait = false;
      m_Idle.notify_all();
      continue;
    }
    const TimerId id = next->first;
    std::shared_ptr<const TimerProc> callback = entry.callback;  // lives on if killed meanwhile
    entry.dueMs += entry.intervalMs;
    if (entry.dueMs <= now) entry.dueMs = now + entry.intervalMs;
    m_Running = id;
    lk.unlock();
    try {
      (*callback)(id);
    } catch (...) {
      // A callback's failure is its own; the other timers go on.
    }
    callback.reset();  // a killed timer's callback goes here, outside the lock
    lk.lock();
    m_Running = 0;
    if (m_KillWaiters > 0) clock.NotifyAll(m_Changed);
  }
}

TimerService& TimerService::Default() {
  static TimerService service;
  return service;
}

TimerId SetTimer(UINT intervalMs, TimerProc callback, void* context) {
  return TimerService::Default().SetTimer(intervalMs, std::move(callback), context);
}

bool KillTimer(TimerId id) { return TimerService::Default().KillTimer(id); }

void* TimerContext(TimerId id) { return TimerService::Default().Context(id); }

}  // namespace platform
