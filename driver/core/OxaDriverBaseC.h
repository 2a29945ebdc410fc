#pragma once
// The framework driver joined with the framework's STI pass-through device, so that the driver
// object is itself the device: the framework's device calls on the driver reach the pass-through,
// except six operations that the maker's classes decide:
//
//   device operation   OxaDriverBaseC            OxaDriverC and BrskDriverC
//   SetTimeout         the pass-through's        DeviceSetTimeout (the command layer's time-out)
//   Match              the pass-through's        DeviceMatch (Match)
//   AcceptStiDevice    none: must be supplied    DeviceAcceptSti (MatchSTI)
//   CheckError         the pass-through's        DeviceCheckError
//   LockDevice         the pass-through's        DeviceLock (through the STI thread)
//   UnlockDevice       the pass-through's        DeviceUnlock
//
// The device is composed, not inherited: OxaDeviceC is the pass-through whose six operations
// forward to these virtual operations of the driver, so the driver's answers also take effect
// inside the pass-through's own enumeration and command execution.

#include <cstdint>
#include <string_view>

#include "framework/device/SDKSTIPassthroughC.h"
#include "framework/driver/SDKDriverBaseC.h"

class OxaDriverBaseC;

class OxaDeviceC final : public SDKSTIPassthroughC {
 public:
  explicit OxaDeviceC(OxaDriverBaseC& driver) : m_Driver(driver) {}

  int32_t SetTimeout(int32_t milliseconds) override;
  bool Match(std::string_view hex, std::string_view mask, int32_t length) override;
  bool AcceptStiDevice(const SDKStiDeviceRecord& record) override;
  int32_t CheckError(int32_t code, const SDKStatusBlock* block) override;
  void LockDevice() override;
  void UnlockDevice() override;

  // The pass-through's own answers, for the driver's defaults.
  int32_t PassThroughSetTimeout(int32_t milliseconds) { return SDKSTIPassthroughC::SetTimeout(milliseconds); }
  bool PassThroughMatch(std::string_view hex, std::string_view mask, int32_t length) {
    return SDKSTIPassthroughC::Match(hex, mask, length);
  }
  int32_t PassThroughCheckError(int32_t code, const SDKStatusBlock* block) {
    return SDKSTIPassthroughC::CheckError(code, block);
  }
  void PassThroughLock() { SDKSTIPassthroughC::LockDevice(); }
  void PassThroughUnlock() { SDKSTIPassthroughC::UnlockDevice(); }

 private:
  OxaDriverBaseC& m_Driver;
};

class OxaDriverBaseC : public SDKDriverBaseC {
 public:
  OxaDriverBaseC();
  ~OxaDriverBaseC() override;

  // The driver's device part.
  OxaDeviceC& StiDevice() const { return *m_StiDevice; }

  // The six device operations the maker's classes decide; see the table above.
  virtual int32_t DeviceSetTimeout(int32_t milliseconds) {
    return m_StiDevice->PassThroughSetTimeout(milliseconds);
  }
  virtual bool DeviceMatch(std::string_view hex, std::string_view mask, int32_t length) {
    return m_StiDevice->PassThroughMatch(hex, mask, length);
  }
  virtual bool DeviceAcceptSti(const SDKStiDeviceRecord& record) = 0;
  virtual int32_t DeviceCheckError(int32_t code, const SDKStatusBlock* block) {
    return m_StiDevice->PassThroughCheckError(code, block);
  }
  virtual void DeviceLock() { m_StiDevice->PassThroughLock(); }
  virtual void DeviceUnlock() { m_StiDevice->PassThroughUnlock(); }

 private:
  OxaDeviceC* m_StiDevice;  // owned by the framework driver's device slot
};
