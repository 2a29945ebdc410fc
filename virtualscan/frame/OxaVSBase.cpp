/*
 * Carries state between the driver's calls and the scanner object: sense bytes in and out, the
 * error text and the error callback. Sense pages, callback and text have a mutex apiece, so work
 * on one does not hold up the others. Incoming sense goes to the SCANNER page, while GetSenseData
 * reads the DRIVER page, which SetSensePage can fill.
 */
#include "virtualscan/frame/OxaVSBase.h"

#include <algorithm>
#include <cstring>

namespace {
thread_local uint64_t t_SenseReports = 0;
}  // namespace

COxaVSBase::COxaVSBase() = default;

uint64_t COxaVSBase::SenseReportsOnThisThread() { return t_SenseReports; }

bool COxaVSBase::SetSenseData(const uint8_t* sense, uint32_t length) {
  // Per thread, so it needs no lock; the call counts even when Copy returns false.
  ++t_SenseReports;
  std::lock_guard lock(m_SenseLock);
  return m_RequestSense[SCANNER].Copy(sense, std::min(length, kSenseCap));
}

bool COxaVSBase::GetSenseData(uint8_t* buffer, uint32_t length) {
  std::lock_guard lock(m_SenseLock);
  COxaRequestSenseData& page = m_RequestSense[DRIVER];
  if (!page.Seek(0, rst::OXA_SEEK_SET)) return false;
  return page.Read(buffer, length) == length;
}

void COxaVSBase::SetNotifyErrorInfo(VSNotifyCallback function, void* user) {
  std::lock_guard lock(m_NotifyLock);
  m_NotifyFunction = function;
  m_NotifyUser = user;
}

void COxaVSBase::SetErrorText(std::string text) {
  std::lock_guard lock(m_ErrorTextLock);
  m_ErrorText = std::move(text);
}

std::string COxaVSBase::GetErrorText() {
  std::lock_guard lock(m_ErrorTextLock);
  return m_ErrorText;
}

int32_t COxaVSBase::NotifyError(int32_t code) {
  VSNotifyCallback function;
  void* user;
  {
    // The pair is copied under the lock and called after its release, so a callback may itself
    // call SetNotifyErrorInfo without deadlock.
    std::lock_guard lock(m_NotifyLock);
    function = m_NotifyFunction;
    user = m_NotifyUser;
  }
  if (function) function(code, user);
  return code;
}

COxaRequestSenseData COxaVSBase::GetSensePage(uint32_t which) {
  std::lock_guard lock(m_SenseLock);
  // at() throws std::out_of_range for an index above 1.
  return m_RequestSense.at(which);
}

void COxaVSBase::SetSensePage(uint32_t which, const COxaRequestSenseData& page) {
  std::lock_guard lock(m_SenseLock);
  m_RequestSense.at(which) = page;
}

bool COxaVSBase::SetDriverRecord(const VSDriverInformation& information) {
  // A refused record leaves the earlier one in place.
  if (!information.write || !information.read || !information.noData || !information.context ||
      information.maxTransferBytes == 0) {
    return false;
  }
  m_DriverInformation = information;
  return true;
}
