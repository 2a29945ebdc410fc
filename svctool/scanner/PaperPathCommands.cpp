// The paper path's device values: the double-feed calibration block and emitter byte, the analog
// channels and sensor block, and the feed sensor's reference.

#include <algorithm>

#include "svctool/scanner/Scanner.h"
#include "wire/Bytes.h"

namespace {

constexpr uint8_t kSubDFDRead = 0x20;
constexpr uint8_t kSubDFDWrite = 0x21;
constexpr uint8_t kSubFeedSensorRead = 0x4D;
constexpr uint8_t kSubFeedSensorWrite = 0x4E;
constexpr uint8_t kSubADValues = 0x55;
constexpr uint8_t kSubDFDCalByte = 0x80;
// Reading and setting the calibration byte share one sub-command; the parameter differs with the
// direction.
constexpr uint32_t kCalByteGet = 0x50;
constexpr uint32_t kCalByteSet = 0x51;
constexpr uint8_t kSubDFDAdjustMode = 0xC9;
constexpr uint8_t kSubAnalogData = 0x29;

}  // namespace

std::array<uint8_t, CScanner::kDFDBlockSize> CScanner::ReadDFDData() {
  std::array<uint8_t, kDFDBlockSize> block{};
  VendorRead(kSubDFDRead, 0, block.data(), kDFDBlockSize);
  return block;
}

void CScanner::WriteDFDData(std::span<const uint8_t, kDFDBlockSize> block) {
  VendorWrite(kSubDFDWrite, 0, block.data(), kDFDBlockSize);
}

// The whole 64-byte block is sent, not just the four values. A caller that wants to keep the other
// bytes has to start from ReadDFDData and send the changed block through WriteDFDData.
void CScanner::WriteDFDValues(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3) {
  std::array<uint8_t, kDFDBlockSize> block{};
  wire::StoreBE16(&block[0], v0);
  wire::StoreBE16(&block[2], v1);
  wire::StoreBE16(&block[4], v2);
  wire::StoreBE16(&block[6], v3);
  WriteDFDData(block);
}

uint8_t CScanner::GetDFDCalByte() {
  uint8_t value = 0;
  VendorRead(kSubDFDCalByte, kCalByteGet, &value, 1);
  return value;
}

void CScanner::SetDFDCalByte(uint8_t value) { VendorWrite(kSubDFDCalByte, kCalByteSet, &value, 1); }

void CScanner::SetDFDAdjustMode(bool on) {
  const uint8_t value = on ? 1 : 0;
  VendorWrite(kSubDFDAdjustMode, 0, &value, 1);
}

std::array<uint8_t, 16> CScanner::ReadADValues() {
  std::array<uint8_t, 16> values{};
  VendorRead(kSubADValues, 0, values.data(), values.size());
  return values;
}

// The two bytes are big-endian: 0x01 0x2C reads as 300.
uint16_t CScanner::GetFeedSensorValue() {
  uint8_t data[2] = {};
  VendorRead(kSubFeedSensorRead, 0, data, 2);
  return wire::LoadBE16(data);
}

void CScanner::SetFeedSensorValue(uint16_t value) {
  uint8_t data[2] = {};
  wire::StoreBE16(data, value);
  VendorWrite(kSubFeedSensorWrite, 0, data, 2);
}

void CScanner::ReadAnalogData(std::vector<uint8_t>& block) {
  // The transfer writes through a raw pointer, so the vector needs its full size beforehand; it is
  // cut to what arrived only afterwards.
  block.assign(kAnalogBlockSize, 0);
  try {
    VendorRead(kSubAnalogData, 0, block.data(), kAnalogBlockSize);
  } catch (const CCmdError& error) {
    if (!error.IsILI()) throw;
    // The residue is the part that did not arrive: 28 leaves 100 of the 128 bytes. Without the
    // limit, a residue above 128 would wrap the unsigned subtraction below into a huge size.
    const uint32_t residue = std::min<uint32_t>(error.GetInformation(), kAnalogBlockSize);
    block.resize(kAnalogBlockSize - residue);
  }
}
