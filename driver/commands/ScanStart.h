#pragma once
// The commands that move paper and start or stop scanning: OBJECT POSITION (0x31; position
// function 0 unload, 1 load, 2 absolute positioning), SCAN (0x1B with the window ids of the
// sheet) and STOP BATCH (0xD8, ends scan-ahead feeding).

#include <cstdint>

#include "framework/cmd/SDKCmdC.h"

inline constexpr uint32_t kPositionUnload = 0;
inline constexpr uint32_t kPositionLoad = 1;
inline constexpr uint32_t kPositionAbsolute = 2;

struct ObjectPositionCDBLayout {
  static constexpr const char* kName = "ObjectPositionCDB";
  enum Id : uint32_t { OperationCode, bitfield1, LUN, PositionFunction, Count, reserved_5, Control, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x31), SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),           SDKCmdBits("PositionFunction", 0x07, kPositionLoad),
      SDKCmd3Byte("Count"),              SDKCmdReserved("reserved_5", 4),
      SDKCmdByte("Control"),
  };
};
using ObjectPositionCDB = SDKCmdBlockT<ObjectPositionCDBLayout>;

struct ScanCDBLayout {
  static constexpr const char* kName = "ScanCDB";
  enum Id : uint32_t { OperationCode, bitfield1, LUN, reserved_2, TransferLength, Control, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x1B), SDKCmdHolder(),  SDKCmdBits("LUN", 0xE0), SDKCmdReserved("reserved_2", 2),
      SDKCmdByte("TransferLength", 1),   SDKCmdByte("Control"),
  };
};
using ScanCDB = SDKCmdBlockT<ScanCDBLayout>;

// The window list; only the first TransferLength bytes go out.
struct ScanDataLayout {
  static constexpr const char* kName = "ScanData";
  enum Id : uint32_t { Front, Back, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {SDKCmdByte("Front", 0), SDKCmdByte("Back", 1)};
};
using ScanData = SDKCmdBlockT<ScanDataLayout>;

struct StopBatchCDBLayout {
  static constexpr const char* kName = "StopBatchCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, reserved_2, bitfield5, VendorUnique, Reserved, Flag, Link, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0xD8), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0), SDKCmdReserved("reserved_2", 3),
      SDKCmdHolder(), SDKCmdBits("VendorUnique", 0xC0), SDKCmdBits("Reserved", 0x3C), SDKCmdBits("Flag", 0x02),
      SDKCmdBits("Link", 0x01),
  };
};
using StopBatchCDB = SDKCmdBlockT<StopBatchCDBLayout>;

static_assert(ObjectPositionCDB::kLength == 10 && ScanCDB::kLength == 6 && ScanData::kLength == 2);
static_assert(StopBatchCDB::kLength == 6);

// The waits between the TEST UNIT READY commands of a scanner that is getting ready.
inline constexpr uint32_t kTestUnitReadyWaitsMs[] = {100, 200, 400, 800};

// The shading program's file name in the driver's folder of the install tree.
inline constexpr const char kShadingToolName[] = "shading";
