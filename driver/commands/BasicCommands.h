/*
 * Describes fixed-size SCSI command and data blocks as tables of fields, which SDKCmdBlockT turns
 * into block types that callers fill by field id and pass to the driver's executors. Each layout
 * pairs an Id enum with a kFields table in the same order, so an entry added to one must be added
 * at the same place in the other. A holder entry supplies one byte, and the bit fields after it
 * are masks within that byte and add no length. The assertions at the end check the resulting
 * sizes at compile time.
 */
#pragma once
// The commands every connection needs: TEST UNIT READY, INQUIRY, RESERVE UNIT, and the two blocks of
// the device's command set that the driver itself never sends (RELEASE UNIT and the vendor service
// command that reads the device's vendor identity and version).

#include "framework/cmd/SDKCmdC.h"

struct TestUnitReadyCDBLayout {
  static constexpr const char* kName = "TestUnitReadyCDB";
  // The ids follow the order of kFields, holders and reserved entries included; kFieldCount comes
  // last and so equals the number of entries.
  enum Id : uint32_t { OperationCode, bitfield1, LUN, reserved_292, bitfield5, VendorUnique, Flag, Link, kFieldCount };
  // The length adds up as 1 for the operation code, 1 for the holder with LUN, 3 reserved and 1
  // for the last holder, which makes 6.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x00), SDKCmdHolder(),        SDKCmdBits("LUN", 0xE0),
      SDKCmdReserved("reserved_292", 3), SDKCmdHolder(),        SDKCmdBits("VendorUnique", 0xC0),
      SDKCmdBits("Flag", 0x02),          SDKCmdBits("Link", 0x01),
  };
};
using TestUnitReadyCDB = SDKCmdBlockT<TestUnitReadyCDBLayout>;

struct ReserveUnitCDBLayout {
  static constexpr const char* kName = "ReserveUnitCDB";
  enum Id : uint32_t { OperationCode, bitfield1, LUN, reserved_378, bitfield5, VendorUnique, Flag, Link, kFieldCount };
  // Same shape as TEST UNIT READY; the operation code 0x16 is what tells the device the two apart.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x16), SDKCmdHolder(),        SDKCmdBits("LUN", 0xE0),
      SDKCmdReserved("reserved_378", 3), SDKCmdHolder(),        SDKCmdBits("VendorUnique", 0xC0),
      SDKCmdBits("Flag", 0x02),          SDKCmdBits("Link", 0x01),
  };
};
using ReserveUnitCDB = SDKCmdBlockT<ReserveUnitCDBLayout>;

struct ReleaseUnitCDBLayout {
  static constexpr const char* kName = "ReleaseUnitCDB";
  enum Id : uint32_t { OperationCode, bitfield1, LUN, reserved_378, bitfield5, VendorUnique, Flag, Link, kFieldCount };
  // The counterpart of RESERVE UNIT, one operation code higher and otherwise laid out alike.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x17), SDKCmdHolder(),        SDKCmdBits("LUN", 0xE0),
      SDKCmdReserved("reserved_378", 3), SDKCmdHolder(),        SDKCmdBits("VendorUnique", 0xC0),
      SDKCmdBits("Flag", 0x02),          SDKCmdBits("Link", 0x01),
  };
};
using ReleaseUnitCDB = SDKCmdBlockT<ReleaseUnitCDBLayout>;

// The standard INQUIRY (the vendor page has its own block, VendorInquiry.h).
struct InquiryCDBLayout {
  static constexpr const char* kName = "InquiryCDB";
  // EVPD and LUN share the byte of bitfield1: EVPD is its lowest bit, LUN its top three.
  enum Id : uint32_t {
    OperationCode, bitfield1, EVPD, LUN, PageCode, reserved_348, AllocationLength, reserved_350, kFieldCount
  };
  // The 36 bytes asked for end exactly with the revision field, which starts at offset 32 and is 4
  // long. OxaDriverC::Inquiry reads this value back as its transfer length.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x12), SDKCmdHolder(),       SDKCmdBits("EVPD", 0x01),
      SDKCmdBits("LUN", 0xE0),           SDKCmdByte("PageCode"), SDKCmdReserved("reserved_348", 1),
      SDKCmdByte("AllocationLength", 36), SDKCmdReserved("reserved_350", 1),
  };
};
using InquiryCDB = SDKCmdBlockT<InquiryCDBLayout>;

struct SeriveCDBLayout {
  static constexpr const char* kName = "SeriveCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, Mode, SubMode, TransferLength, bitfield9, VendorUnique, Flag, Link, kFieldCount
  };
  // TransferLength 24 is the size of SeriveData, so a change to the strings there needs the same
  // change here.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0xFF), SDKCmdHolder(),          SDKCmdBits("LUN", 0xE0),
      SDKCmdByte("Mode", 0xCF),          SDKCmd3Byte("SubMode"),  SDKCmd3Byte("TransferLength", 24),
      SDKCmdHolder(),                    SDKCmdBits("VendorUnique", 0xC0), SDKCmdBits("Flag", 0x02),
      SDKCmdBits("Link", 0x01),
  };
};
using SeriveCDB = SDKCmdBlockT<SeriveCDBLayout>;

struct SeriveDataLayout {
  static constexpr const char* kName = "SeriveData";
  enum Id : uint32_t { VendorId, Version, kFieldCount };
  // The two fixed-width strings make 16 + 8 = 24 bytes.
  static constexpr SDKCmdFieldSpec kFields[] = {SDKCmdString("VendorId", 16), SDKCmdString("Version", 8)};
};
using SeriveData = SDKCmdBlockT<SeriveDataLayout>;

// A field added or dropped by mistake would shift the bytes after it; a changed total stops the
// build here.
static_assert(TestUnitReadyCDB::kLength == 6 && ReserveUnitCDB::kLength == 6 && ReleaseUnitCDB::kLength == 6);
static_assert(InquiryCDB::kLength == 6 && SeriveCDB::kLength == 10 && SeriveData::kLength == 24);

// Removes trailing blanks in place.
void CutTrailingBlanks(char* text);

// As at library unload: the INQUIRY copy is read again by the next Inquiry.
void ForgetInquiryCache();
