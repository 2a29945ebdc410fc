#include "platform/timer/Timer.h"

#include <algorithm>
#include <system_error>

#include "platform/time/Clock.h"

namespace platform {

TimerService::~TimerService() {
  decltype(m_timers) dropped;
  {
    std::lock_guard g(m_lock);
    m_stop = true;
    dropped.swap(m_timers);
    ++m_generation;
    m_idle.notify_all();
    GetClock().NotifyAll(m_changed);
  }
  if (m_thread.joinable()) m_thread.join();
}

TimerId TimerService::SetTimer(UINT intervalMs, TimerProc callback, void* context) {
  if (!callback) return 0;
  const uint64_t interval = std::clamp(intervalMs, kMinimumIntervalMs, kMaximumIntervalMs);
  Clock& clock = GetClock();
  std::lock_guard g(m_lock);
  if (m_stop) return 0;
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return 0;
    }
    m_threadId = m_thread.get_id();
  }
  while (m_nextId == 0 || m_timers.contains(m_nextId)) ++m_nextId;
  const TimerId id = m_nextId++;
  m_timers.emplace(id, Entry{interval, clock.NowMs() + interval,
                             std::make_shared<const TimerProc>(std::move(callback)), context});
  ++m_generation;
  m_idle.notify_all();
  clock.NotifyAll(m_changed);
  return id;
}

bool TimerService::KillTimer(TimerId id) {
  Clock& clock = GetClock();
  decltype(m_timers)::node_type killed;  // its callback goes after the lock is released
  std::unique_lock lk(m_lock);
  killed = m_timers.extract(id);
  if (killed.empty()) return false;
  ++m_generation;
  clock.NotifyAll(m_changed);
  if (std::this_thread::get_id() == m_threadId) return true;
  if (m_running == id) {
    ++m_killWaiters;
    clock.WaitFor(lk, m_changed, kInfinite, [&] { return m_running != id; });
    --m_killWaiters;
  }
  // With the last timer gone the thread leaves the clock, so that nothing of it touches a clock that
  // its user may now replace or destroy.
  if (m_timers.empty()) m_idle.wait(lk, [this] { return !m_inClockWait; });
  return true;
}

void* TimerService::Context(TimerId id) const {
  std::lock_guard g(m_lock);
  const auto it = m_timers.find(id);
  return it == m_timers.end() ? nullptr : it->second.context;
}

void TimerService::Loop() {
  std::unique_lock lk(m_lock);
  while (!m_stop) {
    if (m_timers.empty()) {
      m_idle.wait(lk, [this] { return m_stop || !m_timers.empty(); });
      continue;
    }
    Clock& clock = GetClock();
    const uint64_t now = clock.NowMs();
    // Earliest due first; std::map keeps ids ascending, so the earlier set wins a tie.
    auto next = m_timers.begin();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
      if (it->second.dueMs < next->second.dueMs) next = it;
    }
    Entry& entry = next->second;
    if (entry.dueMs > now) {
      // The due time is checked again in the predicate: time that moves while this wait is being set
      // up must not push the wake-up past it.
      const uint64_t generation = m_generation;
      const uint64_t due = entry.dueMs;
      m_inClockWait = true;
      clock.WaitFor(lk, m_changed, static_cast<int64_t>(due - now),
                    [&] { return m_stop || m_generation != generation || clock.NowMs() >= due; });
      m_inClockWait = false;
      m_idle.notify_all();
      continue;
    }
    const TimerId id = next->first;
    std::shared_ptr<const TimerProc> callback = entry.callback;  // lives on if killed meanwhile
    entry.dueMs += entry.intervalMs;
    if (entry.dueMs <= now) entry.dueMs = now + entry.intervalMs;
    m_running = id;
    lk.unlock();
    try {
      (*callback)(id);
    } catch (...) {
      // A callback's failure is its own; the other timers go on.
    }
    callback.reset();  // a killed timer's callback goes here, outside the lock
    lk.lock();
    m_running = 0;
    if (m_killWaiters > 0) clock.NotifyAll(m_changed);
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
