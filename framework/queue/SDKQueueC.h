#pragma once
// A first-in first-out queue of items, linked through the items themselves (queueing allocates
// nothing). Any number of producer and taker threads may share one.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/queue/SDKMsgC.h"
#include "platform/time/Clock.h"

// The abort callback that waits for items poll: a negative answer ends the wait with that code.
using SDKAbortProc = int32_t (*)(void* context);

struct SDKAbortCallback {
  SDKAbortProc proc = nullptr;  // null: no callback
  void* context = nullptr;

  constexpr SDKAbortCallback(SDKAbortProc p = nullptr, void* c = nullptr) noexcept : proc(p), context(c) {}
  explicit constexpr operator bool() const noexcept { return proc != nullptr; }
  int32_t operator()() const { return proc(context); }
};

// The taker's own buffer, offered to a queue that makes data bytes (rather than passing items on)
// so that it writes them there and not into a new item the taker would copy again.
struct SDKTakerBuffer {
  uint8_t* data = nullptr;
  size_t room = 0;    // bytes the buffer holds
  size_t filled = 0;  // bytes the queue wrote, from data on
};

class SDKQueueC {
 public:
  // How often a wait re-asks the abort callback.
  static constexpr int64_t kAbortPollMs = 100;

  SDKQueueC() = default;
  // Deletes the items still queued.
  virtual ~SDKQueueC();
  SDKQueueC(const SDKQueueC&) = delete;
  SDKQueueC& operator=(const SDKQueueC&) = delete;

  // Takes the oldest item. Waits up to timeoutMs (0 or below: for ever); null when nothing came in
  // time. The abort callback, when given, is asked first and then at least every kAbortPollMs
  // while waiting; a negative answer is thrown (as int32_t) and leaves the queue as it was.
  // reserved is not used.
  virtual std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved);
  // Get, where the queue may also write the next data bytes into the taker's buffer (adding to
  // buffer.filled); those bytes come before the item returned. Null with nothing written is Get's
  // time-out; null after bytes were written means nothing more is ready without taking further.
  // A queue that makes no bytes of its own writes nothing.
  virtual std::unique_ptr<SDKMsgC> GetInto(SDKTakerBuffer& buffer, int32_t timeoutMs, SDKAbortCallback abort,
                                           int32_t reserved);
  // Appends an item; the queue owns it from now on. A null item (a failed allocation) is refused
  // with ZIZ_ERR_NOMEM: a queue never holds a null item.
  virtual void Put(std::unique_ptr<SDKMsgC> item);
  virtual bool IsEmpty() const;

 protected:
  // Both with m_Lock held.
  void Append(std::unique_ptr<SDKMsgC> item);
  std::unique_ptr<SDKMsgC> TakeHead();
  // Wakes a taker waiting for an item; after Append, with m_Lock released: a taker woken on the
  // producer's core runs at once, and would find the lock still held and sleep again.
  void WakeTaker();
  // With m_Lock held, for every item Get takes: the queue's own bookkeeping in the same hold of
  // the lock as the take (a second lock per item would meet the producer's puts again). True when
  // WakeProducers is to run once the lock is released.
  virtual bool Taken(const SDKMsgC& item);
  virtual void WakeProducers();

  mutable std::mutex m_Lock;
  // Under m_Lock: the longest a taker sleeps on an empty queue (kInfinite: until woken). A queue
  // that may hold back the wake for data it queues bounds it, so such data never waits for ever.
  int64_t m_TakerPollMs = platform::kInfinite;

 private:
  std::condition_variable m_NotEmpty;
  SDKMsgC* m_Head = nullptr;
  SDKMsgC* m_Tail = nullptr;
};
