#include "framework/queue/SDKMaxByteQueueC.h"

bool SDKMaxByteQueueC::OverBudget() const {
  if (m_limit == kNoLimit) return false;
  if (m_limit == 0) return m_dataItems != 0;
  return m_bytesHeld > m_limit;
}

void SDKMaxByteQueueC::Put(std::unique_ptr<SDKMsgC> item) {
  if (!item) throw static_cast<int32_t>(ZIZ_ERR_NOMEM);
  const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
  std::unique_lock lk(m_lock);
  // Counted before it is visible to takers, so that a take never subtracts bytes not yet added.
  if (data) {
    m_bytesHeld += data->GetSize();
    ++m_dataItems;
  }
  Append(std::move(item));
  AwaitProducerTurn(lk, [this] { return !OverBudget(); });
}

std::unique_ptr<SDKMsgC> SDKMaxByteQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  std::unique_ptr<SDKMsgC> item = SDKQueueC::Get(timeoutMs, abort, reserved);
  if (const SDKMsgDataBaseC* data = SDKMsgAsData(item.get())) {
    std::lock_guard lk(m_lock);
    const bool wasOver = OverBudget();
    m_bytesHeld -= data->GetSize();
    --m_dataItems;
    if (wasOver && !OverBudget()) platform::GetClock().NotifyAll(m_producers);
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
