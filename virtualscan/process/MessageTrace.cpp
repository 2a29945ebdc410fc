/*
 * Copies what a trace line shows out of a message, then writes the line from that copy. Construct
 * the trace before the message changes hands; Write() itself no longer reads the message.
 */
#include "virtualscan/process/MessageTrace.h"

#include <algorithm>

#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/raster/ImageRaster.h"

COxaMsgTrace::COxaMsgTrace(const COxaMsg* msg) {
  COxaLog* log = COxaLog::GetInstance();
  m_On = msg && log && log->IsEnabled();
  if (!m_On) return;
  m_Msg.Address = msg;
  m_Msg.Id = msg->GetID();
  // An image message without a piece fails this test and matches no later cast, so its line shows
  // only address and id.
  if (const auto* image = dynamic_cast<const COxaImgMsg*>(msg); image && image->Get()) {
    const VSImageInfo& info = image->Get()->Info();
    m_Msg.Width = info.Width;
    m_Msg.Height = info.Height;
    m_Msg.XRes = info.XRes;
  } else if (const auto* result = dynamic_cast<const COxaTagPtrMsg<COxaReadData>*>(msg)) {
    m_Msg.TagId = result->GetTagID();
    if (const COxaReadData* page = result->Get()) {
      // By field number; a field the page is too short for shows 0.
      for (const auto& row : COxaReadData::Table()) {
        const auto number = static_cast<size_t>(row.id);
        if (number < m_Msg.Fields.size() && page->HoldsField(row.id)) {
          m_Msg.Fields[number] = page->GetDataContent(row.id);
        }
      }
    }
  } else if (const auto* tag = dynamic_cast<const COxaTagMsg*>(msg)) {
    // Must stay behind the result-page cast: those messages are tag messages too and would lose
    // their fields here.
    m_Msg.TagId = tag->GetTagID();
  } else if (const auto* error = dynamic_cast<const COxaErrorMsg*>(msg)) {
    const auto bytes = error->GetSense().Bytes();
    m_Msg.SenseLength = static_cast<uint32_t>(std::min(bytes.size(), m_Sense.size()));
    std::copy_n(bytes.begin(), m_Msg.SenseLength, m_Sense.begin());
  }
}

void COxaMsgTrace::Write(const char* direction) {
  if (!m_On) return;
  // Points into this object's own buffer, or is null when no sense was copied.
  m_Msg.Sense = m_Msg.SenseLength ? m_Sense.data() : nullptr;
  COxaLog::GetInstance()->WriteMessage(direction, m_Msg);
}
