/*
 * Builds sense conditions and converts them between SenseData and the 14-byte fixed format.
 * EncodeSense and DecodeSense both address fields through kSenseFields, so offsets and masks come
 * from one table and the two directions agree. DecodeSense first copies the input into a zeroed
 * 14-byte buffer, which lets the field reads run without checking the input length again.
 */
#include "wire/SenseData.h"

#include <algorithm>


namespace wire {

SenseData MakeSense(uint8_t senseKey, uint16_t code) {
  SenseData sense;
  // The key is 4 bits wide: in byte 2 it shares space with the filemark, end-of-medium and ILI
  // bits.
  sense.senseKey = senseKey & 0x0F;
  // For code 0x2400 this gives asc 0x24 and, by truncation, ascq 0x00.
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
  const auto put = [&b](SenseField id, uint32_t value) { StoreField(std::span<uint8_t>(b), kSenseFields, id, value); };
  put(SenseField::Valid, sense.valid ? 1 : 0);
  put(SenseField::ErrorCode, sense.responseCode & 0x7F);
  put(SenseField::SegmentNumber, sense.segment);
  put(SenseField::Filemark, sense.filemark ? 1 : 0);
  put(SenseField::EOM, sense.endOfMedium ? 1 : 0);
  put(SenseField::ILI, sense.ili ? 1 : 0);
  put(SenseField::SenseKey, sense.senseKey & 0x0F);
  put(SenseField::Information, sense.information);
  // Counts the bytes after byte 7: 14 - 8 = 6.
  put(SenseField::AdditionalSenseLength, kSenseDataSize - 8);
  put(SenseField::CommandSpecificInformation, sense.commandSpecific);
  put(SenseField::ASC, sense.asc);
  put(SenseField::ASCQ, sense.ascq);
  return b;
}

std::optional<SenseData> DecodeSense(std::span<const uint8_t> bytes) {
  // Three bytes are the least that reach the sense key in byte 2.
  if (bytes.size() < 3) return std::nullopt;
  const uint8_t code = bytes[0] & 0x7F;
  if (code != 0x70 && code != 0x71) return std::nullopt;
  // Take what the device sent, up to what it says it sent, zero the rest.
  std::array<uint8_t, kSenseDataSize> b{};
  size_t present = std::min(bytes.size(), kSenseDataSize);
  // Byte 7 can be read only once 8 bytes are there. With 14 bytes given and 4 in byte 7, 12 are
  // kept, so ASC and ASCQ read as 0.
  if (present >= 8) present = std::min<size_t>(present, 8u + bytes[7]);
  std::copy_n(bytes.begin(), present, b.begin());
  const auto get = [&b](SenseField id) { return LoadField(std::span<const uint8_t>(b), kSenseFields, id); };
  SenseData sense;
  sense.valid = get(SenseField::Valid) != 0;
  sense.responseCode = code;
  sense.segment = static_cast<uint8_t>(get(SenseField::SegmentNumber));
  sense.filemark = get(SenseField::Filemark) != 0;
  sense.endOfMedium = get(SenseField::EOM) != 0;
  sense.ili = get(SenseField::ILI) != 0;
  sense.senseKey = static_cast<uint8_t>(get(SenseField::SenseKey));
  sense.information = get(SenseField::Information);
  sense.commandSpecific = get(SenseField::CommandSpecificInformation);
  sense.asc = static_cast<uint8_t>(get(SenseField::ASC));
  sense.ascq = static_cast<uint8_t>(get(SenseField::ASCQ));
  return sense;
}

}  // namespace wire
