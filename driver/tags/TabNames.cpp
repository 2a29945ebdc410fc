/*
 * Maintains a counted list of fixed-size names in the member block; the count, capped at
 * kMaxTabNames, decides which slots are joined.
 */
#include "driver/tags/TabNames.h"

#include <cstring>

#include "driver/core/DriverMembersC.h"
#include "framework/tags/SDKTextBuffers.h"

int32_t AddTabName(DriverMembersC& m, const char* name) {
  if (m.m_TabNameCount < 0 || m.m_TabNameCount >= DriverMembersC::kMaxTabNames) return -1;
  const int32_t index = m.m_TabNameCount++;
  SDKCopyText(m.m_TabNames[index], name, static_cast<int32_t>(DriverMembersC::kTabNameSize));
  return index;
}

std::string JoinTabNames(const DriverMembersC& m) {
  std::string text;
  for (int32_t k = 0; k < m.m_TabNameCount && k < DriverMembersC::kMaxTabNames; ++k) {
    if (k > 0) text += '|';
    // The read is bounded to one slot, so bytes without a terminator cannot run it into the next
    // name.
    text.append(m.m_TabNames[k], strnlen(m.m_TabNames[k], DriverMembersC::kTabNameSize));
  }
  return text;
}

void ClearTabNames(DriverMembersC& m) {
  m.m_TabNameCount = 0;
  std::memset(m.m_TabNames, 0, sizeof m.m_TabNames);
}
