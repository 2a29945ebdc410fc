#pragma once
// A queue with a budget for the bytes of page data waiting in it: a producer whose put leaves the
// queue over budget waits until enough data is taken (it overshoots by at most its own item):
// until half the limit is left, or a single item within the limit. So a producer ahead of its
// taker sleeps once per half budget, not once per item.
//
// The same holds for the taker with a taker batch set: a taker that emptied the queue and sleeps
// is woken by a data item only once the queued data reaches the batch, so that it takes several
// items per wake. Any other item (a page's start or end, a tag, an error, the end of the scan),
// the first data item after one, and a put that leaves its producer waiting for the budget wake
// it at once; data held back below the batch while its producer is busy elsewhere waits at most
// kHeldDataPollMs, the longest a taker then sleeps.

#include <condition_variable>
#include <cstdint>

#include "framework/SDKErrors.h"
#include "framework/queue/SDKQueueC.h"
#include "platform/time/Clock.h"

class SDKMaxByteQueueC : public SDKQueueC {
 public:
  // SetLimit(kNoLimit) (also written -1): producers never wait for the budget.
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

  // Queues the item, then waits while the queue is over budget. Throws the code given to
  // AbortProducers (the item stays queued) when the wait is given up.
  void Put(std::unique_ptr<SDKMsgC> item) override;

  // Byte limit: kNoLimit, or the bytes of data that may wait. 0 (the initial limit) makes every
  // producer wait until the queue holds no data at all, empty data items included.
  void SetLimit(uint32_t bytes);
  uint32_t GetLimit() const;
  uint64_t GetBytesHeld() const;

  static constexpr int64_t kHeldDataPollMs = 2;
  // Data bytes that wake a sleeping taker; 0 (the initial batch): every item wakes it.
  void SetTakerBatch(uint32_t bytes);
  uint32_t GetTakerBatch() const;

  // While a hold lasts, items put wake no taker: the hold's end wakes it once for them all. For a
  // producer that queues a run of items with nothing to wait for between them (a page's tags), so
  // that its taker is not woken, and on one core switched to, for each. A put that leaves its
  // producer waiting (for the budget, or a page) wakes the taker first. Holds may nest.
  class TakerWakeHold {
   public:
    explicit TakerWakeHold(SDKMaxByteQueueC& queue) : m_Queue(queue) { m_Queue.HoldTakerWake(); }
    ~TakerWakeHold() { m_Queue.ReleaseTakerWake(); }
    TakerWakeHold(const TakerWakeHold&) = delete;
    TakerWakeHold& operator=(const TakerWakeHold&) = delete;

   private:
    SDKMaxByteQueueC& m_Queue;
  };
  void HoldTakerWake();
  void ReleaseTakerWake();

  // Ends every producer wait, now and until ResumeProducers: a producer that waits or would wait
  // for the budget (or, in SDKScanQueueC, for a page) throws code after its item was queued.
  // Releases a producer whose taker is gone, for example when a scan is torn down. A code of 0
  // counts as ERR_QUEUE_TIMEOUT.
  void AbortProducers(int32_t code = ERR_QUEUE_TIMEOUT);
  void ResumeProducers();

 protected:
  // With m_Lock held by lk: waits on m_Producers until ready() holds; throws the abort code when
  // producers are aborted and ready() does not hold.
  template <class Ready>
  void AwaitProducerTurn(std::unique_lock<std::mutex>& lk, Ready ready);

  // Every producer wait (budget, pages) parks here; notify it with NotifyAll.
  std::condition_variable m_Producers;

  // With m_Lock held by lk, before a producer waits: a wake held back is sent now, since the
  // producer waits for the taker. Leaves lk locked.
  void SendHeldWake(std::unique_lock<std::mutex>& lk);

  // A data item taken gives back its bytes; the producers wake when that reaches the low water.
  bool Taken(const SDKMsgC& item) override;
  // After the unlock: a producer woken on this core would find the lock held and sleep again.
  void WakeProducers() override;

 private:
  bool OverBudget() const;
  bool AtLowWater() const;  // where a producer waiting for the budget goes on

  uint32_t m_Limit = 0;
  uint64_t m_BytesHeld = 0;
  uint32_t m_DataItems = 0;
  int32_t m_AbortCode = 0;  // non-zero while producers are aborted
  uint32_t m_TakerBatch = 0;
  bool m_Streaming = false;  // the last item put was data: a sleeping taker waits bounded
  int32_t m_WakeHolds = 0;   // holds in force
  bool m_WakeHeld = false;   // a wake was held back since the last one sent
};

template <class Ready>
void SDKMaxByteQueueC::AwaitProducerTurn(std::unique_lock<std::mutex>& lk, Ready ready) {
  platform::GetClock().WaitFor(lk, m_Producers, platform::kInfinite, [&] { return ready() || m_AbortCode != 0; });
  if (!ready()) IsisThrow(m_AbortCode);
}
