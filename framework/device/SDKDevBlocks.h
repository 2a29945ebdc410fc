/*
 * Describes SCSI command and data blocks as tables of field specs, from which SDKCmdBlockT makes
 * block types with named fields and default values. In each layout the Id enum and kFields run in
 * step, entry for entry, so a field added, removed or moved in one must change in the other. A
 * transport makes a block, sets the fields that have no fitting default and sends the bytes; the
 * static_asserts hold the lengths to what the commands need.
 */
#pragma once
// The command blocks the device transports build themselves: six-byte READ and SEND for
// ReadData/SendData, INQUIRY with its data, and REQUEST SENSE. The ASPI and STI transports each
// declare their own INQUIRY blocks (same bytes, their own reserved field names).

#include "framework/cmd/SDKCmdC.h"

// Five fields make six bytes: the operation code, one holder byte, three length bytes and the
// control byte. LUN takes no byte of its own: its mask 0xE0 is the top three bits of the holder.
// The three-byte length reaches at most 16,777,215.
struct SDKReadCDBLayout {
  static constexpr const char* kName = "ReadCDB";
  enum Id : uint32_t { OperationCode, bitfield, LUN, TransferLength, reserved_58, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 8),
      SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),
      SDKCmd3Byte("TransferLength"),
      SDKCmdReserved("reserved_58", 1),  // control byte
  };
};
using SDKReadCDB = SDKCmdBlockT<SDKReadCDBLayout>;

struct SDKSendCDBLayout {
  static constexpr const char* kName = "SendCDB";
  enum Id : uint32_t { OperationCode, bitfield, LUN, TransferLength, reserved_76, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 10),
      SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),
      SDKCmd3Byte("TransferLength"),
      SDKCmdReserved("reserved_76", 1),  // control byte
  };
};
using SDKSendCDB = SDKCmdBlockT<SDKSendCDBLayout>;

// A six-byte command must have exactly this size; a wrong field width stops the build here instead
// of shifting the bytes the device reads.
static_assert(SDKReadCDB::kLength == 6 && SDKSendCDB::kLength == 6);

// The default allocation length of 36 covers the data block up to and including the product
// revision. The field is one byte, so a request can ask for at most 255.
struct SDKScsiInquiryCDBLayout {
  static constexpr const char* kName = "InquiryCDB";
  enum Id : uint32_t { ucOpCode, ucEVPD, ucPageCode, reserved_533, ucAllocationLength, reserved_535, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("ucOpCode", 0x12), SDKCmdByte("ucEVPD"),     SDKCmdByte("ucPageCode"),
      SDKCmdReserved("reserved_533", 1), SDKCmdByte("ucAllocationLength", 36), SDKCmdReserved("reserved_535", 1),
  };
};
using SDKScsiInquiryCDB = SDKCmdBlockT<SDKScsiInquiryCDBLayout>;

// Offsets follow from the widths: the vendor starts at byte 8, the product at 16 and the revision
// at 32, which ends the standard part at 36. The 75 reserved bytes after it bring the block to
// 111. The texts have fixed widths, with no terminating zero between them.
struct SDKScsiInquiryDataLayout {
  static constexpr const char* kName = "InquiryData";
  enum Id : uint32_t {
    ucDeviceType, reserved_540, ucVersion, ucDataFormat, ucExtraLength, reserved_544, ucMisc,
    szVendorId, szProductId, szProductRevision, reserved_549, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("ucDeviceType"),           SDKCmdReserved("reserved_540", 1), SDKCmdByte("ucVersion"),
      SDKCmdByte("ucDataFormat"),           SDKCmdByte("ucExtraLength"),       SDKCmdReserved("reserved_544", 2),
      SDKCmdByte("ucMisc"),                 SDKCmdReserved("szVendorId", 8),   SDKCmdReserved("szProductId", 16),
      SDKCmdReserved("szProductRevision", 4), SDKCmdReserved("reserved_549", 75),
  };
};
using SDKScsiInquiryData = SDKCmdBlockT<SDKScsiInquiryDataLayout>;

// kName is the same text as in the ASPI layout, so the name alone does not tell the two blocks
// apart.
struct SDKStiInquiryCDBLayout {
  static constexpr const char* kName = "InquiryCDB";
  enum Id : uint32_t { ucOpCode, ucEVPD, ucPageCode, reserved_618, ucAllocationLength, reserved_620, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("ucOpCode", 0x12), SDKCmdByte("ucEVPD"),     SDKCmdByte("ucPageCode"),
      SDKCmdReserved("reserved_618", 1), SDKCmdByte("ucAllocationLength", 36), SDKCmdReserved("reserved_620", 1),
  };
};
using SDKStiInquiryCDB = SDKCmdBlockT<SDKStiInquiryCDBLayout>;

struct SDKStiInquiryDataLayout {
  static constexpr const char* kName = "InquiryData";
  enum Id : uint32_t {
    ucDeviceType, reserved_625, ucVersion, ucDataFormat, ucExtraLength, reserved_629, ucMisc,
    szVendorId, szProductId, szProductRevision, reserved_634, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("ucDeviceType"),           SDKCmdReserved("reserved_625", 1), SDKCmdByte("ucVersion"),
      SDKCmdByte("ucDataFormat"),           SDKCmdByte("ucExtraLength"),       SDKCmdReserved("reserved_629", 2),
      SDKCmdByte("ucMisc"),                 SDKCmdReserved("szVendorId", 8),   SDKCmdReserved("szProductId", 16),
      SDKCmdReserved("szProductRevision", 4), SDKCmdReserved("reserved_634", 75),
  };
};
using SDKStiInquiryData = SDKCmdBlockT<SDKStiInquiryDataLayout>;

// REQUEST SENSE, six bytes.
struct SDKSenseCDBLayout {
  static constexpr const char* kName = "SenseCDB";
  enum Id : uint32_t { OpCode, Lun, reserved_982, Length, ControlLink, kFieldCount };
  // Length has no default here: the sender sets how many sense bytes it wants, as ReadSense of the
  // STI transport does.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OpCode", 0x03), SDKCmdByte("Lun"), SDKCmdReserved("reserved_982", 2),
      SDKCmdByte("Length"),       SDKCmdByte("ControlLink"),
  };
};
using SDKSenseCDB = SDKCmdBlockT<SDKSenseCDBLayout>;

static_assert(SDKScsiInquiryCDB::kLength == 6 && SDKStiInquiryCDB::kLength == 6 && SDKSenseCDB::kLength == 6);
static_assert(SDKScsiInquiryData::kLength == 111 && SDKStiInquiryData::kLength == 111);
