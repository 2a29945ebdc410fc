#pragma once
// The colour lattice of custom drop-out and emphasis colours.
//
// The device reports its colour space as 9 x 9 x 9 points (n = 81i + 9j + k, each 0x00BBGGRR in
// its low three bytes). For a custom colour the driver tests each of the 8 x 8 x 8 cells between
// neighbouring points: the average of the cell's eight corners must not be grey and its hue must
// lie within half the hue range of the target's hue; an emphasis colour must not also be light
// and unsaturated. The matching cells go back to the device as 16-bit codes, the empty list as
// the one code 0x0FFF, followed by the target colour and the range (the virtual scanner, through
// which this model routes every command, reads them).
//
// Hue, saturation and value come from the maker's dialog library (0..359 degrees, 0..255); a
// missing library or export is -4538 before any command is sent.

#include <cstdint>

#include "framework/cmd/SDKCmdC.h"

inline constexpr uint8_t kLatticeDataType = 3;
inline constexpr uint8_t kLatticeColorType = 28;
inline constexpr uint8_t kLatticeDropOutList = 29;
inline constexpr uint8_t kLatticeEmphasisList = 60;
inline constexpr int32_t kLatticeSteps = 9;
inline constexpr int32_t kLatticeCells = 8;
inline constexpr int32_t kLatticePoints = kLatticeSteps * kLatticeSteps * kLatticeSteps;
inline constexpr uint32_t kLatticeBytes = kLatticePoints * 4;
inline constexpr int32_t kLatticeMaxCodes = kLatticeCells * kLatticeCells * kLatticeCells;
inline constexpr uint16_t kLatticeEmptyCode = 0x0FFF;
inline constexpr uint32_t kLatticeTrailerBytes = 8;

// The index of point (i, j, k) and the code of the cell whose lowest corner it is.
constexpr int32_t LatticeIndex(int32_t i, int32_t j, int32_t k) { return 81 * i + 9 * j + k; }
constexpr uint16_t LatticeCellCode(int32_t i, int32_t j, int32_t k) {
  return static_cast<uint16_t>(i << 8 | j << 4 | k);
}
// The point of the lattice the simulated connection stands in with: 31 per step in each byte.
constexpr uint32_t SimulatedLatticePoint(int32_t i, int32_t j, int32_t k) {
  return static_cast<uint32_t>(31 * i | 31 * j << 8 | 31 * k << 16);
}

struct ReadLatticeCDBLayout {
  static constexpr const char* kName = "ReadCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_40, bitfield4, Download, Back, ColorType, reserved_46,
    TransferLength, Control, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x28),  SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),            SDKCmdByte("DataTypeCode", kLatticeDataType),
      SDKCmdReserved("reserved_40", 1),   SDKCmdHolder(),
      SDKCmdBits("Download", 0x80),       SDKCmdBits("Back", 0x40),
      SDKCmdBits("ColorType", 0x3F, kLatticeColorType), SDKCmdReserved("reserved_46", 1),
      SDKCmd3Byte("TransferLength", kLatticeBytes), SDKCmdByte("Control"),
  };
};
using ReadLatticeCDB = SDKCmdBlockT<ReadLatticeCDBLayout>;

struct SendLatticeCDBLayout {
  static constexpr const char* kName = "SendCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_216, bitfield4, Download, Back, ColorType, reserved_222,
    TransferLength, bitfield9, VenderUnique, Flag, Link, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x2A),  SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),            SDKCmdByte("DataTypeCode", kLatticeDataType),
      SDKCmdReserved("reserved_216", 1),  SDKCmdHolder(),
      SDKCmdBits("Download", 0x80, 1),    SDKCmdBits("Back", 0x40),
      SDKCmdBits("ColorType", 0x3F),      SDKCmdReserved("reserved_222", 1),
      SDKCmd3Byte("TransferLength"),      SDKCmdHolder(),
      SDKCmdBits("VenderUnique", 0xC0),   SDKCmdBits("Flag", 0x02),
      SDKCmdBits("Link", 0x01),
  };
};
using SendLatticeCDB = SDKCmdBlockT<SendLatticeCDBLayout>;

static_assert(ReadLatticeCDB::kLength == 10 && SendLatticeCDB::kLength == 10);

// The two thresholds of the emphasis test: "ColorEmphasisSaturationMin" and "ColorEmphasisValueMax"
// of the driver's settings section, read at the first emphasis test of the process.
struct EmphasisLimits {
  int32_t SaturationMin = 85;
  int32_t ValueMax = 170;
};
const EmphasisLimits& GetEmphasisLimits();
