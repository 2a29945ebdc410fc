#pragma once
// A list of page data messages that keeps the byte count of what it holds, so a page collected
// from the scan queue can be measured without walking it. One producer and one taker may share it.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "framework/queue/SDKMsgC.h"

class SDKMsgDataListC {
 public:
  SDKMsgDataListC() = default;
  // The messages still held go with the list.
  ~SDKMsgDataListC() = default;
  SDKMsgDataListC(const SDKMsgDataListC&) = delete;
  SDKMsgDataListC& operator=(const SDKMsgDataListC&) = delete;

  // The list owns the message from now on; a null message is refused with ZIZ_ERR_NOMEM.
  void PutBufferData(std::unique_ptr<SDKMsgDataBaseC> message);
  // The oldest message, or null when the list is empty.
  std::unique_ptr<SDKMsgDataBaseC> GetBufferData();
  uint64_t GetTotal() const;
  // Bytes of zeros GetAllData puts after the data.
  void SetPadding(uint32_t bytes);
  // Every message taken, its data copied in order into one message of GetTotal() + padding bytes;
  // -4500 when it cannot be made.
  std::unique_ptr<SDKMsgDataBaseC> GetAllData();
  bool IsEmpty() const;
  void Clear();

 private:
  mutable std::mutex m_Lock;
  std::deque<std::unique_ptr<SDKMsgDataBaseC>> m_Messages;
  uint64_t m_Total = 0;
  uint32_t m_Padding = 0;
};
