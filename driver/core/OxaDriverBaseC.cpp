/*
 * Routes the device's six overridden calls into the driver's virtual operations, whose defaults
 * come back through the PassThrough methods; their class-qualified calls bypass the overrides,
 * which keeps the round trip from recursing.
 */
#include "driver/core/OxaDriverBaseC.h"

#include <memory>

int32_t OxaDeviceC::SetTimeout(int32_t milliseconds) { return m_Driver.DeviceSetTimeout(milliseconds); }

bool OxaDeviceC::Match(std::string_view hex, std::string_view mask, int32_t length) {
  return m_Driver.DeviceMatch(hex, mask, length);
}

bool OxaDeviceC::AcceptStiDevice(const SDKStiDeviceRecord& record) { return m_Driver.DeviceAcceptSti(record); }

int32_t OxaDeviceC::CheckError(int32_t code, const SDKStatusBlock* block) {
  return m_Driver.DeviceCheckError(code, block);
}

void OxaDeviceC::LockDevice() { m_Driver.DeviceLock(); }

void OxaDeviceC::UnlockDevice() { m_Driver.DeviceUnlock(); }

OxaDriverBaseC::OxaDriverBaseC() {
  auto device = std::make_unique<OxaDeviceC>(*this);
  // Must precede the move, which empties the local pointer.
  m_StiDevice = device.get();
  SetDevice(std::move(device));
}

OxaDriverBaseC::~OxaDriverBaseC() = default;
