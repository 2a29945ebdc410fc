#pragma once
// CHECK SCAN SIZE (0xC6): after a page the driver asks the device whether the page just scanned
// matched the scan size, for one window id or for both sides. The device answers a mismatch with a
// short transfer (the driver's -4700); that code alone means "mismatch". Any other failure of the
// command counts as "no mismatch": the check is advisory and must not end a batch.
//
// The result of the last check is kept for the process, for a later query without a command.

#include <cstdint>

#include "framework/cmd/SDKCmdC.h"

inline constexpr uint8_t kWindowIdFront = 0;
inline constexpr uint8_t kWindowIdBack = 1;

struct CheckScanSizeCDBLayout {
  static constexpr const char* kName = "CheckScanSizeCDB";
  enum Id : uint32_t { OperationCode, bitfield1, Lun, reserved_3251, TransferLength, reserved_3253, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0xC6), SDKCmdHolder(),         SDKCmdBits("Lun", 0xE0),
      SDKCmdReserved("reserved_3251", 2), SDKCmdByte("TransferLength"), SDKCmdReserved("reserved_3253", 1),
  };
};
using CheckScanSizeCDB = SDKCmdBlockT<CheckScanSizeCDBLayout>;

struct CheckScanSizeDataLayout {
  static constexpr const char* kName = "CheckScanSizeData";
  enum Id : uint32_t { MainWindowID, SubWindowID, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {SDKCmdByte("MainWindowID", kWindowIdFront),
                                                SDKCmdByte("SubWindowID", kWindowIdBack)};
};
using CheckScanSizeData = SDKCmdBlockT<CheckScanSizeDataLayout>;

static_assert(CheckScanSizeCDB::kLength == 6 && CheckScanSizeData::kLength == 2);

// GET SCAN MODE (0xD5) of the imprinter page 0x34: the device's 90-byte imprinter settings. The
// driver has the layout and does not read it; the timing, counter and font codes are the device's.
inline constexpr uint8_t kImprinterPageCode = 0x34;
inline constexpr uint32_t kImprinterPageSize = 90;

struct GetScanModeImprinterCDBLayout {
  static constexpr const char* kName = "GetScanModeCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, PF, bitfield2, PageCode, reserved_3048, ParameterListLength, bitfield5,
    VendorUnique, Flag, Link, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0xD5),   SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),             SDKCmdBits("PF", 0x10, 1),
      SDKCmdHolder(),                      SDKCmdBits("PageCode", 0x3F, kImprinterPageCode),
      SDKCmdReserved("reserved_3048", 1),  SDKCmdByte("ParameterListLength", kImprinterPageSize),
      SDKCmdHolder(),                      SDKCmdBits("VendorUnique", 0xC0),
      SDKCmdBits("Flag", 0x02),            SDKCmdBits("Link", 0x01),
  };
};
using GetScanModeImprinterCDB = SDKCmdBlockT<GetScanModeImprinterCDBLayout>;

struct GetScanModeDataAddonImprinterLayout {
  static constexpr const char* kName = "GetScanModeDataAddonImprinter";
  enum Id : uint32_t {
    reserved_3058, BlockDescriptorLength, bitfield4, ImprinterPageCode, ImprinterPageLength, String,
    XoffsetPrintPosition, YoffsetPrintPosition, PrintTiming, bitfield75, Font, Format, CharacterRotation,
    PrintOrderStrings, CountupTimingCounter, CountupAmountCounter, ResetTimingCounter, ResetValueCounter,
    reserved_3078, CountupTimingCounter2, CountupAmountCounter2, ResetTimingCounter2, ResetValueCounter2,
    reserved_3083, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_3058", 3),    SDKCmdByte("BlockDescriptorLength"),
      SDKCmdHolder(),                        SDKCmdBits("ImprinterPageCode", 0x3F, kImprinterPageCode),
      SDKCmdByte("ImprinterPageLength", 84), SDKCmdString("String", 64),
      SDKCmdWord("XoffsetPrintPosition"),    SDKCmdWord("YoffsetPrintPosition"),
      SDKCmdByte("PrintTiming"),             SDKCmdHolder(),
      SDKCmdBits("Font", 0xC0),              SDKCmdBits("Format", 0x30),
      SDKCmdBits("CharacterRotation", 0x0F), SDKCmdByte("PrintOrderStrings"),
      SDKCmdByte("CountupTimingCounter"),    SDKCmdByte("CountupAmountCounter"),
      SDKCmdByte("ResetTimingCounter"),      SDKCmdByte("ResetValueCounter"),
      SDKCmdReserved("reserved_3078", 1),    SDKCmdByte("CountupTimingCounter2"),
      SDKCmdByte("CountupAmountCounter2"),   SDKCmdByte("ResetTimingCounter2"),
      SDKCmdByte("ResetValueCounter2"),      SDKCmdReserved("reserved_3083", 4),
  };
};
using GetScanModeDataAddonImprinter = SDKCmdBlockT<GetScanModeDataAddonImprinterLayout>;

static_assert(GetScanModeImprinterCDB::kLength == 6 && GetScanModeDataAddonImprinter::kLength == kImprinterPageSize);

// The process's last result: true after a mismatch, until the next check clears it.
bool LastScanSizeMismatch();
void ForgetScanSizeResult();
