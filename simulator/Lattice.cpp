// The device's colour lattice and CHECK SCAN SIZE.
//
// Colour lattice (READ/SEND data type 3 with byte 4 naming the colour type, bits 5-0): the device
// reports its colour space as 9 x 9 x 9 points, n = 81i + 9j + k, each 32-bit big-endian with the
// red, green and blue levels the sensor gives at that point in bytes 0, 1 and 2 (low byte first:
// 0x00BBGGRR). The sensor's levels are 32 per step, the last step held at 255. The driver sends
// back, per side, the cells of a custom drop-out colour (type 29) and of an emphasis colour (type
// 60) as 16-bit codes (0x0FFF: none); the device keeps the bytes of each list as received.
//
// CHECK SCAN SIZE (0xC6): the window ids of the sides just scanned (1 or 2 bytes, 0 front, 1 back);
// a side whose page did not match the scan size makes the answer a short transfer.

#include <algorithm>

#include "simulator/Device.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

using wire::kSenseIllegalRequest;
using wire::MakeSense;

using wire::kParameterListLength;
using wire::kInvalidFieldInCdb;
using wire::kInvalidFieldInParameters;

constexpr uint8_t kDownload = 0x80;
constexpr uint8_t kBack = 0x40;
constexpr uint8_t kColorTypeMask = 0x3F;
constexpr uint8_t kColorTypeLattice = 28;
constexpr uint8_t kColorTypeDropOut = 29;
constexpr uint8_t kColorTypeEmphasis = 60;
constexpr int kLatticeSteps = 9;
constexpr uint32_t kLatticeBytes = kLatticeSteps * kLatticeSteps * kLatticeSteps * 4;
constexpr uint32_t kMaxCells = 512;
constexpr uint32_t kTrailerBytes = 8;
constexpr uint32_t kMaxListBytes = kMaxCells * 2 + kTrailerBytes;
constexpr uint8_t kMaxWindowIds = 2;

uint32_t SensorLevel(int step) { return static_cast<uint32_t>(std::min(step * 32, 255)); }

}  // namespace

uint32_t Device::LatticePoint(int i, int j, int k) {
  return SensorLevel(i) | SensorLevel(j) << 8 | SensorLevel(k) << 16;
}

bool Device::IsLatticeRequest(std::span<const uint8_t> cdb) {
  const uint8_t type = cdb[4] & kColorTypeMask;
  return type == kColorTypeLattice || type == kColorTypeDropOut || type == kColorTypeEmphasis;
}

Device::Result Device::ReadLattice(const Request& r, std::vector<uint8_t>& dataIn) {
  if ((r.cdb[4] & (kDownload | kBack | kColorTypeMask)) != kColorTypeLattice) {
    return MakeSense(kSenseIllegalRequest, kInvalidFieldInCdb);
  }
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  std::vector<uint8_t> page(kLatticeBytes);
  size_t at = 0;
  for (int i = 0; i < kLatticeSteps; ++i) {
    for (int j = 0; j < kLatticeSteps; ++j) {
      for (int k = 0; k < kLatticeSteps; ++k, at += 4) wire::StoreBE32(&page[at], LatticePoint(i, j, k));
    }
  }
  dataIn.assign(page.begin(), page.begin() + std::min<size_t>(page.size(), length));
  if (length > page.size()) return wire::MakeShortTransferSense(length - kLatticeBytes);
  return std::nullopt;
}

Device::Result Device::SendLattice(const Request& r, std::vector<uint8_t>&) {
  const uint8_t type = r.cdb[4] & kColorTypeMask;
  if (!(r.cdb[4] & kDownload) || (type != kColorTypeDropOut && type != kColorTypeEmphasis)) {
    return MakeSense(kSenseIllegalRequest, kInvalidFieldInCdb);
  }
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (length < 2 || length % 2 != 0 || length > kMaxListBytes) return MakeSense(kSenseIllegalRequest, kInvalidFieldInCdb);
  if (r.dataOut.size() < length) return MakeSense(kSenseIllegalRequest, kParameterListLength);
  const bool back = (r.cdb[4] & kBack) != 0;
  const auto data = r.dataOut.first(length);
  m_LatticeLists[{back, type}].assign(data.begin(), data.end());
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> Device::LatticeList(bool back, uint8_t colorType) {
  std::lock_guard g(m_Lock);
  const auto it = m_LatticeLists.find({back, colorType});
  if (it == m_LatticeLists.end()) return std::nullopt;
  return it->second;
}

Device::Result Device::CheckScanSize(const Request& r, std::vector<uint8_t>&) {
  const uint8_t count = r.cdb[4];
  if (count == 0 || count > kMaxWindowIds) return MakeSense(kSenseIllegalRequest, kInvalidFieldInCdb);
  if (r.dataOut.size() < count) return MakeSense(kSenseIllegalRequest, kParameterListLength);
  bool mismatch = false;
  for (const uint8_t id : r.dataOut.first(count)) {
    if (id > 1) return MakeSense(kSenseIllegalRequest, kInvalidFieldInParameters);
    mismatch = mismatch || m_ScanSizeMismatch[id];
  }
  if (mismatch) return wire::MakeShortTransferSense(0);
  return std::nullopt;
}

void Device::SetScanSizeMismatch(bool front, bool back) {
  std::lock_guard g(m_Lock);
  m_ScanSizeMismatch[0] = front;
  m_ScanSizeMismatch[1] = back;
}

}  // namespace m470sim
