#include "framework/queue/SDKMaxByteQueueC.h"

bool SDKMaxByteQueueC::OverBudget() const {
  if (m_limit == kNoLimit) return false;
  if (m_limit == 0) return m_dataItems != 0;
  return m_bytesHeld > m_limit;
}

bool SDKMaxByteQueueC::AtLowWater() const {
  if (m_limit == kNoLimit) return true;
  if (m_limit == 0) return m_dataItems == 0;
  // A producer woken at every take would trade places with the taker item by item. With one item
  // left the taker would soon run dry, so that is low enough too.
  return m_bytesHeld <= m_limit / 2 || (m_dataItems <= 1 && m_bytesHeld <= m_limit);
}

void SDKMaxByteQueueC::Put(std::unique_ptr<SDKMsgC> item) {
  if (!item) IsisThrow(ZIZ_ERR_NOMEM);
  const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
  std::unique_lock lk(m_lock);
  // Counted before it is visible to takers, so that a take never subtracts bytes not yet added.
  if (data) {
    m_bytesHeld += data->GetSize();
    ++m_dataItems;
  }
  Append(std::move(item));
  if (OverBudget()) AwaitProducerTurn(lk, [this] { return AtLowWater(); });
}

std::unique_ptr<SDKMsgC> SDKMaxByteQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  std::unique_ptr<SDKMsgC> item = SDKQueueC::Get(timeoutMs, abort, reserved);
  if (const SDKMsgDataBaseC* data = SDKMsgAsData(item.get())) {
    std::lock_guard lk(m_lock);
    const bool wasHigh = !AtLowWater();
    m_bytesHeld -= data->GetSize();
    --m_dataItems;
    if (wasHigh && AtLowWater()) platform::GetClock().NotifyAll(m_producers);
  }
  return item;
}

void SDKMaxByteQueueC::SetLimit(uint32_t bytes) {
  std::lock_guard lk(m_lock);
  m_limit = bytes;
  platform::GetClock().NotifyAll(m_producers);
}

uint32_t SDKMaxByteQueueC::GetLimit() const {
  std::lock_guard lk(m_lock);
  return m_limit;
}

uint64_t SDKMaxByteQueueC::GetBytesHeld() const {
  std::lock_guard lk(m_lock);
  return m_bytesHeld;
}

void SDKMaxByteQueueC::AbortProducers(int32_t code) {
  std::lock_guard lk(m_lock);
  m_abortCode = code != 0 ? code : ERR_QUEUE_TIMEOUT;
  platform::GetClock().NotifyAll(m_producers);
}

void SDKMaxByteQueueC::ResumeProducers() {
  std::lock_guard lk(m_lock);
  m_abortCode = 0;
}
