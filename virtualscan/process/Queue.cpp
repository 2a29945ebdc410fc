/*
 * Blocks producers and consumers on one mutex with two condition variables. Pop and Insert mirror
 * each other: wait if needed, check the deque again, move the message, note under the lock whether
 * the other side waits, then unlock and notify. COxaMsgQueue adds tracing and routes an ABORT
 * through PushTop.
 */
#include "virtualscan/process/Queue.h"

#include <mutex>
#include <stdexcept>

#include "platform/sync/Waitable.h"
#include "platform/time/Clock.h"
#include "virtualscan/process/MessageTrace.h"

COxaQueue::COxaQueue(platform::LONG capacity) : m_Capacity(capacity) {
  // The room check casts the capacity to size_t, where -1 would become a huge limit.
  if (capacity < 1) throw std::invalid_argument("COxaQueue: capacity below 1");
}

COxaQueue::~COxaQueue() = default;

size_t COxaQueue::GetCount() {
  std::lock_guard g(m_Lock);
  return m_Messages.size();
}

bool COxaQueue::Pop(OxaMsgPtr& msg, uint32_t timeoutMs) {
  platform::Clock& clock = platform::GetClock();
  std::unique_lock lk(m_Lock);
  if (m_Messages.empty()) {
    ++m_WaitingTakers;
    clock.WaitFor(lk, m_NotEmpty, platform::WaitLimitMs(timeoutMs), [this] { return !m_Messages.empty(); });
    --m_WaitingTakers;
    // Tests the deque, not the wait's result, so a message that arrives as the time-out passes is
    // still taken.
    if (m_Messages.empty()) return false;
  }
  msg = std::move(m_Messages.front());
  m_Messages.pop_front();
  const bool wake = m_WaitingGivers > 0;
  lk.unlock();
  // All of them: one that is woken may be leaving on its time-out and would pass the place by.
  if (wake) clock.NotifyAll(m_NotFull);
  return true;
}

bool COxaQueue::Push(OxaMsgPtr& msg, uint32_t timeoutMs) { return Insert(msg, timeoutMs, false); }

bool COxaQueue::PushTop(OxaMsgPtr& msg, uint32_t timeoutMs) { return Insert(msg, timeoutMs, true); }

bool COxaQueue::Insert(OxaMsgPtr& msg, uint32_t timeoutMs, bool front) {
  if (!msg) return false;
  platform::Clock& clock = platform::GetClock();
  // With capacity 20, a push at 19 queued messages goes in and one at 20 waits; capacity 0 has no
  // room even when empty.
  const auto room = [this] { return m_Messages.size() < static_cast<size_t>(m_Capacity); };
  std::unique_lock lk(m_Lock);
  if (!room()) {
    ++m_WaitingGivers;
    clock.WaitFor(lk, m_NotFull, platform::WaitLimitMs(timeoutMs), room);
    --m_WaitingGivers;
    if (!room()) return false;
  }
  if (front) {
    m_Messages.push_front(std::move(msg));
  } else {
    m_Messages.push_back(std::move(msg));
  }
  const bool wake = m_WaitingTakers > 0;
  lk.unlock();
  if (wake) clock.NotifyAll(m_NotEmpty);
  return true;
}

bool COxaMsgQueue::Pop(OxaMsgPtr& msg, uint32_t timeoutMs) {
  if (!COxaQueue::Pop(msg, timeoutMs)) return false;
  COxaMsgTrace(msg.get()).Write("Pop");
  return true;
}

bool COxaMsgQueue::Push(OxaMsgPtr& msg, uint32_t timeoutMs) {
  // Built before the push, since a successful push empties msg and a consumer may already have
  // deleted the message.
  COxaMsgTrace trace(msg.get());
  const bool abort = msg && msg->GetID() == OXA_MSG_ABORT;
  // An ABORT still needs a free place: on a full queue it waits like other messages.
  const bool pushed = abort ? PushTop(msg, timeoutMs) : COxaQueue::Push(msg, timeoutMs);
  if (pushed) trace.Write(abort ? "PushTop" : "Push");
  return pushed;
}

bool COxaMsgNullQueue::Pop(OxaMsgPtr&, uint32_t) { return false; }

bool COxaMsgNullQueue::Push(OxaMsgPtr& msg, uint32_t) {
  msg.reset();
  return true;
}

// Leaves the message with the caller; an ABORT given to Push is deleted there and does not come
// here.
bool COxaMsgNullQueue::PushTop(OxaMsgPtr&, uint32_t) { return false; }
