// The device memory commands: 3B reads and 3C writes device memory.
//
// Two regions answer. The work RAM is 4 KiB at 0x00001000-0x00001FFF, readable and writable; it
// starts again at every power-up with every byte equal to the low byte of its address, so that a
// dump shows where it was taken. The flash window 0x10000000-0x10FFFFFF (with the light curve at
// 0x10080000) is read-only here: 3B reads the flash, 3C is refused. Any other address, or a transfer
// that does not lie wholly in one region, is refused with ILLEGAL REQUEST, logical block address
// out of range.

#include <algorithm>

#include "simulator/Device.h"
#include "simulator/Flash.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

// Whether [address, address + length) lies inside [base, base + size).
bool Inside(uint32_t address, uint32_t length, uint32_t base, uint32_t size) {
  return address >= base && address - base <= size && length <= size - (address - base);
}

std::optional<wire::SenseData> MemoryOutOfRange() {
  return wire::MakeSense(wire::kSenseIllegalRequest, wire::kAddressOutOfRange);
}

}  // namespace

Device::WorkRam Device::FreshWorkRam() {
  WorkRam ram{};
  for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>((kWorkRamAddress + i) & 0xFF);
  return ram;
}

Device::Result Device::ReadDeviceMemory(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint32_t address = wire::LoadBE32(&r.cdb[2]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (Inside(address, length, kWorkRamAddress, kWorkRamSize)) {
    const auto from = m_WorkRam.begin() + (address - kWorkRamAddress);
    dataIn.assign(from, from + length);
    return std::nullopt;
  }
  if (Inside(address, length, kFlashWindowAddress, kFlashWindowSize)) return ReadFlashWindow(r, dataIn);
  if (auto frontEnd = FrontEndMemory(r, dataIn)) return *frontEnd;
  return MemoryOutOfRange();
}

Device::Result Device::WriteDeviceMemory(const Request& r, std::vector<uint8_t>&) {
  const uint32_t address = wire::LoadBE32(&r.cdb[2]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (!Inside(address, length, kWorkRamAddress, kWorkRamSize)) return MemoryOutOfRange();
  if (r.dataOut.size() < length) return wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength);
  std::copy_n(r.dataOut.begin(), length, m_WorkRam.begin() + (address - kWorkRamAddress));
  return std::nullopt;
}

// The one place where device memory reads reach the flash window; the light curve is part of it.
Device::Result Device::ReadFlashWindow(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint32_t address = wire::LoadBE32(&r.cdb[2]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  dataIn.assign(length, 0);
  if (!ReadFlashBytes(*m_Flash, address, dataIn.data(), length)) {
    dataIn.clear();
    return MemoryOutOfRange();
  }
  if (Inside(address, length, sensor::kLightCurveAddress, sensor::kLightCurveSize)) ++m_LightCurveReads;
  return std::nullopt;
}

std::array<uint8_t, Device::kWorkRamSize> Device::WorkRamContents() {
  std::lock_guard g(m_Lock);
  return m_WorkRam;
}

}  // namespace m470sim
