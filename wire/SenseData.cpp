#include "wire/SenseData.h"

#include <algorithm>

#include "wire/Bytes.h"

namespace wire {

SenseData MakeSense(uint8_t senseKey, uint16_t code) {
  SenseData sense;
  sense.senseKey = senseKey & 0x0F;
  sense.asc = static_cast<uint8_t>(code >> 8);
  sense.ascq = static_cast<uint8_t>(code);
  return sense;
}

SenseData MakeShortTransferSense(uint32_t residue) {
  SenseData sense;
  sense.valid = true;
  sense.ili = true;
  sense.information = residue;
  return sense;
}

std::array<uint8_t, kSenseDataSize> EncodeSense(const SenseData& sense) {
  std::array<uint8_t, kSenseDataSize> b{};
  b[0] = static_cast<uint8_t>((sense.valid ? 0x80 : 0) | (sense.responseCode & 0x7F));
  b[1] = sense.segment;
  b[2] = static_cast<uint8_t>((sense.filemark ? 0x80 : 0) | (sense.endOfMedium ? 0x40 : 0) | (sense.ili ? 0x20 : 0) |
                              (sense.senseKey & 0x0F));
  StoreBE32(&b[3], sense.information);
  b[7] = kSenseDataSize - 8;
  StoreBE32(&b[8], sense.commandSpecific);
  b[12] = sense.asc;
  b[13] = sense.ascq;
  return b;
}

std::optional<SenseData> DecodeSense(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3) return std::nullopt;
  const uint8_t code = bytes[0] & 0x7F;
  if (code != 0x70 && code != 0x71) return std::nullopt;
  // Take what the device sent, up to what it says it sent, zero the rest.
  std::array<uint8_t, kSenseDataSize> b{};
  size_t present = std::min(bytes.size(), kSenseDataSize);
  if (present >= 8) present = std::min<size_t>(present, 8u + bytes[7]);
  std::copy_n(bytes.begin(), present, b.begin());
  SenseData sense;
  sense.valid = (b[0] & 0x80) != 0;
  sense.responseCode = code;
  sense.segment = b[1];
  sense.filemark = (b[2] & 0x80) != 0;
  sense.endOfMedium = (b[2] & 0x40) != 0;
  sense.ili = (b[2] & 0x20) != 0;
  sense.senseKey = b[2] & 0x0F;
  sense.information = LoadBE32(&b[3]);
  sense.commandSpecific = LoadBE32(&b[8]);
  sense.asc = b[12];
  sense.ascq = b[13];
  return sense;
}

}  // namespace wire
