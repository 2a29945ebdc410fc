#include "framework/queue/SDKMaxByteQueueC.h"

bool SDKMaxByteQueueC::OverBudget() const {
  if (m_Limit == kNoLimit) return false;
  if (m_Limit == 0) return m_DataItems != 0;
  return m_BytesHeld > m_Limit;
}

bool SDKMaxByteQueueC::AtLowWater() const {
  if (m_Limit == kNoLimit) return true;
  if (m_Limit == 0) return m_DataItems == 0;
  // A producer woken at every take would trade places with the taker item by item. With one item
  // left the taker would soon run dry, so that is low enough too.
  return m_BytesHeld <= m_Limit / 2 || (m_DataItems <= 1 && m_BytesHeld <= m_Limit);
}

void SDKMaxByteQueueC::Put(std::unique_ptr<SDKMsgC> item) {
  if (!item) IsisThrow(ZIZ_ERR_NOMEM);
  const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
  std::unique_lock lk(m_Lock);
  // Counted before it is visible to takers, so that a take never subtracts bytes not yet added.
  if (data) {
    m_BytesHeld += data->GetSize();
    ++m_DataItems;
  }
  Append(std::move(item));
  const bool over = OverBudget();
  bool wake = true;
  if (m_TakerBatch != 0) {
    // The first data item after another kind wakes a taker whose sleep may be unbounded; from
    // then on it sleeps bounded, and data below the batch may wait for the next put.
    if (data) wake = !m_Streaming || over || m_BytesHeld >= m_TakerBatch;
    m_Streaming = data != nullptr;
    m_TakerPollMs = m_Streaming ? kHeldDataPollMs : platform::kInfinite;
  }
  if (m_WakeHolds > 0 && !over) {
    m_WakeHeld = m_WakeHeld || wake;
    wake = false;
  } else if (wake) {
    m_WakeHeld = false;
  }
  lk.unlock();
  if (wake) WakeTaker();
  if (!over) return;
  lk.lock();
  AwaitProducerTurn(lk, [this] { return AtLowWater(); });
}

void SDKMaxByteQueueC::HoldTakerWake() {
  std::lock_guard lk(m_Lock);
  ++m_WakeHolds;
}

void SDKMaxByteQueueC::ReleaseTakerWake() {
  std::unique_lock lk(m_Lock);
  if (m_WakeHolds > 0) --m_WakeHolds;
  if (m_WakeHolds > 0 || !m_WakeHeld) return;
  m_WakeHeld = false;
  lk.unlock();
  WakeTaker();
}

void SDKMaxByteQueueC::SendHeldWake(std::unique_lock<std::mutex>& lk) {
  if (!m_WakeHeld) return;
  m_WakeHeld = false;
  lk.unlock();
  WakeTaker();
  lk.lock();
}

bool SDKMaxByteQueueC::Taken(const SDKMsgC& item) {
  const SDKMsgDataBaseC* data = SDKMsgAsData(&item);
  if (!data) return false;
  const bool wasHigh = !AtLowWater();
  m_BytesHeld -= data->GetSize();
  --m_DataItems;
  return wasHigh && AtLowWater();
}

void SDKMaxByteQueueC::WakeProducers() { platform::GetClock().NotifyAll(m_Producers); }

void SDKMaxByteQueueC::SetLimit(uint32_t bytes) {
  std::lock_guard lk(m_Lock);
  m_Limit = bytes;
  platform::GetClock().NotifyAll(m_Producers);
}

uint32_t SDKMaxByteQueueC::GetLimit() const {
  std::lock_guard lk(m_Lock);
  return m_Limit;
}

void SDKMaxByteQueueC::SetTakerBatch(uint32_t bytes) {
  bool mayHold;
  {
    std::lock_guard lk(m_Lock);
    mayHold = m_Streaming;
    m_TakerBatch = bytes;
    m_Streaming = false;
    m_TakerPollMs = platform::kInfinite;
  }
  if (mayHold) WakeTaker();  // nothing queued stays held back under the new batch
}

uint32_t SDKMaxByteQueueC::GetTakerBatch() const {
  std::lock_guard lk(m_Lock);
  return m_TakerBatch;
}

uint64_t SDKMaxByteQueueC::GetBytesHeld() const {
  std::lock_guard lk(m_Lock);
  return m_BytesHeld;
}

void SDKMaxByteQueueC::AbortProducers(int32_t code) {
  std::lock_guard lk(m_Lock);
  m_AbortCode = code != 0 ? code : ERR_QUEUE_TIMEOUT;
  platform::GetClock().NotifyAll(m_Producers);
}

void SDKMaxByteQueueC::ResumeProducers() {
  std::lock_guard lk(m_Lock);
  m_AbortCode = 0;
}
