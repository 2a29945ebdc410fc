/*
 * Works out a page's sheet and side, keeping the page count and last label between calls, so Next
 * must run once per page, in order.
 */
#include "host/isisscan/SideLabels.h"

namespace isisscan {

SideLabel SideLabels::Next(std::optional<int32_t> side, std::optional<int32_t> feedCount) {
  ++m_Pages;
  SideLabel label;
  label.back = side ? *side == 1 : m_Duplex && m_Pages % 2 == 0;
  if (feedCount && *feedCount > m_FeedBase) {
    // Feed count 7 over base 5 is sheet 2.
    label.sheet = static_cast<uint32_t>(int64_t{*feedCount} - m_FeedBase);
  } else if (side) {
    const bool sameSheet = m_Pages > 1 && label.back && !m_Last.back;
    label.sheet = sameSheet ? m_Last.sheet : m_Last.sheet + 1;
  } else {
    label.sheet = m_Duplex ? (m_Pages + 1) / 2 : m_Pages;
  }
  m_Last = label;
  return label;
}

}  // namespace isisscan
