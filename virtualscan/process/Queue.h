#pragma once
// Bounded blocking queues of messages between the pipeline's threads.
//
// COxaQueue: a double-ended queue of at most its capacity. A producer that finds the queue full waits
// in Push until a consumer pops or its time-out passes; a consumer waits in Pop until a message
// arrives. Waits run through the platform clock (INFINITE = 0xFFFFFFFF waits for ever). A push or pop
// wakes the other side only when a thread of it waits, and after letting the lock go: a thread woken
// on the same core runs at once, and would otherwise find the lock held and sleep again.
//
// Ownership: a successful Push takes the message (the caller's pointer is left empty); a Push that
// fails leaves it with the caller. A successful Pop hands the front message to the caller; a failed
// one changes nothing. Whatever is still queued when a queue is destroyed is deleted with it, so no
// message and no payload (raster, result page, page credit) outlives its queue.
//
// A queue is destroyed only when no thread waits on it any more (its owner joins them first).
//
// COxaMsgQueue puts an OXA_MSG_ABORT at the front, so that it overtakes everything queued.
// COxaMsgNullQueue is a sink: it takes and deletes every message, and never has one to give.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/WinTypes.h"
#include "virtualscan/process/Messages.h"

using OxaMsgPtr = std::unique_ptr<COxaMsg>;

class COxaQueue {
 public:
  // Capacity of the scan-image queue and of the edited-image queue.
  static constexpr platform::LONG kScanImageCapacity = 20;
  static constexpr platform::LONG kEditedImageCapacity = 40;

  // Throws std::invalid_argument for a capacity below 1.
  explicit COxaQueue(platform::LONG capacity);
  COxaQueue(const COxaQueue&) = delete;
  COxaQueue& operator=(const COxaQueue&) = delete;
  virtual ~COxaQueue();

  virtual bool Pop(OxaMsgPtr& msg, uint32_t timeoutMs);
  virtual bool Push(OxaMsgPtr& msg, uint32_t timeoutMs);
  // As Push, but to the front.
  virtual bool PushTop(OxaMsgPtr& msg, uint32_t timeoutMs);

  platform::LONG GetCapacity() const { return m_Capacity; }
  // Messages queued now (for traces and tests; it may change at once).
  size_t GetCount();

 protected:
  COxaQueue() = default;  // a queue without places: every push and pop fails at once

 private:
  bool Insert(OxaMsgPtr& msg, uint32_t timeoutMs, bool front);

  platform::LONG m_Capacity = 0;
  std::mutex m_Lock;
  std::condition_variable m_NotEmpty;
  std::condition_variable m_NotFull;
  // Under m_Lock: the threads waiting in Pop for a message and in Push for a place.
  int m_WaitingTakers = 0;
  int m_WaitingGivers = 0;
  std::deque<OxaMsgPtr> m_Messages;
};

// Traces every message it passes ("Push", "PushTop", "Pop").
class COxaMsgQueue : public COxaQueue {
 public:
  using COxaQueue::COxaQueue;

  bool Pop(OxaMsgPtr& msg, uint32_t timeoutMs) override;
  bool Push(OxaMsgPtr& msg, uint32_t timeoutMs) override;

 protected:
  COxaMsgQueue() = default;
};

class COxaMsgNullQueue : public COxaMsgQueue {
 public:
  COxaMsgNullQueue() = default;

  bool Pop(OxaMsgPtr& msg, uint32_t timeoutMs) override;
  bool Push(OxaMsgPtr& msg, uint32_t timeoutMs) override;
  bool PushTop(OxaMsgPtr& msg, uint32_t timeoutMs) override;
};
