#pragma once
// The vendor INQUIRY page 0xF0 (EVPD): the device's optical limits. 40 bytes, or 48 with the two
// extension words when the device's firmware revision starts with '2' or higher. Multi-byte
// fields big-endian; resolutions in dots per inch, the window in pixels at the basic resolution.
//
//   0   peripheral device type        1   page code (0xF0)     2   JIS version    4   page length
//   5   basic X resolution (16)       7   basic Y resolution (16)
//   9   bits 7-4 X resolution step, bits 3-0 Y resolution step
//   10  maximum X, 12 maximum Y, 14 minimum X, 16 minimum Y, 18 standard resolution (16 each)
//   20  window width (32)             24  window length (32)
//   28  function byte
//   29  bit 7 barcode, 6 imprinter, 5 endorser, 4 MICR
//   30  bit 6 second imprinter, 5 second endorser
//   31  bit 7 flatbed, 6 ultrasonic double-feed sensor (USS)
//   34  memory size in bytes (32)     38  compression functions
//   40  extension word 1 (32)         44  extension word 2 (32)   (48-byte form only)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wire/FieldTable.h"

namespace wire {

enum class InquiryExField : uint8_t {
  Basic_X_Resolution,
  Basic_Y_Resolution,
  ResStepX,
  ResStepY,
  Maximum_X_Resolution,
  Maximum_Y_Resolution,
  Minimum_X_Resolution,
  Minimum_Y_Resolution,
  StandardResolution,
  WindowWidth,
  WindowLength,
  Function,
  Options,
  USS,
  ExtensionWord1,
  ExtensionWord2,
  DeviceType,
  PageCode,
  JISVersion,
  PageLength,
  Barcode,
  Imprinter,
  Endorser,
  MICR,
  Imprinter2,
  Endorser2,
  Flatbed,
  MemorySize,
  Compression,
};

inline constexpr std::array<CdbFieldRow<InquiryExField>, 29> kInquiryExFields = {{
    {.id = InquiryExField::Basic_X_Resolution, .name = "Basic_X_Resolution", .kind = CdbKind::U16, .offset = 5},
    {.id = InquiryExField::Basic_Y_Resolution, .name = "Basic_Y_Resolution", .kind = CdbKind::U16, .offset = 7},
    {.id = InquiryExField::ResStepX, .name = "ResStepX", .kind = CdbKind::Bits, .offset = 9, .mask = 0xF0},
    {.id = InquiryExField::ResStepY, .name = "ResStepY", .kind = CdbKind::Bits, .offset = 9, .mask = 0x0F},
    {.id = InquiryExField::Maximum_X_Resolution, .name = "Maximum_X_Resolution", .kind = CdbKind::U16, .offset = 10},
    {.id = InquiryExField::Maximum_Y_Resolution, .name = "Maximum_Y_Resolution", .kind = CdbKind::U16, .offset = 12},
    {.id = InquiryExField::Minimum_X_Resolution, .name = "Minimum_X_Resolution", .kind = CdbKind::U16, .offset = 14},
    {.id = InquiryExField::Minimum_Y_Resolution, .name = "Minimum_Y_Resolution", .kind = CdbKind::U16, .offset = 16},
    {.id = InquiryExField::StandardResolution, .name = "StandardResolution", .kind = CdbKind::U16, .offset = 18},
    {.id = InquiryExField::WindowWidth, .name = "WindowWidth", .kind = CdbKind::U32, .offset = 20},
    {.id = InquiryExField::WindowLength, .name = "WindowLength", .kind = CdbKind::U32, .offset = 24},
    {.id = InquiryExField::Function, .name = "Function", .kind = CdbKind::Byte, .offset = 28},
    {.id = InquiryExField::Options, .name = "Options", .kind = CdbKind::U24, .offset = 29},
    {.id = InquiryExField::USS, .name = "USS", .kind = CdbKind::Bits, .offset = 31, .mask = 0x40},
    {.id = InquiryExField::ExtensionWord1, .name = "ExtensionWord1", .kind = CdbKind::U32, .offset = 40},
    {.id = InquiryExField::ExtensionWord2, .name = "ExtensionWord2", .kind = CdbKind::U32, .offset = 44},
    {.id = InquiryExField::DeviceType, .name = "DeviceType", .kind = CdbKind::Byte, .offset = 0},
    {.id = InquiryExField::PageCode, .name = "PageCode", .kind = CdbKind::Byte, .offset = 1},
    {.id = InquiryExField::JISVersion, .name = "JISVersion", .kind = CdbKind::Byte, .offset = 2},
    {.id = InquiryExField::PageLength, .name = "PageLength", .kind = CdbKind::Byte, .offset = 4},
    {.id = InquiryExField::Barcode, .name = "Barcode", .kind = CdbKind::Bits, .offset = 29, .mask = 0x80},
    {.id = InquiryExField::Imprinter, .name = "Imprinter", .kind = CdbKind::Bits, .offset = 29, .mask = 0x40},
    {.id = InquiryExField::Endorser, .name = "Endorser", .kind = CdbKind::Bits, .offset = 29, .mask = 0x20},
    {.id = InquiryExField::MICR, .name = "MICR", .kind = CdbKind::Bits, .offset = 29, .mask = 0x10},
    {.id = InquiryExField::Imprinter2, .name = "Imprinter2", .kind = CdbKind::Bits, .offset = 30, .mask = 0x40},
    {.id = InquiryExField::Endorser2, .name = "Endorser2", .kind = CdbKind::Bits, .offset = 30, .mask = 0x20},
    {.id = InquiryExField::Flatbed, .name = "Flatbed", .kind = CdbKind::Bits, .offset = 31, .mask = 0x80},
    {.id = InquiryExField::MemorySize, .name = "MemorySize", .kind = CdbKind::U32, .offset = 34},
    {.id = InquiryExField::Compression, .name = "Compression", .kind = CdbKind::Byte, .offset = 38},
}};

inline constexpr uint8_t kVendorInquiryPageCode = 0xF0;

struct VendorInquiryPage {
  static constexpr size_t kSize = 40;
  static constexpr size_t kExtendedSize = 48;

  uint8_t deviceType = 0x06;
  uint8_t jisVersion = 0;
  uint16_t basicX = 0;
  uint16_t basicY = 0;
  uint8_t stepX = 0;
  uint8_t stepY = 0;
  uint16_t maximumX = 0;
  uint16_t maximumY = 0;
  uint16_t minimumX = 0;
  uint16_t minimumY = 0;
  uint16_t standard = 0;
  uint32_t windowWidth = 0;
  uint32_t windowLength = 0;
  uint8_t function = 0;
  bool barcode = false;
  bool imprinter = false;
  bool endorser = false;
  bool micr = false;
  bool imprinter2 = false;
  bool endorser2 = false;
  bool flatbed = false;
  bool uss = false;
  uint32_t memoryBytes = 0;
  uint8_t compression = 0;
  uint32_t extension1 = 0;
  uint32_t extension2 = 0;

  bool operator==(const VendorInquiryPage&) const = default;
};

// The page in its 40- or 48-byte form (any other size gives the 40-byte form).
std::vector<uint8_t> EncodeVendorInquiryPage(const VendorInquiryPage& page, size_t size);
// Nothing for fewer than 40 bytes; the extension words read 0 without the 48-byte form.
std::optional<VendorInquiryPage> DecodeVendorInquiryPage(std::span<const uint8_t> bytes);
// The form a device gives, by the first character of its revision.
size_t VendorInquiryPageSize(char revisionFirst);

}  // namespace wire
