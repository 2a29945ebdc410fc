/*
 * Gives the device interface its neutral behaviour, that of a simulated device which is listed
 * once, reads zeros and needs no lock, and keeps the reference count that the transports share.
 * AddRef and Release pair up around each use of a device and call the virtual LockDevice and
 * UnlockDevice, so a transport supplies just the lock itself.
 */
#include "framework/device/SDKDevC.h"

#include <cstring>

#include "framework/SDKErrors.h"

void SDKDevC::Initialize(uint32_t) {}
void SDKDevC::Terminate() {}
void SDKDevC::RescanBus() {}
void SDKDevC::SelectDevice(std::string_view) {}
void SDKDevC::CloseDevice() {}
int32_t SDKDevC::SetTimeout(int32_t milliseconds) { return milliseconds; }

void SDKDevC::StartEnum() { m_EnumDone = false; }

// StartEnum arms the one entry again; either pointer may be null when the caller does not want
// that text.
bool SDKDevC::NextDevice(std::string* name, std::string* description) {
  if (m_EnumDone) return false;
  m_EnumDone = true;
  if (name) *name = "None";
  if (description) *description = "n/a";
  return true;
}

bool SDKDevC::Match(std::string_view, std::string_view, int32_t) { return true; }
bool SDKDevC::AcceptStiDevice(const SDKStiDeviceRecord&) { return false; }

int32_t SDKDevC::ReadData(uint8_t* buffer, int32_t length) {
  if (buffer && length > 0) std::memset(buffer, 0, static_cast<size_t>(length));
  return 0;
}

void SDKDevC::SendData(const uint8_t*, int32_t) {}

int32_t SDKDevC::CheckError(int32_t code, const SDKStatusBlock*) {
  if (code < 0) IsisThrow(code);
  return code;
}

void* SDKDevC::SetUserPointer(void* pointer) {
  m_UserPointer.store(pointer);
  return pointer;
}

uint32_t SDKDevC::GetAspiVersion() { return 0; }
uint32_t SDKDevC::SaveAddress() { return 0; }
void SDKDevC::RestoreAddress() {}
int32_t SDKDevC::SetScanActive(int32_t) { return 0; }
void SDKDevC::LockDevice() {}
void SDKDevC::UnlockDevice() {}

void SDKDevC::AddRef() {
  // The mutex is recursive, so a LockDevice override may call GetRefCount or AddRef on the same
  // thread without blocking itself.
  std::lock_guard g(m_Section);
  ++m_RefCount;
  try {
    LockDevice();
  } catch (...) {
    // A lock that was not taken is no reference: else the count would never return to zero and
    // the next lock would stay held.
    --m_RefCount;
    throw;
  }
}

void SDKDevC::Release() {
  std::lock_guard g(m_Section);
  if (m_RefCount <= 0) {
    m_RefCount = 0;
    IsisThrow(ERR_DEVICE_REFCOUNT);
  }
  // With two users the first Release leaves 1 and keeps the lock; the second reaches 0 and gives
  // it back.
  if (--m_RefCount == 0) UnlockDevice();
}

int32_t SDKDevC::GetRefCount() const {
  std::lock_guard g(m_Section);
  return m_RefCount;
}
