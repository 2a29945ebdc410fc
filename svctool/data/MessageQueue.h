#pragma once
// A first-in-first-out queue of messages between the tool's threads; it owns what it holds.
//
// A waiting take never outlives the queue's producers: a producer thread holds a ProducerScope
// for as long as it may post, and when the last scope ends (or Close is called, for a cancelled
// job) every waiting take returns with what is there, or with nothing once the queue is empty.
// Waits go through the process clock, so tests of time-outs run in virtual time.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "svctool/data/Message.h"

class CMsgBuffer;

class CMessageQueue {
 public:
  CMessageQueue() = default;
  ~CMessageQueue() = default;
  CMessageQueue(const CMessageQueue&) = delete;
  CMessageQueue& operator=(const CMessageQueue&) = delete;

  // Held by a thread that posts into the queue; the queue is open while one is held.
  class ProducerScope {
   public:
    explicit ProducerScope(CMessageQueue& queue);
    ~ProducerScope();
    ProducerScope(const ProducerScope&) = delete;
    ProducerScope& operator=(const ProducerScope&) = delete;

   private:
    CMessageQueue& m_Queue;
  };

  // Appends at the tail; a null message may be posted (a take returns it as null).
  void Post(std::unique_ptr<CMessage> message);
  // A new report text (id 56).
  void PostString(std::string_view text);

  // The head. Without wait: null when the queue is empty. With wait: waits for a message; null
  // only when the queue is empty and closed (its producers ended).
  std::unique_ptr<CMessage> Get(bool wait);
  // Takes (waiting) and deletes messages until one of the type arrived, and deletes that one too.
  // False when the producers ended first.
  bool WaitFor(int type);
  // Deletes every message now in the queue.
  void RemoveAll();

  // The total size of the data blocks (type 5) now in the queue.
  size_t GetDataSize();
  // Sizes `out` to GetDataSize(), then takes (waiting) messages until that many bytes arrived,
  // appending the bytes of each data block in queue order and deleting every message taken.
  // False when the producers ended first (`out` then holds what arrived).
  bool PopData(CMsgBuffer& out);
  // PopData into a temporary array, then at most out.size() bytes into out.
  bool PopDataTo(std::span<uint8_t> out);

  // Ends every wait now and to come, as the end of the last producer does.
  void Close();
  // Open again for a new job (a ProducerScope opens it too).
  void Reopen();
  bool IsClosed();
  size_t GetCount();

 private:
  // The head (which may be a posted null); nullopt when the queue is empty (and, waiting, closed).
  std::optional<std::unique_ptr<CMessage>> TakeLocked(std::unique_lock<std::mutex>& lock, bool wait);

  std::mutex m_Lock;
  std::condition_variable m_Arrived;
  std::deque<std::unique_ptr<CMessage>> m_List;
  int m_Producers = 0;
  bool m_Closed = false;
};
