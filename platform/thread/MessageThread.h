#pragma once
// A thread that owns a message queue, as a Win32 thread does with PostThreadMessage, PeekMessage,
// GetMessage and PostQuitMessage.
//
// The queue exists from Start on, so a message posted right after Start is never lost. Quitting is a
// flag, as on Windows: the quit message comes out only once the posted messages are all taken.
// A message may carry a payload by shared ownership; one still queued when the thread ends is
// dropped with its payload told (MessagePayload::Discarded), so nothing leaks and nobody waits for it
// in vain. The owner joins the thread: destruction asks it to quit and waits for it without limit; a
// thread that does not end within a Join time-out is reported, never killed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/WinTypes.h"
#include "platform/time/Clock.h"

namespace platform {


// What a message carries by ownership. The receiver finds its type with ThreadMessage::PayloadAs.
class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
  // The message was dropped unread because its thread ended.
  virtual void Discarded() {}
};

struct ThreadMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;  // the payload's address when the message carries one
  std::shared_ptr<MessagePayload> payload;

  // The payload as T, or null when the message carries none or another type.
  template <class T>
  std::shared_ptr<T> PayloadAs() const {
    return std::dynamic_pointer_cast<T>(payload);
  }
};

class MessageThread {
 public:
  // The quit message (WM_QUIT); its wParam is the exit code given to PostQuit.
  static constexpr UINT kQuit = WM_QUIT;
  // Exit code of a thread whose procedure let an exception escape.
  static constexpr DWORD kExitAbnormal = 0xFFFFFFFF;
  // ExitCode while the thread runs (STILL_ACTIVE).
  static constexpr DWORD kStillActive = 259;

  // The thread's body; its result is the thread's exit code.
  using Procedure = std::function<DWORD(MessageThread&)>;

  MessageThread() = default;
  // Asks the thread to quit and joins it, without a time limit. Never call it on the thread itself.
  ~MessageThread();
  MessageThread(const MessageThread&) = delete;
  MessageThread& operator=(const MessageThread&) = delete;

  // Starts the thread. False when it was started before or no thread could be made.
  bool Start(Procedure procedure);

  // The thread's system id (as CurrentThreadId answers on it), 0 before Start.
  DWORD ThreadId() const { return m_ThreadId.load(std::memory_order_acquire); }

  // From any thread. False before Start and once the thread has ended.
  bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  bool Post(UINT message, WPARAM wParam, std::shared_ptr<MessagePayload> payload);

  // On the thread. Peek takes (remove) or reads the next message without waiting; false when none.
  bool Peek(ThreadMessage& out, bool remove);
  // Waits for the next message. False when it is the quit message (out holds it), true otherwise.
  bool Get(ThreadMessage& out);
  // Asks the loop to end once the posted messages are taken (PostQuitMessage). False once ended.
  bool PostQuit(int exitCode);

  // From outside: the same request as PostQuit.
  bool Quit(int exitCode = 0) { return PostQuit(exitCode); }

  // Waits up to timeoutMs (kInfinite or INFINITE: no limit) for the thread to end. True when it has
  // ended (it is then joined); false on time-out, before Start, and when called on the thread itself.
  bool Join(int64_t timeoutMs);
  bool Ended() const;
  // The procedure's result once ended, kStillActive before.
  DWORD ExitCode() const;

  // The MessageThread running the calling thread, or null.
  static MessageThread* Current();

 private:
  void Run(Procedure procedure);
  bool Enqueue(ThreadMessage message);

  mutable std::mutex m_Lock;
  std::condition_variable m_Changed;  // a message, the quit flag, or the end
  std::deque<ThreadMessage> m_Queue;
  bool m_Started = false;
  bool m_Ended = false;
  bool m_Quit = false;
  int m_QuitCode = 0;
  DWORD m_ExitCode = kStillActive;
  std::atomic<DWORD> m_ThreadId{0};

  std::mutex m_JoinLock;
  std::thread m_Thread;
};

// Posts to the running MessageThread with that id. False when no such thread runs.
bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, std::shared_ptr<MessagePayload> payload);

}  // namespace platform
