/*
 * Runs a procedure on a thread of its own with a message queue. Start launches the thread, which
 * enters itself in the registry and publishes its id; posts append to the queue under m_Lock, and
 * Get and Peek draw from it. When the procedure returns, Run leaves the registry, marks the thread
 * ended and discards the messages left. Posting by id takes the registry lock and then m_Lock, so
 * code holding m_Lock must not take the registry lock.
 */
#include "platform/thread/MessageThread.h"

#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/sync/Waitable.h"
#include "platform/thread/ThreadId.h"

namespace platform {

namespace {

thread_local MessageThread* t_current = nullptr;

// Running message threads by id, for posting by id. A thread leaves before its object can go.
struct Registry {
  std::mutex lock;
  std::unordered_map<DWORD, MessageThread*> threads;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

template <class PostFn>
bool PostById(DWORD threadId, PostFn post) {
  Registry& registry = GetRegistry();
  // Held through the post: the thread needs this lock to leave the registry, and the destructor
  // joins the thread, so the object cannot go meanwhile.
  std::lock_guard g(registry.lock);
  const auto it = registry.threads.find(threadId);
  return it != registry.threads.end() && post(*it->second);
}

}  // namespace

MessageThread::~MessageThread() {
  bool started;
  {
    std::lock_guard g(m_Lock);
    started = m_Started;
  }
  // A failed Start counts as started too, but has set m_Ended, so Join does not block then.
  if (!started) return;
  Quit(0);
  Join(kInfinite);
}

bool MessageThread::Start(Procedure procedure) {
  {
    std::lock_guard g(m_Lock);
    if (m_Started || !procedure) return false;
    // Never cleared here, so an object gets one Start, even when making the thread fails.
    m_Started = true;
  }
  try {
    // Join takes this lock before touching m_Thread, so it waits for the assignment even when the
    // procedure ends at once.
    std::lock_guard j(m_JoinLock);
    m_Thread = std::thread([this, procedure = std::move(procedure)]() mutable {
      t_current = this;
      const DWORD id = CurrentThreadId();
      {
        Registry& registry = GetRegistry();
        std::lock_guard g(registry.lock);
        registry.threads[id] = this;
      }
      {
        std::lock_guard g(m_Lock);
        m_ThreadId.store(id, std::memory_order_release);
        GetClock().NotifyAll(m_Changed);
      }
      Run(std::move(procedure));
    });
  } catch (const std::system_error&) {
    std::lock_guard g(m_Lock);
    m_Ended = true;
    m_ExitCode = kExitAbnormal;
    return false;
  }
  // The id is known, and posting by id works, once Start returns.
  std::unique_lock lk(m_Lock);
  GetClock().WaitFor(lk, m_Changed, kInfinite, [this] { return m_ThreadId.load(std::memory_order_relaxed) != 0; });
  return true;
}

void MessageThread::Run(Procedure procedure) {
  DWORD code;
  try {
    code = procedure(*this);
  } catch (...) {
    code = kExitAbnormal;
  }
  // Frees the procedure's captures on this thread before m_Ended can be seen.
  procedure = nullptr;
  {
    Registry& registry = GetRegistry();
    std::lock_guard g(registry.lock);
    registry.threads.erase(m_ThreadId.load(std::memory_order_relaxed));
  }
  std::deque<ThreadMessage> dropped;
  {
    std::lock_guard g(m_Lock);
    m_Ended = true;
    m_ExitCode = code;
    // Emptied under the same lock as m_Ended is set, so a message is either in the queue by now or
    // refused by Enqueue. Discarded then runs without m_Lock and may call this object.
    dropped.swap(m_Queue);
    GetClock().NotifyAll(m_Changed);
  }
  for (ThreadMessage& message : dropped) {
    if (!message.payload) continue;
    try {
      message.payload->Discarded();
    } catch (...) {
    }
  }
  t_current = nullptr;
}

bool MessageThread::Enqueue(ThreadMessage message) {
  std::lock_guard g(m_Lock);
  if (!m_Started || m_Ended) return false;
  m_Queue.push_back(std::move(message));
  GetClock().NotifyAll(m_Changed);
  return true;
}

bool MessageThread::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  return Enqueue(ThreadMessage{message, wParam, lParam, nullptr});
}

bool MessageThread::Post(UINT message, WPARAM wParam, std::shared_ptr<MessagePayload> payload) {
  // Read before the move empties the pointer; the message's own reference keeps the address valid.
  const auto address = reinterpret_cast<LPARAM>(payload.get());
  return Enqueue(ThreadMessage{message, wParam, address, std::move(payload)});
}

bool MessageThread::Peek(ThreadMessage& out, bool remove) {
  std::lock_guard g(m_Lock);
  if (!m_Queue.empty()) {
    if (remove) {
      out = std::move(m_Queue.front());
      m_Queue.pop_front();
    } else {
      out = m_Queue.front();
    }
    return true;
  }
  // Quit is a flag, not a queue entry, so it shows only when the queue is empty. After posts A and
  // B and PostQuit(3), three removing calls give A, B and kQuit with code 3.
  if (!m_Quit) return false;
  out = ThreadMessage{kQuit, static_cast<WPARAM>(m_QuitCode), 0, nullptr};
  if (remove) m_Quit = false;
  return true;
}

bool MessageThread::Get(ThreadMessage& out) {
  std::unique_lock lk(m_Lock);
  GetClock().WaitFor(lk, m_Changed, kInfinite, [this] { return !m_Queue.empty() || m_Quit; });
  if (!m_Queue.empty()) {
    out = std::move(m_Queue.front());
    m_Queue.pop_front();
  } else {
    out = ThreadMessage{kQuit, static_cast<WPARAM>(m_QuitCode), 0, nullptr};
    // Quit is delivered once; a further Get waits for new messages.
    m_Quit = false;
  }
  return out.message != kQuit;
}

bool MessageThread::PostQuit(int exitCode) {
  std::lock_guard g(m_Lock);
  if (!m_Started || m_Ended) return false;
  m_Quit = true;
  m_QuitCode = exitCode;
  GetClock().NotifyAll(m_Changed);
  return true;
}

bool MessageThread::Join(int64_t timeoutMs) {
  if (t_current == this) return false;
  {
    std::unique_lock lk(m_Lock);
    if (!m_Started) return false;
    if (!GetClock().WaitFor(lk, m_Changed, WaitLimitMs(timeoutMs), [this] { return m_Ended; })) return false;
  }
  // Lets several callers join: one does it, the others then find the thread no longer joinable.
  // The join also covers the Discarded calls, which run after m_Ended is set.
  std::lock_guard j(m_JoinLock);
  if (m_Thread.joinable()) m_Thread.join();
  return true;
}

bool MessageThread::Ended() const {
  std::lock_guard g(m_Lock);
  return m_Ended;
}

DWORD MessageThread::ExitCode() const {
  std::lock_guard g(m_Lock);
  return m_ExitCode;
}

MessageThread* MessageThread::Current() { return t_current; }

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostById(threadId, [&](MessageThread& thread) { return thread.Post(message, wParam, lParam); });
}

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, std::shared_ptr<MessagePayload> payload) {
  return PostById(threadId, [&](MessageThread& thread) { return thread.Post(message, wParam, std::move(payload)); });
}

}  // namespace platform
