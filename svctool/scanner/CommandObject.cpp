/*
 * Holds the parts transports share: the candidate name lookup, and vector overloads that forward
 * to the pointer versions.
 */
#include "svctool/scanner/CommandObject.h"

std::string CCommandObject::GetDeviceName(size_t index) const {
  if (!m_Candidates || index >= m_Candidates->size()) return {};
  return (*m_Candidates)[index];
}

// The vector's size is the transfer length, so the caller must size it beforehand.
void CCommandObject::ExecuteIn(const CCDB& cdb, std::vector<uint8_t>& data) {
  ExecuteIn(cdb, data.data(), static_cast<uint32_t>(data.size()));
}

void CCommandObject::ExecuteOut(const CCDB& cdb, const std::vector<uint8_t>& data) {
  ExecuteOut(cdb, data.data(), static_cast<uint32_t>(data.size()));
}

int CCommandObject::SetDeviceName(const std::string& name) {
  m_DeviceName = name;
  return 1;
}
