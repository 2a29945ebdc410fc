// The analog sensor block of the service command (0x29), read by the service tool's ultrasonic
// sensor check and its analog monitor; its values come from AnalogBlock on the device's clock.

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
  // The block's first bytes, or the whole; nothing beyond it.
  if (length == 0 || length > AnalogBlock::kSize) {
    return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb)};
  }
  dataIn.resize(length);
  m_Analog.Fill(dataIn, platform::GetClock().NowMs());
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
