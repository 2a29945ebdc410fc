#pragma once
// What events and semaphores share: a signalled state that a wait takes, and waits on one object or
// on the first of several. Every wait runs through platform::GetClock(), so time-outs run in
// virtual time under test.

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/time/Clock.h"

namespace platform {

// A wait limit as the clock takes it: INFINITE (0xFFFFFFFF) and any negative value mean no limit.
int64_t WaitLimitMs(int64_t timeoutMs);

namespace detail {
struct WaitGroup;
}

class Waitable {
 public:
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable() = default;

  // Waits until the object is signalled and takes it (an auto-reset event resets, a semaphore's
  // count drops by one). WAIT_OBJECT_0, or WAIT_TIMEOUT when timeoutMs passed first (0: only test).
  DWORD Wait(int64_t timeoutMs = kInfinite);

 protected:
  Waitable() = default;

  // Both run with m_Lock held.
  virtual bool ReadyLocked() const = 0;
  virtual void TakeLocked() = 0;

  // Wakes every waiter after a change that may let one through; m_Lock held.
  void WakeLocked();

  mutable std::mutex m_Lock;

 private:
  friend DWORD WaitAny(std::span<Waitable* const> objects, int64_t timeoutMs);

  bool TryTake();

  std::condition_variable m_Changed;
  std::vector<detail::WaitGroup*> m_Groups;  // WaitAny calls parked on this object
};

// Waits until one of the objects is signalled and takes that one only (the lowest index when several
// are). WAIT_OBJECT_0 + index, WAIT_TIMEOUT, or WAIT_FAILED for an empty list or a null entry.
// Every object must outlive the call.
DWORD WaitAny(std::span<Waitable* const> objects, int64_t timeoutMs);
DWORD WaitAny(std::initializer_list<Waitable*> objects, int64_t timeoutMs);

}  // namespace platform
