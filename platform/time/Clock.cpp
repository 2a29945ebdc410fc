#include "platform/time/Clock.h"

#include <atomic>
#include <thread>

namespace platform {

namespace {
RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};
}  // namespace

Clock& GetClock() { return *g_clock.load(std::memory_order_acquire); }

ScopedClock::ScopedClock(Clock& clock) : m_Previous(g_clock.exchange(&clock)) {}
ScopedClock::~ScopedClock() { g_clock.store(m_Previous); }

void Clock::SleepMs(int64_t ms) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lk(m);
  WaitFor(lk, cv, ms < 0 ? 0 : ms, [] { return false; });
}

uint64_t RealClock::NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t RealClock::HighResCounter() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::LocalTime(std::tm* out, int* milliseconds) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  localtime_r(&t, out);
  if (milliseconds) *milliseconds = static_cast<int>(duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
}

void RealClock::WaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadlineMs) {
  if (deadlineMs == UINT64_MAX) {
    cv.wait(lk);
    return;
  }
  const uint64_t now = NowMs();
  if (deadlineMs <= now) return;
  cv.wait_for(lk, std::chrono::milliseconds(deadlineMs - now));
}

VirtualClock::VirtualClock(uint64_t startMs, std::time_t wallStart)
    : m_NowMs(startMs), m_StartMs(startMs), m_WallStart(wallStart) {}

uint64_t VirtualClock::NowMs() {
  std::lock_guard g(m_Lock);
  return m_NowMs;
}

uint64_t VirtualClock::HighResCounter() { return NowMs() * 1000; }

void VirtualClock::LocalTime(std::tm* out, int* milliseconds) {
  const uint64_t elapsed = NowMs() - m_StartMs;
  const std::time_t t = m_WallStart + static_cast<std::time_t>(elapsed / 1000);
  localtime_r(&t, out);
  if (milliseconds) *milliseconds = static_cast<int>(elapsed % 1000);
}

void VirtualClock::NotifyOne(std::condition_variable& cv) { NotifyAll(cv); }

void VirtualClock::NotifyAll(std::condition_variable&) {
  std::lock_guard g(m_Lock);
  ++m_Generation;
  m_Parked = 0;  // everyone parked is woken; a waiter that re-parks counts itself again
  m_Wake.notify_all();
}

void VirtualClock::Advance(uint64_t ms) {
  std::lock_guard g(m_Lock);
  m_NowMs += ms;
  ++m_Generation;
  m_Parked = 0;
  m_Wake.notify_all();
}

int VirtualClock::Waiters() {
  std::lock_guard g(m_Lock);
  return m_Parked;
}

bool VirtualClock::AwaitWaiters(int n, int realTimeoutMs) {
  std::unique_lock g(m_Lock);
  return m_Waiters.wait_for(g, std::chrono::milliseconds(realTimeoutMs), [&] { return m_Parked >= n; });
}

void VirtualClock::WaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable&, uint64_t deadlineMs) {
  // Take our lock before releasing the caller's: a notifier changes its state under the caller's
  // lock and then bumps the generation under ours, so no wake-up falls between check and park.
  std::unique_lock g(m_Lock);
  if (deadlineMs != UINT64_MAX && m_NowMs >= deadlineMs) return;
  const uint64_t generation = m_Generation;
  lk.unlock();
  ++m_Parked;
  m_Waiters.notify_all();
  m_Wake.wait(g, [&] { return m_Generation != generation; });
  g.unlock();
  lk.lock();
}

}  // namespace platform
