#pragma once
// Fixed-format sense data (14 bytes), as REQUEST SENSE returns it after CHECK CONDITION.
//
//   0   bit 7 valid (the information field holds a value), bits 6-0 response code (0x70)
//   1   segment number
//   2   bit 7 filemark, bit 6 end of medium, bit 5 ILI (incorrect length), bits 3-0 sense key
//   3   information (32-bit big-endian): for a short transfer, the bytes not transferred
//   7   additional sense length (6)
//   8   command-specific information (32-bit)
//   12  additional sense code (ASC), 13 its qualifier (ASCQ)

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wire/FieldTable.h"

namespace wire {

inline constexpr size_t kSenseDataSize = 14;

enum class SenseField : uint8_t {
  Valid,
  ErrorCode,
  SegmentNumber,
  Filemark,
  EOM,
  ILI,
  SenseKey,
  Information,
  AdditionalSenseLength,
  CommandSpecificInformation,
  ASC,
  ASCQ,
};

inline constexpr std::array<CdbFieldRow<SenseField>, 12> kSenseFields = {{
    {.id = SenseField::Valid, .name = "Valid", .kind = CdbKind::Bits, .offset = 0, .mask = 0x80},
    {.id = SenseField::ErrorCode, .name = "ErrorCode", .kind = CdbKind::Bits, .offset = 0, .mask = 0x7F},
    {.id = SenseField::SegmentNumber, .name = "SegmentNumber", .kind = CdbKind::Byte, .offset = 1},
    {.id = SenseField::Filemark, .name = "Filemark", .kind = CdbKind::Bits, .offset = 2, .mask = 0x80},
    {.id = SenseField::EOM, .name = "EOM", .kind = CdbKind::Bits, .offset = 2, .mask = 0x40},
    {.id = SenseField::ILI, .name = "ILI", .kind = CdbKind::Bits, .offset = 2, .mask = 0x20},
    {.id = SenseField::SenseKey, .name = "SenseKey", .kind = CdbKind::Bits, .offset = 2, .mask = 0x0F},
    {.id = SenseField::Information, .name = "Information", .kind = CdbKind::U32, .offset = 3},
    {.id = SenseField::AdditionalSenseLength, .name = "AdditionalSenseLength", .kind = CdbKind::Byte, .offset = 7},
    {.id = SenseField::CommandSpecificInformation, .name = "CommandSpecificInformation", .kind = CdbKind::U32,
     .offset = 8},
    {.id = SenseField::ASC, .name = "ASC", .kind = CdbKind::Byte, .offset = 12},
    {.id = SenseField::ASCQ, .name = "ASCQ", .kind = CdbKind::Byte, .offset = 13},
}};
static_assert(CdbRowsFollowIds(kSenseFields));
inline constexpr uint8_t kSenseCurrentError = 0x70;

enum : uint8_t {
  kSenseNoSense = 0x0,
  kSenseNotReady = 0x2,
  kSenseMediumError = 0x3,
  kSenseHardwareError = 0x4,
  kSenseIllegalRequest = 0x5,
  kSenseUnitAttention = 0x6,
  kSenseAbortedCommand = 0xB,
};

// Additional sense codes with their qualifiers (ASC x 256 + ASCQ) that refuse a command's bytes.
inline constexpr uint16_t kParameterListLength = 0x1A00;
inline constexpr uint16_t kInvalidFieldInCdb = 0x2400;
inline constexpr uint16_t kInvalidFieldInParameters = 0x2600;
// An address or range outside the device's memory.
inline constexpr uint16_t kAddressOutOfRange = 0x2100;

struct SenseData {
  bool valid = false;
  uint8_t responseCode = kSenseCurrentError;
  uint8_t segment = 0;
  bool filemark = false;
  bool endOfMedium = false;
  bool ili = false;
  uint8_t senseKey = kSenseNoSense;
  uint32_t information = 0;
  uint32_t commandSpecific = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;

  // ASC x 256 + ASCQ, the form the sense table looks codes up in.
  uint16_t Code() const { return static_cast<uint16_t>(asc << 8 | ascq); }
  bool operator==(const SenseData&) const = default;
};

// A condition with key and ASC/ASCQ (code = ASC x 256 + ASCQ).
SenseData MakeSense(uint8_t senseKey, uint16_t code);
// A short transfer: no sense key, ILI set, `residue` bytes not transferred in the information field.
SenseData MakeShortTransferSense(uint32_t residue);

std::array<uint8_t, kSenseDataSize> EncodeSense(const SenseData& sense);

// Reads sense bytes from the device, which may be short: fields past the bytes given, or past the
// additional sense length, read as 0. Nothing when fewer than 3 bytes come or the response code is
// not fixed format (0x70 current, 0x71 deferred).
std::optional<SenseData> DecodeSense(std::span<const uint8_t> bytes);

}  // namespace wire
