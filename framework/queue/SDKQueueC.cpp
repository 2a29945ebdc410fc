/*
 * Keeps owned items in a linked list under one lock: Put appends and then wakes a taker, while Get
 * takes the head or sleeps and looks again. Taken runs under the lock as Get removes an item, and
 * its answer decides whether WakeProducers follows after the unlock. Items still queued are
 * deleted with the queue.
 */
#include "framework/queue/SDKQueueC.h"

#include <algorithm>

#include "framework/SDKErrors.h"
#include "platform/time/Clock.h"

namespace {
// No real wait lasts this long (unsigned differences already span a wrap of the 32-bit tick
// count): the start is taken as stale and the time-out starts again.
constexpr uint32_t kTickWrapDifference = 0x80000000u;
}  // namespace

SDKQueueC::~SDKQueueC() {
  while (m_Head) {
    SDKMsgC* item = m_Head;
    m_Head = item->m_Next;
    delete item;
  }
}

void SDKQueueC::Append(std::unique_ptr<SDKMsgC> item) {
  SDKMsgC* raw = item.release();
  raw->m_Next = nullptr;
  if (m_Tail) {
    m_Tail->m_Next = raw;
  } else {
    m_Head = raw;
  }
  m_Tail = raw;
}

void SDKQueueC::WakeTaker() { platform::GetClock().NotifyOne(m_NotEmpty); }

bool SDKQueueC::Taken(const SDKMsgC&) { return false; }

void SDKQueueC::WakeProducers() {}

std::unique_ptr<SDKMsgC> SDKQueueC::GetInto(SDKTakerBuffer&, int32_t timeoutMs, SDKAbortCallback abort,
                                            int32_t reserved) {
  return Get(timeoutMs, abort, reserved);
}

std::unique_ptr<SDKMsgC> SDKQueueC::TakeHead() {
  SDKMsgC* item = m_Head;
  if (!item) return nullptr;
  m_Head = item->m_Next;
  // Without this the next Append would link its item behind one the queue no longer owns.
  if (!m_Head) m_Tail = nullptr;
  item->m_Next = nullptr;
  return std::unique_ptr<SDKMsgC>(item);
}

void SDKQueueC::Put(std::unique_ptr<SDKMsgC> item) {
  if (!item) IsisThrow(ZIZ_ERR_NOMEM);
  {
    std::lock_guard lk(m_Lock);
    Append(std::move(item));
  }
  WakeTaker();
}

bool SDKQueueC::IsEmpty() const {
  std::lock_guard lk(m_Lock);
  return m_Head == nullptr;
}

std::unique_ptr<SDKMsgC> SDKQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t /*reserved*/) {
  platform::Clock& clock = platform::GetClock();
  uint32_t start = clock.TickCount();
  for (;;) {
    // Asked on every pass, before the lock is taken, so a negative answer throws even when an item
    // is waiting.
    if (abort) {
      const int32_t answer = abort();
      if (answer < 0) IsisThrow(answer);
    }
    std::unique_lock lk(m_Lock);
    if (std::unique_ptr<SDKMsgC> item = TakeHead()) {
      const bool wake = Taken(*item);
      lk.unlock();
      if (wake) WakeProducers();
      return item;
    }

    int64_t waitMs = abort ? kAbortPollMs : platform::kInfinite;
    // A negative wait means no bound, so it is replaced; std::min would keep the negative value.
    if (m_TakerPollMs >= 0) waitMs = waitMs < 0 ? m_TakerPollMs : std::min(waitMs, m_TakerPollMs);
    if (timeoutMs > 0) {
      const uint32_t now = clock.TickCount();
      // Unsigned subtraction stays right across a wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
      uint32_t elapsed = now - start;
      if (elapsed > kTickWrapDifference) {
        start = now;
        elapsed = 0;
      }
      // Reached only after this pass found the queue empty; a time-out of 0 or below skips this
      // block and sets no limit.
      if (elapsed >= static_cast<uint32_t>(timeoutMs)) return nullptr;
      const int64_t left = static_cast<int64_t>(static_cast<uint32_t>(timeoutMs) - elapsed);
      waitMs = waitMs < 0 ? left : std::min(waitMs, left);
    }
    clock.WaitFor(lk, m_NotEmpty, waitMs, [this] { return m_Head != nullptr; });
  }
}
