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

// The process's last result: true after a mismatch, until the next check clears it.
bool LastScanSizeMismatch();
void ForgetScanSizeResult();
