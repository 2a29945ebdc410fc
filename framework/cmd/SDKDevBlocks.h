/*
 * Describes two six-byte commands as constexpr field tables, which SDKCmdBlockT turns into block
 * types. Both keep the LUN in the top three bits of byte 1 and a 3-byte length in bytes 2 to 4.
 */
#pragma once
// The framework device's own six-byte READ and SEND command blocks.

#include "framework/cmd/SDKCmdC.h"

struct SDKReadCDBLayout {
  static constexpr const char* kName = "ReadCDB";
  // Each id equals its entry's position in kFields, so change both lists together.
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

// The sizes add up as 1 + 1 + 0 + 3 + 1; LUN lies inside the holder byte.
static_assert(SDKReadCDB::kLength == 6 && SDKSendCDB::kLength == 6);
