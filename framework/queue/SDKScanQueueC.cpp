/*
 * Put wraps page accounting round the byte-budget queue's own Put: a window start is counted
 * before the taker can see it, and a slot is spent after the window done is queued.
 */
#include "framework/queue/SDKScanQueueC.h"

void SDKScanQueueC::Put(std::unique_ptr<SDKMsgC> item) {
  if (!item) IsisThrow(ZIZ_ERR_NOMEM);
  const int32_t type = item->GetType();
  if (type == SDK_MSG_WINDOW_START) m_PageCount.fetch_add(1, std::memory_order_acq_rel);
  SDKMaxByteQueueC::Put(std::move(item));
  if (type != SDK_MSG_WINDOW_DONE) return;

  std::unique_lock lk(m_Lock);
  // This thread may be about to sleep, and a taker still waiting for a fuller batch could not free
  // the slot.
  if (m_PageSlots <= 0) SendHeldWake(lk);
  AwaitProducerTurn(lk, [this] { return m_PageSlots > 0; });
  --m_PageSlots;
}

void SDKScanQueueC::SetMaxPages(int32_t n) {
  if (n < 1) n = 1;
  std::lock_guard lk(m_Lock);
  m_MaxPages = n;
  m_PageSlots = n - 1;
  platform::GetClock().NotifyAll(m_Producers);
}

void SDKScanQueueC::PageTaken() {
  m_PageCount.fetch_sub(1, std::memory_order_acq_rel);
  {
    std::lock_guard lk(m_Lock);
    if (m_PageSlots >= m_MaxPages) return;
    ++m_PageSlots;
  }
  // After the unlock, as in Get.
  platform::GetClock().NotifyAll(m_Producers);
}
