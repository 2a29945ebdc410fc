#pragma once
// The vendor INQUIRY page 0xF0 as the driver reads it (the device's optical limits, kept once per
// process in VendorInquiryInfo), and the common class's shorter 30-byte form of it. The page's
// bytes are those of wire/VendorInquiryPage.h.

#include "framework/cmd/SDKCmdC.h"

struct VendorInquiryCDBLayout {
  static constexpr const char* kName = "InquiryCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, EVPD, Lun, PageCode, reserved_3, AllocationLength, reserved_5, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x12), SDKCmdHolder(),             SDKCmdBits("EVPD", 0x01, 1),
      SDKCmdBits("Lun", 0xE0),           SDKCmdByte("PageCode", 0xF0), SDKCmdReserved("reserved_3", 1),
      SDKCmdByte("AllocationLength", 40), SDKCmdReserved("reserved_5", 1),
  };
};
using VendorInquiryCDB = SDKCmdBlockT<VendorInquiryCDBLayout>;

// The 40-byte page of the M-470.
struct VendorInquiryDataLayout {
  static constexpr const char* kName = "pInquiryData";
  enum Id : uint32_t {
    PeripheralDeviceType, PageNumber, JIS_Version, reserved_3, PageLength, Basic_X_Resolution, Basic_Y_Resolution,
    bitfield9, ResStepY, ResStepX, Maximum_X_Resolution, Maximum_Y_Resolution, Minimum_X_Resolution,
    Minimum_Y_Resolution, StandardResolution, WindowWidth, WindowLength, Function, bitfield29, Barcode, Imprinter,
    Endorser, MICR, bitfield30, Imprinter2, Endorser2, bitfield31, FB, USS, reserved_32, SDRAMSize,
    CompressionFunction, reserved_39, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("PeripheralDeviceType"), SDKCmdByte("PageNumber"), SDKCmdByte("JIS_Version"),
      SDKCmdReserved("reserved_3", 1), SDKCmdByte("PageLength"), SDKCmdWord("Basic_X_Resolution"),
      SDKCmdWord("Basic_Y_Resolution"), SDKCmdHolder(), SDKCmdBits("ResStepY", 0x0F), SDKCmdBits("ResStepX", 0xF0),
      SDKCmdWord("Maximum_X_Resolution"), SDKCmdWord("Maximum_Y_Resolution"), SDKCmdWord("Minimum_X_Resolution"),
      SDKCmdWord("Minimum_Y_Resolution"), SDKCmdWord("StandardResolution"), SDKCmdDword("WindowWidth"),
      SDKCmdDword("WindowLength"), SDKCmdByte("Function"), SDKCmdHolder(), SDKCmdBits("Barcode", 0x80),
      SDKCmdBits("Imprinter", 0x40), SDKCmdBits("Endorser", 0x20), SDKCmdBits("MICR", 0x10), SDKCmdHolder(),
      SDKCmdBits("Imprinter2", 0x40), SDKCmdBits("Endorser2", 0x20), SDKCmdHolder(), SDKCmdBits("FB", 0x80),
      SDKCmdBits("USS", 0x40), SDKCmdReserved("reserved_32", 2), SDKCmdDword("SDRAMSize"),
      SDKCmdByte("CompressionFunction"), SDKCmdReserved("reserved_39", 1),
  };
};
using VendorInquiryData = SDKCmdBlockT<VendorInquiryDataLayout>;

// The common class's 30-byte page: the same first 28 bytes, then the function and option bytes.
struct CommonInquiryDataLayout {
  static constexpr const char* kName = "pInquiryData";
  enum Id : uint32_t {
    PeripheralDeviceType, PageNumber, JIS_Version, reserved_3, PageLength, Basic_X_Resolution, Basic_Y_Resolution,
    bitfield9, ResStepY, ResStepX, Maximum_X_Resolution, Maximum_Y_Resolution, Minimum_X_Resolution,
    Minimum_Y_Resolution, StandardResolution, WindowWidth, WindowLength, Function, InstalledOption, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("PeripheralDeviceType"), SDKCmdByte("PageNumber"), SDKCmdByte("JIS_Version"),
      SDKCmdReserved("reserved_3", 1), SDKCmdByte("PageLength"), SDKCmdWord("Basic_X_Resolution"),
      SDKCmdWord("Basic_Y_Resolution"), SDKCmdHolder(), SDKCmdBits("ResStepY", 0x0F), SDKCmdBits("ResStepX", 0xF0),
      SDKCmdWord("Maximum_X_Resolution"), SDKCmdWord("Maximum_Y_Resolution"), SDKCmdWord("Minimum_X_Resolution"),
      SDKCmdWord("Minimum_Y_Resolution"), SDKCmdWord("StandardResolution"), SDKCmdDword("WindowWidth"),
      SDKCmdDword("WindowLength"), SDKCmdByte("Function"), SDKCmdByte("InstalledOption"),
  };
};
using CommonInquiryData = SDKCmdBlockT<CommonInquiryDataLayout>;

static_assert(VendorInquiryCDB::kLength == 6 && VendorInquiryData::kLength == 40 && CommonInquiryData::kLength == 30);

// The model's window width in pixels at the base resolution, whatever the page reports.
inline constexpr uint32_t kM470WindowWidth = 5104;
// The largest single transfer of the model.
inline constexpr uint32_t kM470MaxTransferBytes = 0x400000;
// Over STI the connection allows this much per transfer.
inline constexpr uint32_t kStiMaxTransferBytes = 0x7FFFFC;

// As at library unload: both device records are read again by their next use.
void ForgetVendorInquiry();
