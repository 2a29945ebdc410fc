/*
 * Runs waits on one object or on the first of several, using the ReadyLocked and TakeLocked of the
 * derived classes. Wait sleeps on the object's own condition; WaitAny enters a group in every
 * object and sleeps on that. WakeLocked signals both kinds, and a woken waiter tests the state
 * again. Where both locks are needed, the object's comes before the group's.
 */
#include "platform/sync/Waitable.h"

#include <algorithm>

namespace platform {

namespace detail {
// One WaitAny call: the objects it watches raise `pending` when they change.
struct WaitGroup {
  std::mutex lock;
  std::condition_variable changed;
  bool pending = false;
};
}  // namespace detail

int64_t WaitLimitMs(int64_t timeoutMs) {
  if (timeoutMs < 0 || timeoutMs == static_cast<int64_t>(INFINITE)) return kInfinite;
  return timeoutMs;
}

DWORD Waitable::Wait(int64_t timeoutMs) {
  std::unique_lock lk(m_Lock);
  // The test and TakeLocked share one hold of m_Lock, so no other waiter can take the state in
  // between.
  if (!GetClock().WaitFor(lk, m_Changed, WaitLimitMs(timeoutMs), [this] { return ReadyLocked(); })) {
    return WAIT_TIMEOUT;
  }
  TakeLocked();
  return WAIT_OBJECT_0;
}

void Waitable::WakeLocked() {
  Clock& clock = GetClock();
  clock.NotifyAll(m_Changed);
  for (detail::WaitGroup* group : m_Groups) {
    std::lock_guard g(group->lock);
    group->pending = true;
    clock.NotifyAll(group->changed);
  }
}

bool Waitable::TryTake() {
  std::lock_guard g(m_Lock);
  if (!ReadyLocked()) return false;
  TakeLocked();
  return true;
}

DWORD WaitAny(std::span<Waitable* const> objects, int64_t timeoutMs) {
  if (objects.empty() || std::find(objects.begin(), objects.end(), nullptr) != objects.end()) return WAIT_FAILED;

  // Join every object before the first look, so that no change between look and park is missed.
  detail::WaitGroup group;
  for (Waitable* object : objects) {
    std::lock_guard g(object->m_Lock);
    object->m_Groups.push_back(&group);
  }
  // Declared after the group, so it is destroyed first on every return and no object keeps a
  // pointer to a dead group.
  struct Leave {
    std::span<Waitable* const> objects;
    detail::WaitGroup* group;
    ~Leave() {
      for (Waitable* object : objects) {
        std::lock_guard g(object->m_Lock);
        std::erase(object->m_Groups, group);
      }
    }
  } leave{objects, &group};

  auto takeFirst = [&]() -> DWORD {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->TryTake()) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
    return WAIT_TIMEOUT;
  };

  Clock& clock = GetClock();
  const int64_t limit = WaitLimitMs(timeoutMs);
  const uint64_t start = clock.NowMs();
  for (;;) {
    const DWORD taken = takeFirst();
    if (taken != WAIT_TIMEOUT) return taken;
    int64_t remaining = kInfinite;
    if (limit != kInfinite) {
      const uint64_t elapsed = clock.NowMs() - start;
      remaining = elapsed >= static_cast<uint64_t>(limit) ? 0 : limit - static_cast<int64_t>(elapsed);
    }
    std::unique_lock lk(group.lock);
    // A change since takeFirst has already set pending, so this wait then returns at once.
    const bool changed = clock.WaitFor(lk, group.changed, remaining, [&] { return group.pending; });
    group.pending = false;
    if (!changed) {
      // Released before TryTake locks an object, since WakeLocked locks in the order object, group
      // and the reverse could deadlock. The last look catches a change made just as time ran out.
      lk.unlock();
      return takeFirst();
    }
  }
}

DWORD WaitAny(std::initializer_list<Waitable*> objects, int64_t timeoutMs) {
  return WaitAny(std::span<Waitable* const>(objects.begin(), objects.size()), timeoutMs);
}

}  // namespace platform
