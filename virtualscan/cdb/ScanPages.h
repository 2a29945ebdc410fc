/*
 * Describes each page as a table of field rows, which COxaCdbPage takes as a template argument, so
 * a page class adds little beyond its starting bytes. Code that uses a page names a field id and
 * leaves offsets and masks to the table. The two command blocks start with their operation code
 * and zeros, and the caller fills in the length or count.
 */
#pragma once
// SCAN and the paper-handling commands around it: the SCAN command block and its page of window
// identifiers, OBJECT POSITION, and the pages of RESCAN and DISCARD (RescanSide and DiscardSide are the
// front-or-back byte of the driver's pages).

#include "virtualscan/cdb/CdbData.h"

enum class ScanCdbField : uint8_t { TransferLength };

// The length is a single byte at offset 4 of the six-byte block, so it goes no higher than 255.
inline constexpr std::array<CdbFieldRow<ScanCdbField>, 1> kScanCdbFields = {{
    {.id = ScanCdbField::TransferLength, .name = "TransferLength", .kind = CdbKind::Byte, .offset = 4},
}};

class COxaScanCDB : public COxaCdbPage<ScanCdbField, kScanCdbFields> {
 public:
  COxaScanCDB() : COxaCdbPage({0x1B, 0x00, 0x00, 0x00, 0x00, 0x00}) {}
};

enum class ScanDataField : uint8_t { FrontWindow, BackWindow };

// One byte for each window identifier, front first, so a list of length 1 reaches only
// FrontWindow.
inline constexpr std::array<CdbFieldRow<ScanDataField>, 2> kScanDataFields = {{
    {.id = ScanDataField::FrontWindow, .name = "FrontWindow", .kind = CdbKind::Byte, .offset = 0},
    {.id = ScanDataField::BackWindow, .name = "BackWindow", .kind = CdbKind::Byte, .offset = 1},
}};

class COxaScanData : public COxaCdbPage<ScanDataField, kScanDataFields> {};

enum class ObjectPositionField : uint8_t { PositionFunction, Count };

// PositionFunction takes just the low three bits of byte 1, so it ranges from 0 to 7; Count is one
// byte, 0 to 255.
inline constexpr std::array<CdbFieldRow<ObjectPositionField>, 2> kObjectPositionFields = {{
    {.id = ObjectPositionField::PositionFunction, .name = "PositionFunction", .kind = CdbKind::Bits, .offset = 1,
     .mask = 0x07},
    {.id = ObjectPositionField::Count, .name = "Count", .kind = CdbKind::Byte, .offset = 4},
}};

class COxaObjectPositionCDB : public COxaCdbPage<ObjectPositionField, kObjectPositionFields> {
 public:
  static constexpr uint32_t kUnload = 0;

  // The ten bytes start as zero apart from the operation code, so this write changes nothing; it
  // states which function a fresh block asks for.
  COxaObjectPositionCDB() : COxaCdbPage({0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}) {
    SetDataContent(ObjectPositionField::PositionFunction, kUnload);
  }
};

enum class RescanField : uint8_t { RescanSide };

inline constexpr std::array<CdbFieldRow<RescanField>, 1> kRescanFields = {{
    {.id = RescanField::RescanSide, .name = "RescanSide", .kind = CdbKind::Byte, .offset = 0},
}};

class COxaRescanData : public COxaCdbPage<RescanField, kRescanFields> {
 public:
  // Filled from bytes the caller already holds, whereas a discard page is filled field by field or
  // by a later copy.
  COxaRescanData(const void* bytes, uint32_t length) { Copy(bytes, length); }
};

enum class DiscardField : uint8_t { DiscardSide };

inline constexpr std::array<CdbFieldRow<DiscardField>, 1> kDiscardFields = {{
    {.id = DiscardField::DiscardSide, .name = "DiscardSide", .kind = CdbKind::Byte, .offset = 0},
}};

class COxaDiscardData : public COxaCdbPage<DiscardField, kDiscardFields> {};
