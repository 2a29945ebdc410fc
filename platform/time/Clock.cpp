/*
 * Sends waits, sleeps and time stamps through one replaceable process clock. A timed wait joins a
 * clock, turns its limit into a deadline on that clock, and repeats single waits until the
 * predicate holds or the deadline passes. The real clock blocks on the caller's condition
 * variable; the virtual one parks callers on its own and wakes them by raising a generation count.
 * A virtual clock being destroyed hands its waiters to the installed clock and blocks until the
 * last has left.
 */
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

namespace {
// The clock a waiter moves to when its own goes away.
Clock& ClockAfter(const Clock* gone) {
  Clock& next = GetClock();
  // The clock going away may still be the installed one; trying it again would loop, so the real
  // clock takes over.
  return &next == gone ? g_realClock : next;
}
}  // namespace

bool Clock::WaitWith(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, int64_t ms, bool (*pred)(void*), void* context) {
  const auto joinInstalled = [](Clock* gone) {
    Clock* clock = &ClockAfter(gone);
    while (!clock->Join()) clock = &ClockAfter(clock);
    return clock;
  };
  // Leaves whichever clock the waiter belongs to at the end, also when pred throws; a missed Leave
  // would block a virtual clock's destructor for ever.
  struct Membership {
    Clock* clock;
    ~Membership() { clock->Leave(); }
  } member{Join() ? this : joinInstalled(this)};
  uint64_t deadline = ms < 0 ? UINT64_MAX : member.clock->NowMs() + static_cast<uint64_t>(ms);
  while (!pred(context)) {
    if (deadline != UINT64_MAX && member.clock->NowMs() >= deadline) return pred(context);
    if (member.clock->WaitUntil(lk, cv, deadline)) continue;
    // Read the old clock before Leave, after which its destructor may finish. Only the time left
    // moves over: deadline 1500 at time 1200 puts the new deadline 300 ms after the new clock's
    // NowMs.
    const uint64_t now = member.clock->NowMs();
    const uint64_t left = deadline == UINT64_MAX ? UINT64_MAX : (deadline > now ? deadline - now : 0);
    Clock* const gone = member.clock;
    gone->Leave();
    member.clock = joinInstalled(gone);
    deadline = left == UINT64_MAX ? UINT64_MAX : member.clock->NowMs() + left;
  }
  return true;
}

void Clock::SleepMs(int64_t ms) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lk(m);
  // Nobody notifies this local cv, so only the deadline ends the sleep. A negative ms returns at
  // once instead of meaning kInfinite.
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

bool RealClock::WaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadlineMs) {
  if (deadlineMs == UINT64_MAX) {
    cv.wait(lk);
    return true;
  }
  const uint64_t now = NowMs();
  if (deadlineMs > now) cv.wait_for(lk, std::chrono::milliseconds(deadlineMs - now));
  return true;
}

VirtualClock::VirtualClock(uint64_t startMs, std::time_t wallStart)
    : m_NowMs(startMs), m_StartMs(startMs), m_WallStart(wallStart) {}

VirtualClock::~VirtualClock() {
  std::unique_lock g(m_Lock);
  m_Retired = true;
  // The new generation frees the parked waiters, which find m_Retired set and return false;
  // waiting on m_Left releases m_Lock so that they can call Leave.
  ++m_Generation;
  m_Parked = 0;
  m_Wake.notify_all();
  m_Left.wait(g, [&] { return m_Joined == 0; });
}

bool VirtualClock::Join() {
  std::lock_guard g(m_Lock);
  if (m_Retired) return false;
  ++m_Joined;
  return true;
}

void VirtualClock::Leave() {
  std::lock_guard g(m_Lock);
  if (--m_Joined == 0) m_Left.notify_all();
}

uint64_t VirtualClock::NowMs() {
  std::lock_guard g(m_Lock);
  return m_NowMs;
}

// Microseconds, to match HighResFrequency: 5 ms reads as 5000.
uint64_t VirtualClock::HighResCounter() { return NowMs() * 1000; }

void VirtualClock::LocalTime(std::tm* out, int* milliseconds) {
  const uint64_t elapsed = NowMs() - m_StartMs;
  const std::time_t t = m_WallStart + static_cast<std::time_t>(elapsed / 1000);
  localtime_r(&t, out);
  // With 2345 ms elapsed, the wall time is 2 seconds past its start and this gives 345.
  if (milliseconds) *milliseconds = static_cast<int>(elapsed % 1000);
}

// Waiters of every cv share m_Wake, so waking just one could pick the wrong thread.
void VirtualClock::NotifyOne(std::condition_variable& cv) { NotifyAll(cv); }

void VirtualClock::NotifyAll(std::condition_variable& cv) {
  {
    std::lock_guard g(m_Lock);
    ++m_Generation;
    m_Parked = 0;  // everyone parked is woken; a waiter that re-parks counts itself again
    m_Wake.notify_all();
  }
  // A thread that began waiting before this clock was installed still waits on the real clock.
  cv.notify_all();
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

bool VirtualClock::WaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable&, uint64_t deadlineMs) {
  // Take our lock before releasing the caller's: a notifier changes its state under the caller's
  // lock and then bumps the generation under ours, so no wake-up falls between check and park.
  std::unique_lock g(m_Lock);
  if (m_Retired) return false;
  if (deadlineMs != UINT64_MAX && m_NowMs >= deadlineMs) return true;
  const uint64_t generation = m_Generation;
  lk.unlock();
  ++m_Parked;
  m_Waiters.notify_all();
  m_Wake.wait(g, [&] { return m_Generation != generation; });
  const bool kept = !m_Retired;
  // Release m_Lock before taking the caller's lock: a notifier may hold the caller's lock while it
  // waits for m_Lock, and the two would deadlock.
  g.unlock();
  lk.lock();
  return kept;
}

}  // namespace platform
