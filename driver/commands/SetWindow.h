#pragma once
// MODE SELECT (0x15) with the measurement-units page, and SET WINDOW (0x24) with its 52-byte window
// parameter list: an 8-byte header (bytes 6-7 the descriptor length 44) and one window
// descriptor. Positions and sizes are in 1/1200 inch, the unit the units page sets; the top may
// be negative (a margin above the sheet). The device reads the same bytes through
// wire/ScanSettingsPages.h.

#include <cstdint>

#include "framework/cmd/SDKCmdC.h"

inline constexpr uint8_t kUnitsPageLength = 12;
inline constexpr uint8_t kWindowDataLength = 52;

inline constexpr uint8_t kCompositionLineArt = 0;
inline constexpr uint8_t kCompositionHalftone = 1;
inline constexpr uint8_t kCompositionGrey = 2;
inline constexpr uint8_t kCompositionColour = 5;
inline constexpr uint8_t kCompressionJpeg = 0x80;

struct ModeSelectCDBLayout {
  static constexpr const char* kName = "ModeSelectCDB";
  enum Id : uint32_t { OperationCode, bitfield1, LUN, PF, reserved_2, AllocationLength, reserved_5, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x15), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0), SDKCmdBits("PF", 0x10, 1),
      SDKCmdReserved("reserved_2", 2), SDKCmdByte("AllocationLength", kUnitsPageLength),
      SDKCmdReserved("reserved_5", 1),
  };
};
using ModeSelectCDB = SDKCmdBlockT<ModeSelectCDBLayout>;

struct ModeSelectUnitsPageLayout {
  static constexpr const char* kName = "ModeSelectUnitsPage";
  enum Id : uint32_t {
    reserved_0, bitfield4, PS, PageCode, ParameterLength, BasicMeasurementUnit, reserved_7, MeasurementUnitDivisor,
    reserved_10, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_0", 4), SDKCmdHolder(), SDKCmdBits("PS", 0x80), SDKCmdBits("PageCode", 0x3F, 3),
      SDKCmdByte("ParameterLength", 6), SDKCmdByte("BasicMeasurementUnit"), SDKCmdReserved("reserved_7", 1),
      SDKCmdWord("MeasurementUnitDivisor", 1200), SDKCmdReserved("reserved_10", 2),
  };
};
using ModeSelectUnitsPage = SDKCmdBlockT<ModeSelectUnitsPageLayout>;

struct SetWindowCDBLayout {
  static constexpr const char* kName = "SetWindowCDB";
  enum Id : uint32_t { OperationCode, bitfield1, LUN, reserved_2, TransferLength, Control, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x24), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0), SDKCmdReserved("reserved_2", 4),
      SDKCmd3Byte("TransferLength", kWindowDataLength), SDKCmdByte("Control"),
  };
};
using SetWindowCDB = SDKCmdBlockT<SetWindowCDBLayout>;

struct SetWindowDataLayout {
  static constexpr const char* kName = "SetWindowData";
  enum Id : uint32_t {
    reserved_0, WindowDescripterLength, WindowIdentifier, bitfield9, Auto, XAxisResolution, YAxisResolution,
    XAxisUpperLeft, YAxisUpperLeft, WindowWidth, WindowLength, Brightness, Threshold, Contrast, ImageComposition,
    BitsPerPixel, HalftonePattern, bitfield37, RIF, RGBFormat, PaddingType, BitOrdering, CompressionType,
    CompressionArgument, reserved_42, Rotation, bitfield50, HighSpeed, GRC, AEmode, reserved_51, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_0", 6), SDKCmdWord("WindowDescripterLength", 44), SDKCmdByte("WindowIdentifier"),
      SDKCmdHolder(), SDKCmdBits("Auto", 0x01), SDKCmdWord("XAxisResolution", 300),
      SDKCmdWord("YAxisResolution", 300), SDKCmdDword("XAxisUpperLeft"), SDKCmdDword("YAxisUpperLeft"),
      SDKCmdDword("WindowWidth", 2544), SDKCmdDword("WindowLength", 3300), SDKCmdByte("Brightness"),
      SDKCmdByte("Threshold"), SDKCmdByte("Contrast"), SDKCmdByte("ImageComposition", kCompositionGrey),
      SDKCmdByte("BitsPerPixel", 8), SDKCmdWord("HalftonePattern"), SDKCmdHolder(), SDKCmdBits("RIF", 0x80),
      SDKCmdBits("RGBFormat", 0x70, 2), SDKCmdBits("PaddingType", 0x07), SDKCmdWord("BitOrdering"),
      SDKCmdByte("CompressionType"), SDKCmdByte("CompressionArgument"), SDKCmdReserved("reserved_42", 6),
      SDKCmdWord("Rotation"), SDKCmdHolder(), SDKCmdBits("HighSpeed", 0x80), SDKCmdBits("GRC", 0x08),
      SDKCmdBits("AEmode", 0x03), SDKCmdReserved("reserved_51", 1),
  };
};
using SetWindowData = SDKCmdBlockT<SetWindowDataLayout>;

// The fixed window of the simple SET WINDOW: 100 dpi grey, the whole sheet.
struct SetWindowDataSimpleLayout {
  static constexpr const char* kName = "SetWindowData";
  enum Id : uint32_t {
    reserved_0, WindowDescripterLength, WindowIdentifier, bitfield9, Auto, XAxisResolution, YAxisResolution,
    XAxisUpperLeft, YAxisUpperLeft, WindowWidth, WindowLength, Brightness, Threshold, Contrast, ImageComposition,
    BitsPerPixel, HalftonePattern, bitfield37, RIF, PaddingType, BitOrdering, CompressionType, CompressionArgument,
    reserved_42, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_0", 6), SDKCmdWord("WindowDescripterLength", 44), SDKCmdByte("WindowIdentifier"),
      SDKCmdHolder(), SDKCmdBits("Auto", 0x01), SDKCmdWord("XAxisResolution", 100),
      SDKCmdWord("YAxisResolution", 100), SDKCmdDword("XAxisUpperLeft"), SDKCmdDword("YAxisUpperLeft"),
      SDKCmdDword("WindowWidth", 10221), SDKCmdDword("WindowLength", 14028), SDKCmdByte("Brightness"),
      SDKCmdByte("Threshold"), SDKCmdByte("Contrast"), SDKCmdByte("ImageComposition", kCompositionGrey),
      SDKCmdByte("BitsPerPixel", 8), SDKCmdWord("HalftonePattern"), SDKCmdHolder(), SDKCmdBits("RIF", 0x80),
      SDKCmdBits("PaddingType", 0x07), SDKCmdWord("BitOrdering"), SDKCmdByte("CompressionType"),
      SDKCmdByte("CompressionArgument"), SDKCmdReserved("reserved_42", 10),
  };
};
using SetWindowDataSimple = SDKCmdBlockT<SetWindowDataSimpleLayout>;

static_assert(ModeSelectCDB::kLength == 6 && ModeSelectUnitsPage::kLength == kUnitsPageLength);
static_assert(SetWindowCDB::kLength == 10 && SetWindowData::kLength == kWindowDataLength);
static_assert(SetWindowDataSimple::kLength == kWindowDataLength);

// A contrast step 1..7 as the device's byte 1..255 (step 4 gives 128).
int32_t ContrastStepToDevice(int32_t step);
// An ASC brightness step 1..steps as the device's byte 1..255.
int32_t AscStepToDevice(int32_t step, int32_t steps);
// Bytes of one line of a window's buffer: whole bytes plus one for 1 bit, else the samples plus
// one, then down to an even count. Not the device's line: see WindowTransferLineBytes.
int32_t WindowLineBytes(int32_t pixels, int32_t bitsPerPixel, int32_t composition);
// Bytes of one line as the device sends a window's data: packed to whole bytes, unrounded.
int64_t WindowTransferLineBytes(int32_t pixels, int32_t bitsPerPixel);
