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
  std::lock_guard g(registry.lock);
  const auto it = registry.threads.find(threadId);
  return it != registry.threads.end() && post(*it->second);
}

}  // namespace

MessageThread::~MessageThread() {
  bool started;
  {
    std::lock_guard g(m_lock);
    started = m_started;
  }
  if (!started) return;
  Quit(0);
  Join(kInfinite);
}

bool MessageThread::Start(Procedure procedure) {
  {
    std::lock_guard g(m_lock);
    if (m_started || !procedure) return false;
    m_started = true;
  }
  try {
    std::lock_guard j(m_joinLock);
    m_thread = std::thread([this, procedure = std::move(procedure)]() mutable {
      t_current = this;
      const DWORD id = CurrentThreadId();
      {
        Registry& registry = GetRegistry();
        std::lock_guard g(registry.lock);
        registry.threads[id] = this;
      }
      {
        std::lock_guard g(m_lock);
        m_threadId.store(id, std::memory_order_release);
        GetClock().NotifyAll(m_changed);
      }
      Run(std::move(procedure));
    });
  } catch (const std::system_error&) {
    std::lock_guard g(m_lock);
    m_ended = true;
    m_exitCode = kExitAbnormal;
    return false;
  }
  // The id is known, and posting by id works, once Start returns.
  std::unique_lock lk(m_lock);
  GetClock().WaitFor(lk, m_changed, kInfinite, [this] { return m_threadId.load(std::memory_order_relaxed) != 0; });
  return true;
}

void MessageThread::Run(Procedure procedure) {
  DWORD code;
  try {
    code = procedure(*this);
  } catch (...) {
    code = kExitAbnormal;
  }
  procedure = nullptr;
  {
    Registry& registry = GetRegistry();
    std::lock_guard g(registry.lock);
    registry.threads.erase(m_threadId.load(std::memory_order_relaxed));
  }
  std::deque<ThreadMessage> dropped;
  {
    std::lock_guard g(m_lock);
    m_ended = true;
    m_exitCode = code;
    dropped.swap(m_queue);
    GetClock().NotifyAll(m_changed);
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
  std::lock_guard g(m_lock);
  if (!m_started || m_ended) return false;
  m_queue.push_back(std::move(message));
  GetClock().NotifyAll(m_changed);
  return true;
}

bool MessageThread::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  return Enqueue(ThreadMessage{message, wParam, lParam, nullptr});
}

bool MessageThread::Post(UINT message, WPARAM wParam, std::shared_ptr<MessagePayload> payload) {
  const auto address = reinterpret_cast<LPARAM>(payload.get());
  return Enqueue(ThreadMessage{message, wParam, address, std::move(payload)});
}

bool MessageThread::Peek(ThreadMessage& out, bool remove) {
  std::lock_guard g(m_lock);
  if (!m_queue.empty()) {
    if (remove) {
      out = std::move(m_queue.front());
      m_queue.pop_front();
    } else {
      out = m_queue.front();
    }
    return true;
  }
  if (!m_quit) return false;
  out = ThreadMessage{kQuit, static_cast<WPARAM>(m_quitCode), 0, nullptr};
  if (remove) m_quit = false;
  return true;
}

bool MessageThread::Get(ThreadMessage& out) {
  std::unique_lock lk(m_lock);
  GetClock().WaitFor(lk, m_changed, kInfinite, [this] { return !m_queue.empty() || m_quit; });
  if (!m_queue.empty()) {
    out = std::move(m_queue.front());
    m_queue.pop_front();
  } else {
    out = ThreadMessage{kQuit, static_cast<WPARAM>(m_quitCode), 0, nullptr};
    m_quit = false;
  }
  return out.message != kQuit;
}

bool MessageThread::PostQuit(int exitCode) {
  std::lock_guard g(m_lock);
  if (!m_started || m_ended) return false;
  m_quit = true;
  m_quitCode = exitCode;
  GetClock().NotifyAll(m_changed);
  return true;
}

bool MessageThread::Join(int64_t timeoutMs) {
  if (t_current == this) return false;
  {
    std::unique_lock lk(m_lock);
    if (!m_started) return false;
    if (!GetClock().WaitFor(lk, m_changed, WaitLimitMs(timeoutMs), [this] { return m_ended; })) return false;
  }
  std::lock_guard j(m_joinLock);
  if (m_thread.joinable()) m_thread.join();
  return true;
}

bool MessageThread::Ended() const {
  std::lock_guard g(m_lock);
  return m_ended;
}

DWORD MessageThread::ExitCode() const {
  std::lock_guard g(m_lock);
  return m_exitCode;
}

MessageThread* MessageThread::Current() { return t_current; }

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostById(threadId, [&](MessageThread& thread) { return thread.Post(message, wParam, lParam); });
}

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, std::shared_ptr<MessagePayload> payload) {
  return PostById(threadId, [&](MessageThread& thread) { return thread.Post(message, wParam, std::move(payload)); });
}

}  // namespace platform
