#include "framework/queue/SDKScanQueueC.h"

void SDKScanQueueC::Put(std::unique_ptr<SDKMsgC> item) {
  if (!item) IsisThrow(ZIZ_ERR_NOMEM);
  const int32_t type = item->GetType();
  if (type == SDK_MSG_WINDOW_START) m_pageCount.fetch_add(1, std::memory_order_acq_rel);
  SDKMaxByteQueueC::Put(std::move(item));
  if (type != SDK_MSG_WINDOW_DONE) return;

  std::unique_lock lk(m_lock);
  AwaitProducerTurn(lk, [this] { return m_pageSlots > 0; });
  --m_pageSlots;
}

void SDKScanQueueC::SetMaxPages(int32_t n) {
  if (n < 1) n = 1;
  std::lock_guard lk(m_lock);
  m_maxPages = n;
  m_pageSlots = n - 1;
  platform::GetClock().NotifyAll(m_producers);
}

void SDKScanQueueC::PageTaken() {
  m_pageCount.fetch_sub(1, std::memory_order_acq_rel);
  std::lock_guard lk(m_lock);
  if (m_pageSlots < m_maxPages) {
    ++m_pageSlots;
    platform::GetClock().NotifyAll(m_producers);
  }
}
