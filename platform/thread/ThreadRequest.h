#pragma once
// Asking a message thread for something and waiting a limited time for its answer.
//
// The request is shared between the asker and the message that carries it, so an answer that comes
// after the asker gave up lands in a live object and is dropped there. A request that its thread
// drops unread (the thread ended) releases the asker at once.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/sync/Waitable.h"
#include "platform/thread/MessageThread.h"
#include "platform/time/Clock.h"

namespace platform {

template <class Q, class A>
class ThreadRequest final : public MessagePayload {
 public:
  explicit ThreadRequest(Q query) : m_Query(std::move(query)) {}

  const Q& Query() const { return m_Query; }

  // On the answering thread. False when the asker no longer waits; the answer is then dropped.
  bool Answer(A answer) {
    std::lock_guard g(m_Lock);
    if (m_Closed) return false;
    m_Answer = std::move(answer);
    m_Closed = true;
    GetClock().NotifyAll(m_Changed);
    return true;
  }

  // On the asking thread: the answer, or nothing when timeoutMs passed or the request was dropped.
  // Once it returned nothing the request is closed and later answers are dropped.
  std::optional<A> WaitAnswer(int64_t timeoutMs) {
    std::unique_lock lk(m_Lock);
    GetClock().WaitFor(lk, m_Changed, WaitLimitMs(timeoutMs), [this] { return m_Closed; });
    m_Closed = true;
    return m_Answer;
  }

  // True once answered, given up or dropped.
  bool Closed() const {
    std::lock_guard g(m_Lock);
    return m_Closed;
  }

  void Discarded() override {
    std::lock_guard g(m_Lock);
    if (m_Closed) return;
    m_Closed = true;
    GetClock().NotifyAll(m_Changed);
  }

 private:
  const Q m_Query;
  mutable std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_Closed = false;
  std::optional<A> m_Answer;
};

// Posts message (wParam 0) carrying a new request with query to the thread and waits up to timeoutMs
// for the answer. Nothing when the post fails, the thread drops the request, or time runs out.
template <class A, class Q>
std::optional<A> AskThread(MessageThread& thread, UINT message, Q query, int64_t timeoutMs) {
  auto request = std::make_shared<ThreadRequest<Q, A>>(std::move(query));
  if (!thread.Post(message, 0, request)) return std::nullopt;
  return request->WaitAnswer(timeoutMs);
}

// The same, to the running message thread with that id.
template <class A, class Q>
std::optional<A> AskThread(DWORD threadId, UINT message, Q query, int64_t timeoutMs) {
  auto request = std::make_shared<ThreadRequest<Q, A>>(std::move(query));
  if (!PostThreadMessage(threadId, message, 0, request)) return std::nullopt;
  return request->WaitAnswer(timeoutMs);
}

}  // namespace platform
