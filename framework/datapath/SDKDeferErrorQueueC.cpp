/*
 * Holds back the items from a window start on until data, a finished window, a batch separator or
 * the end of the scan shows how it went, then releases them in order. Get loops over the queue
 * below: m_Holding keeps m_Ready closed, and m_Discard drops a skipped page's items instead of
 * queueing them.
 */
#include "framework/datapath/SDKDeferErrorQueueC.h"

#include "framework/datapath/SDKDataPathTags.h"

using datapath::ItemRole;

std::unique_ptr<SDKMsgC> SDKDeferErrorQueueC::HoldOrPass(std::unique_ptr<SDKMsgC> item) {
  if (m_Discard) return nullptr;
  if (!m_Holding) return item;
  m_Ready.Put(std::move(item));
  return nullptr;
}

std::unique_ptr<SDKMsgC> SDKDeferErrorQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  for (;;) {
    if (!m_Holding && !m_Ready.IsEmpty()) return m_Ready.TryGet();
    std::unique_ptr<SDKMsgC> item = SDKScanQueueC::Get(timeoutMs, abort, reserved);
    if (!item) return nullptr;

    switch (datapath::RoleOf(*item)) {
      case ItemRole::kWindowStart:
        m_Holding = true;
        break;
      case ItemRole::kWindowDone:
        if (m_Discard) {
          PageTaken();
          continue;
        }
        m_Holding = false;
        m_Ready.Put(std::move(item));
        continue;
      case ItemRole::kData:
        if (m_Discard) continue;
        // Data goes behind the held items and opens the queue, so the loop's first line hands out
        // the oldest item first.
        m_Holding = false;
        m_Ready.Put(std::move(item));
        continue;
      case ItemRole::kTagLong: {
        const SDKMsgTagLongC* tag = datapath::AsTagLong(item.get());
        if (tag->GetTag() == sdktag::kHoldWindow) {
          // The tag itself is held too, as it goes on to HoldOrPass.
          m_Holding = true;
        } else if (tag->GetTag() == sdktag::kSkipPage) {
          m_Discard = tag->GetValue() != 0;
          if (m_Discard) m_Ready.Clear();
          continue;
        }
        break;
      }
      case ItemRole::kBatchSeparator:
        if (!m_Holding) return item;
        m_Holding = false;
        m_Ready.Put(std::move(item));
        continue;
      case ItemRole::kEnd:
        // The scan ends: a skip or a hold does not reach into the next one.
        m_Discard = false;
        if (item->GetType() == SDK_MSG_SCAN_DONE) {
          m_Holding = false;
          m_Ready.Put(std::move(item));
          continue;
        }
        // Any other end replaces the held items: they are dropped and the taker gets the end at
        // once.
        if (m_Holding) m_Ready.Clear();
        m_Holding = false;
        return item;
      case ItemRole::kOther:
        if (item->GetType() == SDK_MSG_NEXTPAGE) {
          if (!m_Discard) return item;
          m_Discard = false;
          // A window start inside the skipped page may have set the hold, which must not carry
          // over to the next page.
          m_Holding = false;
          continue;
        }
        break;
    }
    if (std::unique_ptr<SDKMsgC> out = HoldOrPass(std::move(item))) return out;
  }
}
