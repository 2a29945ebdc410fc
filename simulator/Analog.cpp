// The analog sensor block of the service command (0x29), read by the service tool's ultrasonic
// sensor check and its analog monitor; its values come from AnalogBlock on the device's clock.

#include <algorithm>

#include "platform/time/Clock.h"
#include "simulator/Device.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {
constexpr uint8_t kAnalogData = 0x29;
}  // namespace

std::optional<Device::Result> Device::AnalogService(const Request& r, std::vector<uint8_t>& dataIn) {
  if (r.cdb[2] != kAnalogData) return std::nullopt;
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (length == 0) return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb)};
  // A longer request gets the whole block and ends short, as READ does.
  const uint32_t size = std::min<uint32_t>(length, AnalogBlock::kSize);
  dataIn.resize(size);
  m_Analog.Fill(dataIn, platform::GetClock().NowMs());
  if (length > size) return Result{wire::MakeShortTransferSense(length - size)};
  return Result{};
}

void Device::SetAnalogValue(AnalogValue which, uint8_t value, std::optional<uint32_t> forMs) {
  std::lock_guard g(m_Lock);
  if (forMs) {
    m_Analog.Hold(which, value, *forMs, platform::GetClock().NowMs());
  } else {
    m_Analog.SetSteady(which, value);
  }
}

}  // namespace m470sim
