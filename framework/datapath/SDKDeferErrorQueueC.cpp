#include "framework/datapath/SDKDeferErrorQueueC.h"

#include "framework/datapath/SDKDataPathTags.h"

using datapath::ItemRole;

std::unique_ptr<SDKMsgC> SDKDeferErrorQueueC::HoldOrPass(std::unique_ptr<SDKMsgC> item) {
  if (m_discard) return nullptr;
  if (!m_holding) return item;
  m_ready.Put(std::move(item));
  return nullptr;
}

std::unique_ptr<SDKMsgC> SDKDeferErrorQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  for (;;) {
    if (!m_holding && !m_ready.IsEmpty()) return m_ready.TryGet();
    std::unique_ptr<SDKMsgC> item = SDKScanQueueC::Get(timeoutMs, abort, reserved);
    if (!item) return nullptr;

    switch (datapath::RoleOf(*item)) {
      case ItemRole::kWindowStart:
        m_holding = true;
        break;
      case ItemRole::kWindowDone:
        if (m_discard) {
          PageTaken();
          continue;
        }
        m_holding = false;
        m_ready.Put(std::move(item));
        continue;
      case ItemRole::kData:
        if (m_discard) continue;
        m_holding = false;
        m_ready.Put(std::move(item));
        continue;
      case ItemRole::kTagLong: {
        const SDKMsgTagLongC* tag = datapath::AsTagLong(item.get());
        if (tag->GetTag() == sdktag::kHoldWindow) {
          m_holding = true;
        } else if (tag->GetTag() == sdktag::kSkipPage) {
          m_discard = tag->GetValue() != 0;
          if (m_discard) m_ready.Clear();
          continue;
        }
        break;
      }
      case ItemRole::kBatchSeparator:
        if (!m_holding) return item;
        m_holding = false;
        m_ready.Put(std::move(item));
        continue;
      case ItemRole::kEnd:
        // The scan ends: a skip or a hold does not reach into the next one.
        m_discard = false;
        if (item->GetType() == SDK_MSG_SCAN_DONE) {
          m_holding = false;
          m_ready.Put(std::move(item));
          continue;
        }
        if (m_holding) m_ready.Clear();
        m_holding = false;
        return item;
      case ItemRole::kOther:
        if (item->GetType() == SDK_MSG_NEXTPAGE) {
          if (!m_discard) return item;
          m_discard = false;
          m_holding = false;
          continue;
        }
        break;
    }
    if (std::unique_ptr<SDKMsgC> out = HoldOrPass(std::move(item))) return out;
  }
}
