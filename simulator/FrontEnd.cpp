// The analog front end as the service tool reaches it: its 40-byte adjust block (E1) sets the
// sensor model's registers, SERVICE 0x10 reads the registers back, and two words of device memory
// show the front end's port and bypass state.
//
// The tool's adjust block, field by field, on the sensor model (SensorModel.h):
//   bytes 0 / 20      gain Para1, front / back   -> the side's gain register (the model limits
//                                                   it to 78); raw = 79 / (79 - g) x ...
//   bytes 1-2 / 21-22 gain Para2, Para3           -> not modelled: the model has one amplifier a
//                                                   side, not one per colour
//   bytes 4 / 24      offset Para1                -> the side's offset register := 108 + Para1 (at
//                                                   most 255): each step lifts the dark level by
//                                                   SensorModel::kOffsetStep levels (times A(g)).
//                                                   0 is the front end's lowest setting: the dark
//                                                   level lies about 80 levels below the sensor's
//                                                   own, between the sensor adjustment's floor
//                                                   ("Offset ADJ Min Data", 10), which always sends
//                                                   0, and the lamp adjustment's dark target (96),
//                                                   which starts from 128 and steps down to it
//   bytes 5-6 / 25-26 offset Para2, Para3         -> not modelled, as the gains
//   bytes 8-13 / 28-33 LED red, green, blue (u16) -> both light rows of the side's colour alike
//                                                   (the block has no field for the opposite row),
//                                                   at two thirds of the level: the tool's 13-bit
//                                                   levels (8191 full power) in the model's power
//                                                   units, so that full power saturates every
//                                                   colour and the power search's start level (200)
//                                                   lights about what its dimmest target (gray
//                                                   red) asks
//   byte 3 / 23       channel gain (FrontAndFBRed / BackAndFBBlueGrayEven)
//                                                -> the side's channel trim,
//                                                   (335 - g) / (335 - k) (SensorModel.h)
// The tool's channel offsets (FrontAndFBRed ...) are not in the block: they never reach the device.

#include <algorithm>

#include "simulator/Device.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

constexpr uint8_t kFrontEndRegisters = 0x10;
constexpr uint32_t kFrontEndSize = 32;
constexpr uint32_t kPortBAddress = 0x05FFFFC2;
constexpr uint32_t kBypassAddress = 0x0E000056;
// What the front end's port B and bypass words read while the sensor runs normally.
constexpr uint16_t kPortBWord = 0x00C3;
constexpr uint16_t kBypassWord = 0x0000;
// The register the tool's offset byte 0 sets.
constexpr unsigned kOffsetLowest = 108;
constexpr unsigned kRegisterMax = 255;
constexpr unsigned kLedPowerOfLevels = 2, kLedLevelsOfPower = 3;

struct BlockSide {
  size_t gain;
  size_t offset;
  size_t leds;
};
constexpr BlockSide kFrontBlock{.gain = 0, .offset = 4, .leds = 8};
constexpr BlockSide kBackBlock{.gain = 20, .offset = 24, .leds = 28};
constexpr size_t kFrontChannelGain = 3, kBackChannelGain = 23;

std::optional<wire::SenseData> BadField() { return wire::MakeSense(wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb); }

}  // namespace

void Device::ApplyToolAdjustData() {
  const auto side = [&](const BlockSide& at, wire::AdjustSide& registers) {
    registers.gain = m_ToolAdjustData[at.gain];
    registers.offset = static_cast<uint8_t>(std::min(kOffsetLowest + m_ToolAdjustData[at.offset], kRegisterMax));
    for (size_t c = 0; c < 3; ++c) {
      const uint16_t level = wire::LoadBE16(&m_ToolAdjustData[at.leds + 2 * c]);
      registers.leds[c] = registers.leds[c + 3] = static_cast<uint16_t>(level * kLedPowerOfLevels / kLedLevelsOfPower);
    }
  };
  wire::AdjustFields fields = m_Sensor.Adjust();
  side(kFrontBlock, fields.front);
  side(kBackBlock, fields.back);
  m_Sensor.SetAdjust(fields);
  m_Sensor.SetChannelGains({m_ToolAdjustData[kFrontChannelGain], m_ToolAdjustData[kBackChannelGain]});
}

std::optional<Device::Result> Device::FrontEndService(const Request& r, std::vector<uint8_t>& dataIn) {
  if (r.cdb[2] != kFrontEndRegisters) return std::nullopt;
  if (wire::LoadBE24(&r.cdb[6]) != kFrontEndSize) return Result{BadField()};
  // The registers in the layout of the device's own adjust page.
  const auto page = wire::EncodeAdjust(m_Sensor.Adjust());
  dataIn.assign(page.begin(), page.end());
  return Result{};
}

std::optional<Device::Result> Device::FrontEndMemory(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint32_t address = wire::LoadBE32(&r.cdb[2]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (length != 2 || (address != kPortBAddress && address != kBypassAddress)) return std::nullopt;
  dataIn.assign(2, 0);
  wire::StoreBE16(dataIn.data(), address == kPortBAddress ? kPortBWord : kBypassWord);
  return Result{};
}

}  // namespace m470sim
