#include "virtualscan/process/Queue.h"

#include <mutex>

#include "virtualscan/process/MessageTrace.h"

COxaQueue::COxaQueue(platform::LONG capacity)
    : m_Capacity(capacity),
      m_Items(std::make_unique<platform::Semaphore>(0, capacity)),
      m_Free(std::make_unique<platform::Semaphore>(capacity, capacity)) {}

COxaQueue::~COxaQueue() = default;

size_t COxaQueue::GetCount() {
  std::lock_guard g(m_Lock);
  return m_Messages.size();
}

bool COxaQueue::Pop(OxaMsgPtr& msg, uint32_t timeoutMs) {
  if (!m_Items || m_Items->Wait(timeoutMs) != platform::WAIT_OBJECT_0) return false;
  {
    std::lock_guard g(m_Lock);
    msg = std::move(m_Messages.front());
    m_Messages.pop_front();
  }
  // The items semaphore never counts more than the deque holds, so a place is always given back.
  m_Free->Release(1);
  return true;
}

bool COxaQueue::Push(OxaMsgPtr& msg, uint32_t timeoutMs) { return Insert(msg, timeoutMs, false); }

bool COxaQueue::PushTop(OxaMsgPtr& msg, uint32_t timeoutMs) { return Insert(msg, timeoutMs, true); }

bool COxaQueue::Insert(OxaMsgPtr& msg, uint32_t timeoutMs, bool front) {
  if (!msg || !m_Free || m_Free->Wait(timeoutMs) != platform::WAIT_OBJECT_0) return false;
  {
    std::lock_guard g(m_Lock);
    if (front) {
      m_Messages.push_front(std::move(msg));
    } else {
      m_Messages.push_back(std::move(msg));
    }
  }
  m_Items->Release(1);
  return true;
}

bool COxaMsgQueue::Pop(OxaMsgPtr& msg, uint32_t timeoutMs) {
  if (!COxaQueue::Pop(msg, timeoutMs)) return false;
  COxaMsgTrace(msg.get()).Write("Pop");
  return true;
}

bool COxaMsgQueue::Push(OxaMsgPtr& msg, uint32_t timeoutMs) {
  COxaMsgTrace trace(msg.get());
  const bool abort = msg && msg->GetID() == OXA_MSG_ABORT;
  const bool pushed = abort ? PushTop(msg, timeoutMs) : COxaQueue::Push(msg, timeoutMs);
  if (pushed) trace.Write(abort ? "PushTop" : "Push");
  return pushed;
}

bool COxaMsgNullQueue::Pop(OxaMsgPtr&, uint32_t) { return false; }

bool COxaMsgNullQueue::Push(OxaMsgPtr& msg, uint32_t) {
  msg.reset();
  return true;
}

bool COxaMsgNullQueue::PushTop(OxaMsgPtr&, uint32_t) { return false; }
