#pragma once
// What the device's sense data means to the driver: the sense table (sense key and ASC/ASCQ to a
// driver error code), the translation of a code into the one the caller sees with the page data
// it spoils, the texts of those codes, and the blocks of REQUEST SENSE data and RECEIVE
// DIAGNOSTIC RESULTS.
//
// Lookup: the rows of the key are walked in order; the key's default row sets the code and the walk
// goes on, an exact ASC/ASCQ sets it and ends the walk. A key or ASC/ASCQ the table does not list
// gives -4523.

#include <cstdint>
#include <span>

#include "framework/cmd/SDKCmdC.h"

// The driver's error codes of device conditions.
enum : int32_t {
  kErrUnknown = -4523,
  kErrNotReady = -4400,
  kErrNoPaper = -4401,
  kErrParameters = -4408,
  kErrTimedOut = -4410,
  kErrPaperJam = -4426,
  kErrCoverOpen = -4429,
  kErrLampOver = -4430,
  kErrHardware = -4431,
  kErrControlSoftware = -4433,
  kErrInvalidInState = -4438,
  kErrDoubleFeed = -4619,
  kErrEndOfPage = -4700,
  kErrStaple = -4707,
  kErrDeviceMemory = -4708,
  kErrStaple2 = -4709,
  kErrSkew = -4710,
  kErrCountTooMany = -4761,
  kErrCountTooFew = -4762,
  kErrCountFirmware = -4763,
  kErrImprinter = -4791,
  kErrNoBaseResolution = -4463,
};

inline constexpr uint16_t kSenseKeyDefault = 0;  // ASC/ASCQ of a key's default row

struct SenseTableRow {
  int32_t SenseKey;
  uint16_t Qualifier;  // ASC x 256 + ASCQ, or kSenseKeyDefault
  int32_t Code;
};
std::span<const SenseTableRow> SenseTable();
// The code of a sense key and ASC/ASCQ by the walk above.
int32_t LookUpSense(int32_t senseKey, uint16_t qualifier);

struct DeviceErrorRow {
  int32_t Code;
  bool EraseFront;  // the kept front-side page data is no longer valid
  bool EraseBack;
  int32_t Result;
};
std::span<const DeviceErrorRow> DeviceErrorTable();
// The row of a code, or null.
const DeviceErrorRow* FindDeviceError(int32_t code);

// The driver's text of an error number (the code's absolute value), or null when it has none.
const char* DeviceErrorText(uint32_t number);

// REQUEST SENSE data, fixed format up to the ASCQ (14 bytes).
struct SenseDataLayout {
  static constexpr const char* kName = "SenseData";
  enum Id : uint32_t {
    bitfield0, ErrorCode, Valid, ucSegmentNumber, bitfield2, SenseKey, ILI, EOM, Filemark, dwInformationBytes,
    ucAdditionalSenseLength, dwCommandSpecificInformationBytes, wSenseCodeQualifier, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdHolder(),
      SDKCmdBits("ErrorCode", 0x7F),
      SDKCmdBits("Valid", 0x80),
      SDKCmdByte("ucSegmentNumber"),
      SDKCmdHolder(),
      SDKCmdBits("SenseKey", 0x0F),
      SDKCmdBits("ILI", 0x20),
      SDKCmdBits("EOM", 0x40),
      SDKCmdBits("Filemark", 0x80),
      SDKCmdDword("dwInformationBytes"),
      SDKCmdByte("ucAdditionalSenseLength", 6),
      SDKCmdDword("dwCommandSpecificInformationBytes"),
      SDKCmdWord("wSenseCodeQualifier"),
  };
};
using SenseDataBlock = SDKCmdBlockT<SenseDataLayout>;

struct ReceiveDiagnosticResultsCDBLayout {
  static constexpr const char* kName = "ReceiveDiagnosticResultsCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, reserved_2592, TransferLength, bitfield5, VendorUnique, Flag, Link, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x1C),
      SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),
      SDKCmdReserved("reserved_2592", 1),
      SDKCmdWord("TransferLength", 8),
      SDKCmdHolder(),
      SDKCmdBits("VendorUnique", 0xC0),
      SDKCmdBits("Flag", 0x02),
      SDKCmdBits("Link", 0x01),
  };
};
using ReceiveDiagnosticResultsCDB = SDKCmdBlockT<ReceiveDiagnosticResultsCDBLayout>;

struct ReceiveDiagnosticResultsDataLayout {
  static constexpr const char* kName = "ReceiveDiagnosticResultsData";
  enum Id : uint32_t { PageCode, reserved_2603, PageLength, ErrorCode, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("PageCode", 0x80),
      SDKCmdReserved("reserved_2603", 1),
      SDKCmdWord("PageLength", 4),
      SDKCmdDword("ErrorCode"),
  };
};
using ReceiveDiagnosticResultsData = SDKCmdBlockT<ReceiveDiagnosticResultsDataLayout>;

static_assert(SenseDataBlock::kLength == 14);
static_assert(ReceiveDiagnosticResultsCDB::kLength == 6 && ReceiveDiagnosticResultsData::kLength == 8);
