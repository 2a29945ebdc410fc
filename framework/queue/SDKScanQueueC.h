#pragma once
// The scan queue: a byte-budget queue that also limits how many finished pages may wait in it.
// A window start counts a page; after putting a window done the producer waits for a free page
// slot, which the taker gives back with PageTaken. Its taker, faster than the device's reads,
// is woken in batches of kTakerBatch data bytes (see SDKMaxByteQueueC), not after every item.

#include <atomic>
#include <cstdint>

#include "framework/queue/SDKMaxByteQueueC.h"

class SDKScanQueueC : public SDKMaxByteQueueC {
 public:
  // Half the default 2 MB budget, where a producer waiting for it goes on: a taker faster than
  // its producer sleeps once per megabyte; each sleep and wake costs both threads a few
  // microseconds.
  static constexpr uint32_t kTakerBatch = 1024 * 1024;

  SDKScanQueueC() { SetTakerBatch(kTakerBatch); }

  void Put(std::unique_ptr<SDKMsgC> item) override;

  // n - 1 finished pages pass without waiting; the n-th waits for a PageTaken. Below 1 counts as
  // 1. Until it is first called no page passes. Meant for the start of a scan, while no producer
  // waits.
  void SetMaxPages(int32_t n);
  // A page left the queue: one page less counted, one page slot free (never more than n).
  void PageTaken();
  // Pages counted in the queue; PageTaken may take it below 0.
  int32_t GetPageCount() const { return m_PageCount.load(std::memory_order_acquire); }
  void ResetPageCount() { m_PageCount.store(0, std::memory_order_release); }

 private:
  std::atomic<int32_t> m_PageCount{0};
  int32_t m_PageSlots = 0;  // free page slots, under m_Lock
  int32_t m_MaxPages = 1;
};
