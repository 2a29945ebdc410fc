/*
 * Keeps messages in arrival order, with a running byte total that changes under the same lock as
 * the deque, so the two agree whenever the lock is free. Messages leave one at a time from the
 * front, or all together, joined into one buffer. The padding is a setting, not content: taking or
 * clearing the messages leaves it in force.
 */
#include "driver/filter/MsgDataList.h"

#include <cstring>
#include <limits>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/core/TraceLog.h"
#include "driver/pipeline/CreateMsgData.h"
#include "framework/SDKErrors.h"

void SDKMsgDataListC::PutBufferData(std::unique_ptr<SDKMsgDataBaseC> message) {
  if (!message) IsisThrow(ZIZ_ERR_NOMEM);
  // Read before the move below empties the pointer.
  const uint32_t size = message->GetSize();
  uint64_t total = 0;
  {
    std::lock_guard lock(m_Lock);
    m_Messages.push_back(std::move(message));
    total = m_Total += size;
  }
  if (IsTraceLogOn()) {
    WriteTraceLogF("SDKMsgDataListC::PutBufferData %d(Total = %lld)", static_cast<int32_t>(size),
                   static_cast<long long>(total));
  }
}

std::unique_ptr<SDKMsgDataBaseC> SDKMsgDataListC::GetBufferData() {
  std::unique_ptr<SDKMsgDataBaseC> message;
  uint64_t total = 0;
  {
    std::lock_guard lock(m_Lock);
    if (m_Messages.empty()) return nullptr;
    message = std::move(m_Messages.front());
    m_Messages.pop_front();
    // Subtracts the size the message reports now, so it must not change while the list holds it:
    // put in at 100 and cut to 60, it would leave 40 in the total.
    total = m_Total -= message->GetSize();
  }
  if (IsTraceLogOn()) {
    WriteTraceLogF("SDKMsgDataListC::GetBufferData %d(Total = %lld)", static_cast<int32_t>(message->GetSize()),
                   static_cast<long long>(total));
  }
  return message;
}

uint64_t SDKMsgDataListC::GetTotal() const {
  std::lock_guard lock(m_Lock);
  return m_Total;
}

bool SDKMsgDataListC::IsEmpty() const {
  std::lock_guard lock(m_Lock);
  return m_Messages.empty();
}

void SDKMsgDataListC::Clear() {
  std::lock_guard lock(m_Lock);
  m_Messages.clear();
  m_Total = 0;
}

void SDKMsgDataListC::SetPadding(uint32_t bytes) {
  std::lock_guard lock(m_Lock);
  m_Padding = bytes;
}

std::unique_ptr<SDKMsgDataBaseC> SDKMsgDataListC::GetAllData() {
  std::lock_guard lock(m_Lock);
  // Summed in 64 bits so that the cast below cannot wrap: 4294967290 bytes plus 10 of padding
  // would become 4.
  const uint64_t size = m_Total + m_Padding;
  if (size > std::numeric_limits<uint32_t>::max()) {
    OxaClassLib::WriteTraceF("%s(%d) : ZIZ_ERR_NOMEM", __FILE__, __LINE__);
    IsisThrow(ZIZ_ERR_NOMEM);
  }
  // The list is emptied only after the copy, so a throw up to here leaves every message in place.
  std::unique_ptr<SDKMsgDataBaseC> all = CreateSDKMsgDataCWithRetry(static_cast<uint32_t>(size));
  uint8_t* at = all->GetData();
  for (const std::unique_ptr<SDKMsgDataBaseC>& message : m_Messages) {
    if (message->GetSize() == 0) continue;
    std::memcpy(at, message->GetData(), message->GetSize());
    at += message->GetSize();
  }
  std::memset(at, 0, m_Padding);
  m_Messages.clear();
  m_Total = 0;
  return all;
}
