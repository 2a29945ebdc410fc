/*
 * Defines the byte layouts of three settings pages and the plain structs that callers fill or
 * receive. Each layout is an enum of field ids with a constant table of rows in the same order,
 * and the row is found by subtracting the first id, so enum and table must change together. The
 * Decode functions turn page bytes into a struct or return nothing, and the Encode functions
 * return a whole page by value. The structs carry a selection of the fields; the others are
 * reached through the tables with LoadField and StoreField.
 */
#pragma once
// The scan settings the virtual scanner gives the device and reads back, one field table per page
// that both ends read and write through (the virtual scanner's page classes and the device's codec):
//   scan-mode page (DEFINE SCAN MODE 0xD6 data out, GET SCAN MODE 0xD5 data in), 20 bytes;
//   window page (SET WINDOW 0x24 data out), 52 bytes: an 8-byte header and one window descriptor,
//     positions and sizes in 1/MUD inch;
//   adjust page (SET ADJUST DATA 0xE1 data out), 32 bytes, 16-bit fields big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wire/FieldTable.h"

namespace wire {

// The scan-mode page's fields, every page code's in one table: the pages share their bytes, so a
// reader checks PageCode before it reads a page's own fields.
enum class ScanModeField : uint8_t {
  // every page
  PageCode,
  // Bit 7 of the byte whose low six bits are PageCode. A byte of 0xB2 therefore reads as code 0x32
  // with Renewal 1, and the code check still matches.
  Renewal,
  // add-on page 0x30
  Imprinter,
  // Shares byte 6 with Imprinter. On page 0x32 the same byte is ScanSide, so a ScanSide of 2 read
  // without checking the code would look like Addon.
  Addon,
  // The three DFD flags are bits 0 to 2 of byte 7 and can be combined: length and ultrasonic
  // together give 0x05.
  DFDlength,
  DFDthickness,
  DFDultrasonic,
  // A separate bit from DeskewDetect in the same byte; setting one leaves the other as it was.
  Deskew,
  DeskewDetect,
  MICREnable,
  DetectColorOrGray,
  ReSamplingCompatible,
  ReSampling,
  ContinueScan,
  RemoveBackPage,
  HighQtyReduceMoire,
  HighSpdReduceMoire,
  // A whole byte, unlike the one-bit DetectColorOrGray in byte 8. It is byte 10, where page 0x32
  // keeps four flags.
  DetectColorOrGray1,
  DetectColorOrGray2,
  // Byte 14, apart from the RemoveBackPage flag in byte 9; writing one does not change the other.
  RemoveBackPageSetting,
  // scan-mode page 0x32
  ScanSide,
  BothScanMode,
  // Platen, AUTO_SIZE, BATCH and MF are bits 4 to 7 of byte 10 in that order, so Platen with MF
  // gives 0x90.
  Platen,
  AUTO_SIZE,
  BATCH,
  MF,
  // Bytes 12 and 13, so the count runs from 0 to 65535.
  MaximumNumberOfDocumentsInBatchMode,
  // Has no member in ScanModeFields, so EncodeScanMode leaves it 0; a caller that needs it stores
  // it in the finished page.
  Separation,
  // drop-out page 0x36
  EdgeEmphasisIntensity,
  // Like EdgeEmphasisIntensity, not part of DropOutColors: EncodeDropOut leaves both 0.
  AEIntensity,
  FrontDropOutColor,
  BackDropOutColor,
  FrontEmphasisColor,
  BackEmphasisColor,
  FrontFilterMode,
  BackFilterMode,
  // Each side keeps its two options in one byte, front in 17 and back in 18, with this one in bit
  // 7 and Option2 in bit 6. Both on give 0xC0.
  FrontDropOutOption,
  BackDropOutOption,
  FrontDropOutOption2,
  BackDropOutOption2,
  // every page
  PageLength,
};

// Rows stand in id order, not byte order, because FieldRow indexes by id without a bounds check; a
// row out of place would make one id address another's bits. CdbRowsFollowIds tests this rule.
// Offsets repeat on purpose across page codes: byte 7 holds the DFD flags, BothScanMode or
// EdgeEmphasisIntensity.
inline constexpr std::array<CdbFieldRow<ScanModeField>, 41> kScanModeFields = {{
    {.id = ScanModeField::PageCode, .name = "PageCode", .kind = CdbKind::Bits, .offset = 4, .mask = 0x3F},
    {.id = ScanModeField::Renewal, .name = "Renewal", .kind = CdbKind::Bits, .offset = 4, .mask = 0x80},

    {.id = ScanModeField::Imprinter, .name = "Imprinter", .kind = CdbKind::Bits, .offset = 6, .mask = 0x01},
    {.id = ScanModeField::Addon, .name = "Addon", .kind = CdbKind::Bits, .offset = 6, .mask = 0x02},
    {.id = ScanModeField::DFDlength, .name = "DFDlength", .kind = CdbKind::Bits, .offset = 7, .mask = 0x01},
    {.id = ScanModeField::DFDthickness, .name = "DFDthickness", .kind = CdbKind::Bits, .offset = 7, .mask = 0x02},
    {.id = ScanModeField::DFDultrasonic, .name = "DFDultrasonic", .kind = CdbKind::Bits, .offset = 7, .mask = 0x04},
    {.id = ScanModeField::Deskew, .name = "Deskew", .kind = CdbKind::Bits, .offset = 7, .mask = 0x20},
    {.id = ScanModeField::DeskewDetect, .name = "DeskewDetect", .kind = CdbKind::Bits, .offset = 7, .mask = 0x40},
    {.id = ScanModeField::MICREnable, .name = "MICREnable", .kind = CdbKind::Bits, .offset = 8, .mask = 0x04},
    {.id = ScanModeField::DetectColorOrGray, .name = "DetectColorOrGray", .kind = CdbKind::Bits, .offset = 8,
     .mask = 0x80},
    {.id = ScanModeField::ReSamplingCompatible, .name = "ReSamplingCompatible", .kind = CdbKind::Bits, .offset = 9,
     .mask = 0x01},
    {.id = ScanModeField::ReSampling, .name = "ReSampling", .kind = CdbKind::Bits, .offset = 9, .mask = 0x08},
    {.id = ScanModeField::ContinueScan, .name = "ContinueScan", .kind = CdbKind::Bits, .offset = 9, .mask = 0x10},
    {.id = ScanModeField::RemoveBackPage, .name = "RemoveBackPage", .kind = CdbKind::Bits, .offset = 9,
     .mask = 0x20},
    {.id = ScanModeField::HighQtyReduceMoire, .name = "HighQtyReduceMoire", .kind = CdbKind::Bits, .offset = 9,
     .mask = 0x40},
    {.id = ScanModeField::HighSpdReduceMoire, .name = "HighSpdReduceMoire", .kind = CdbKind::Bits, .offset = 9,
     .mask = 0x80},
    {.id = ScanModeField::DetectColorOrGray1, .name = "DetectColorOrGray1", .kind = CdbKind::Byte, .offset = 10},
    {.id = ScanModeField::DetectColorOrGray2, .name = "DetectColorOrGray2", .kind = CdbKind::Byte, .offset = 11},
    {.id = ScanModeField::RemoveBackPageSetting, .name = "RemoveBackPageSetting", .kind = CdbKind::Byte,
     .offset = 14},

    {.id = ScanModeField::ScanSide, .name = "ScanSide", .kind = CdbKind::Byte, .offset = 6},
    {.id = ScanModeField::BothScanMode, .name = "BothScanMode", .kind = CdbKind::Byte, .offset = 7},
    {.id = ScanModeField::Platen, .name = "Platen", .kind = CdbKind::Bits, .offset = 10, .mask = 0x10},
    {.id = ScanModeField::AUTO_SIZE, .name = "AUTO_SIZE", .kind = CdbKind::Bits, .offset = 10, .mask = 0x20},
    {.id = ScanModeField::BATCH, .name = "BATCH", .kind = CdbKind::Bits, .offset = 10, .mask = 0x40},
    {.id = ScanModeField::MF, .name = "MF", .kind = CdbKind::Bits, .offset = 10, .mask = 0x80},
    {.id = ScanModeField::MaximumNumberOfDocumentsInBatchMode, .name = "MaximumNumberOfDocumentsInBatchMode",
     .kind = CdbKind::U16, .offset = 12},
    {.id = ScanModeField::Separation, .name = "Separation", .kind = CdbKind::Bits, .offset = 14, .mask = 0x80},

    {.id = ScanModeField::EdgeEmphasisIntensity, .name = "EdgeEmphasisIntensity", .kind = CdbKind::Byte,
     .offset = 7},
    {.id = ScanModeField::AEIntensity, .name = "AEIntensity", .kind = CdbKind::Byte, .offset = 9},
    {.id = ScanModeField::FrontDropOutColor, .name = "FrontDropOutColor", .kind = CdbKind::Byte, .offset = 11},
    {.id = ScanModeField::BackDropOutColor, .name = "BackDropOutColor", .kind = CdbKind::Byte, .offset = 12},
    {.id = ScanModeField::FrontEmphasisColor, .name = "FrontEmphasisColor", .kind = CdbKind::Byte, .offset = 13},
    {.id = ScanModeField::BackEmphasisColor, .name = "BackEmphasisColor", .kind = CdbKind::Byte, .offset = 14},
    {.id = ScanModeField::FrontFilterMode, .name = "FrontFilterMode", .kind = CdbKind::Byte, .offset = 15},
    {.id = ScanModeField::BackFilterMode, .name = "BackFilterMode", .kind = CdbKind::Byte, .offset = 16},
    {.id = ScanModeField::FrontDropOutOption, .name = "FrontDropOutOption", .kind = CdbKind::Bits, .offset = 17,
     .mask = 0x80},
    {.id = ScanModeField::BackDropOutOption, .name = "BackDropOutOption", .kind = CdbKind::Bits, .offset = 18,
     .mask = 0x80},
    {.id = ScanModeField::FrontDropOutOption2, .name = "FrontDropOutOption2", .kind = CdbKind::Bits, .offset = 17,
     .mask = 0x40},
    {.id = ScanModeField::BackDropOutOption2, .name = "BackDropOutOption2", .kind = CdbKind::Bits, .offset = 18,
     .mask = 0x40},
    {.id = ScanModeField::PageLength, .name = "PageLength", .kind = CdbKind::Byte, .offset = 5},
}};

// The window page's fields. XResolution, ULX, Width and Length are the command set's X axis
// resolution, X axis upper left, window width and window length.
enum class WindowField : uint8_t {
  // Byte 8, the first byte of the descriptor after the page header; offsets here count from the
  // start of the page, not of the descriptor.
  WindowIdentifier,
  XResolution,
  YResolution,
  // ULX, ULY, Width and Length are four 32-bit values in a row from byte 14 to 29. Since 14 is not
  // a multiple of four, an ordinary aligned struct laid over the page would not match.
  ULX,
  ULY,
  Width,
  Length,
  // Brightness, Threshold and Contrast have no member in WindowDescriptor, so EncodeWindow sends
  // them as 0. By the rules stated in wire/DeviceTone.h, brightness 0 counts as 128 and contrast 0
  // gives level 4.
  Brightness,
  Threshold,
  Contrast,
  ImageComposition,
  BitsPerPixel,
  HalftonePattern,
  // Bits 4 to 6 of byte 37, so values run from 0 to 7; PaddingType has bits 0 to 2 of the same
  // byte and is kept when this one is written.
  RGBFormat,
  PaddingType,
  BitOrdering,
  CompressionType,
  CompressionArgument,
  // Bit 3 of byte 50, well apart from the rest: no row covers bytes 42 to 49.
  GRC,
  // The last id but the first bytes in the page: it lies in the header at bytes 6 and 7, and
  // EncodeWindow sets it to 44.
  DescriptorLength,
};

// The array size must equal the number of ids. With too few rows the remaining ones would be
// zero-filled, and a zeroed row reads as a U32 at offset 0.
inline constexpr std::array<CdbFieldRow<WindowField>, 20> kWindowFields = {{
    {.id = WindowField::WindowIdentifier, .name = "WindowIdentifier", .kind = CdbKind::Byte, .offset = 8},
    {.id = WindowField::XResolution, .name = "XResolution", .kind = CdbKind::U16, .offset = 10},
    {.id = WindowField::YResolution, .name = "YResolution", .kind = CdbKind::U16, .offset = 12},
    {.id = WindowField::ULX, .name = "ULX", .kind = CdbKind::U32, .offset = 14},
    {.id = WindowField::ULY, .name = "ULY", .kind = CdbKind::U32, .offset = 18},
    {.id = WindowField::Width, .name = "Width", .kind = CdbKind::U32, .offset = 22},
    {.id = WindowField::Length, .name = "Length", .kind = CdbKind::U32, .offset = 26},
    {.id = WindowField::Brightness, .name = "Brightness", .kind = CdbKind::Byte, .offset = 30},
    {.id = WindowField::Threshold, .name = "Threshold", .kind = CdbKind::Byte, .offset = 31},
    {.id = WindowField::Contrast, .name = "Contrast", .kind = CdbKind::Byte, .offset = 32},
    {.id = WindowField::ImageComposition, .name = "ImageComposition", .kind = CdbKind::Byte, .offset = 33},
    {.id = WindowField::BitsPerPixel, .name = "BitsPerPixel", .kind = CdbKind::Byte, .offset = 34},
    {.id = WindowField::HalftonePattern, .name = "HalftonePattern", .kind = CdbKind::U16, .offset = 35},
    {.id = WindowField::RGBFormat, .name = "RGBFormat", .kind = CdbKind::Bits, .offset = 37, .mask = 0x70},
    {.id = WindowField::PaddingType, .name = "PaddingType", .kind = CdbKind::Bits, .offset = 37, .mask = 0x07},
    {.id = WindowField::BitOrdering, .name = "BitOrdering", .kind = CdbKind::U16, .offset = 38},
    {.id = WindowField::CompressionType, .name = "CompressionType", .kind = CdbKind::Byte, .offset = 40},
    {.id = WindowField::CompressionArgument, .name = "CompressionArgument", .kind = CdbKind::Byte, .offset = 41},
    {.id = WindowField::GRC, .name = "GRC", .kind = CdbKind::Bits, .offset = 50, .mask = 0x08},
    {.id = WindowField::DescriptorLength, .name = "DescriptorLength", .kind = CdbKind::U16, .offset = 6},
}};

// The adjust page's fields; the feeder view and the flatbed view address the same bytes.
enum class AdjustField : uint8_t {
  // Byte 2, after the gain in byte 0, although its id comes first.
  Feeder_Front_Offset,
  Feeder_Front_Gain,
  // The six front LED values follow one another as 16-bit fields in bytes 4 to 15.
  Feeder_Front_LED_Red,
  Feeder_Front_LED_Green,
  Feeder_Front_LED_Blue,
  Feeder_Front_OppositeLED_Red,
  Feeder_Front_OppositeLED_Green,
  Feeder_Front_OppositeLED_Blue,
  // From here the ids repeat the front side's layout 16 bytes further on: offset 2 becomes 18, LED
  // red 4 becomes 20.
  Feeder_Back_Offset,
  Feeder_Back_Gain,
  Feeder_Back_LED_Red,
  Feeder_Back_LED_Green,
  Feeder_Back_LED_Blue,
  Feeder_Back_OppositeLED_Red,
  Feeder_Back_OppositeLED_Green,
  Feeder_Back_OppositeLED_Blue,
  // The same byte as Feeder_Front_Offset, so a page carries either feeder or flatbed values;
  // storing one view overwrites the other.
  Flatbed_Offset_Red,
  // Byte 3, which no feeder field uses, so a page from EncodeAdjust reads 0 here.
  Flatbed_Offset_Green,
  Flatbed_Offset_Blue,
  // Shares byte 3 with the green offset, and the even gray offset shares byte 18 with the blue
  // one. Colour and gray offsets cannot be held in one page at once.
  Flatbed_Offset_Gray_Odd,
  Flatbed_Offset_Gray_Even,
  Flatbed_Gain_Red,
  Flatbed_Gain_Green,
  Flatbed_Gain_Blue,
  // Follows the offsets' pattern: odd gray shares byte 1 with the green gain, even gray shares
  // byte 16 with the blue gain.
  Flatbed_Gain_Gray_Odd,
  Flatbed_Gain_Gray_Even,
};

// Overlapping offsets are intended here, and nothing in the page says which view was written;
// reader and writer must agree on it beforehand.
inline constexpr std::array<CdbFieldRow<AdjustField>, 26> kAdjustFields = {{
    {.id = AdjustField::Feeder_Front_Offset, .name = "Feeder_Front_Offset", .kind = CdbKind::Byte, .offset = 2},
    {.id = AdjustField::Feeder_Front_Gain, .name = "Feeder_Front_Gain", .kind = CdbKind::Byte, .offset = 0},
    {.id = AdjustField::Feeder_Front_LED_Red, .name = "Feeder_Front_LED_Red", .kind = CdbKind::U16, .offset = 4},
    {.id = AdjustField::Feeder_Front_LED_Green, .name = "Feeder_Front_LED_Green", .kind = CdbKind::U16,
     .offset = 6},
    {.id = AdjustField::Feeder_Front_LED_Blue, .name = "Feeder_Front_LED_Blue", .kind = CdbKind::U16, .offset = 8},
    {.id = AdjustField::Feeder_Front_OppositeLED_Red, .name = "Feeder_Front_OppositeLED_Red", .kind = CdbKind::U16,
     .offset = 10},
    {.id = AdjustField::Feeder_Front_OppositeLED_Green, .name = "Feeder_Front_OppositeLED_Green",
     .kind = CdbKind::U16, .offset = 12},
    {.id = AdjustField::Feeder_Front_OppositeLED_Blue, .name = "Feeder_Front_OppositeLED_Blue",
     .kind = CdbKind::U16, .offset = 14},
    {.id = AdjustField::Feeder_Back_Offset, .name = "Feeder_Back_Offset", .kind = CdbKind::Byte, .offset = 18},
    {.id = AdjustField::Feeder_Back_Gain, .name = "Feeder_Back_Gain", .kind = CdbKind::Byte, .offset = 16},
    {.id = AdjustField::Feeder_Back_LED_Red, .name = "Feeder_Back_LED_Red", .kind = CdbKind::U16, .offset = 20},
    {.id = AdjustField::Feeder_Back_LED_Green, .name = "Feeder_Back_LED_Green", .kind = CdbKind::U16, .offset = 22},
    {.id = AdjustField::Feeder_Back_LED_Blue, .name = "Feeder_Back_LED_Blue", .kind = CdbKind::U16, .offset = 24},
    {.id = AdjustField::Feeder_Back_OppositeLED_Red, .name = "Feeder_Back_OppositeLED_Red", .kind = CdbKind::U16,
     .offset = 26},
    {.id = AdjustField::Feeder_Back_OppositeLED_Green, .name = "Feeder_Back_OppositeLED_Green",
     .kind = CdbKind::U16, .offset = 28},
    {.id = AdjustField::Feeder_Back_OppositeLED_Blue, .name = "Feeder_Back_OppositeLED_Blue", .kind = CdbKind::U16,
     .offset = 30},
    {.id = AdjustField::Flatbed_Offset_Red, .name = "Flatbed_Offset_Red", .kind = CdbKind::Byte, .offset = 2},
    {.id = AdjustField::Flatbed_Offset_Green, .name = "Flatbed_Offset_Green", .kind = CdbKind::Byte, .offset = 3},
    {.id = AdjustField::Flatbed_Offset_Blue, .name = "Flatbed_Offset_Blue", .kind = CdbKind::Byte, .offset = 18},
    {.id = AdjustField::Flatbed_Offset_Gray_Odd, .name = "Flatbed_Offset_Gray_Odd", .kind = CdbKind::Byte,
     .offset = 3},
    {.id = AdjustField::Flatbed_Offset_Gray_Even, .name = "Flatbed_Offset_Gray_Even", .kind = CdbKind::Byte,
     .offset = 18},
    {.id = AdjustField::Flatbed_Gain_Red, .name = "Flatbed_Gain_Red", .kind = CdbKind::Byte, .offset = 0},
    {.id = AdjustField::Flatbed_Gain_Green, .name = "Flatbed_Gain_Green", .kind = CdbKind::Byte, .offset = 1},
    {.id = AdjustField::Flatbed_Gain_Blue, .name = "Flatbed_Gain_Blue", .kind = CdbKind::Byte, .offset = 16},
    {.id = AdjustField::Flatbed_Gain_Gray_Odd, .name = "Flatbed_Gain_Gray_Odd", .kind = CdbKind::Byte, .offset = 1},
    {.id = AdjustField::Flatbed_Gain_Gray_Even, .name = "Flatbed_Gain_Gray_Even", .kind = CdbKind::Byte,
     .offset = 16},
}};

// Four header bytes, the code at 4, the page length at 5 and 14 bytes of fields; the same size
// serves each page code.
inline constexpr size_t kScanModePageSize = 20;
inline constexpr uint8_t kScanModePageAddOn = 0x30;
inline constexpr uint8_t kScanModePageScanMode = 0x32;
inline constexpr uint8_t kScanModePageDropOut = 0x36;
// The field groups above belong to pages 0x30, 0x32 and 0x36, so for this code just the every-page
// fields apply.
inline constexpr uint8_t kScanModePage3A = 0x3A;

// An empty page of the code: header zero, the code and the page length, every field 0.
std::array<uint8_t, kScanModePageSize> MakeScanModePage(uint8_t code);
// The page code of a page; nothing for a page too short to carry one.
std::optional<uint8_t> ScanModePageCode(std::span<const uint8_t> page);

// Default values encode to a page whose own fields are all 0. Renewal and Separation are not
// carried, so decoding a page and encoding it again clears them.
struct ScanModeFields {
  // Taken over as a raw byte in both directions; a caller must handle values it does not know.
  uint8_t scanSide = 0;
  uint8_t bothScanMode = 0;
  bool platen = false;
  bool autoSize = false;
  bool batch = false;
  bool multiFeed = false;
  uint16_t maximumDocuments = 0;
};
// The fields of a scan-mode page 0x32; nothing for another page or a short one.
std::optional<ScanModeFields> DecodeScanMode(std::span<const uint8_t> page);
// Each member fits its field in full, so DecodeScanMode gives back exactly what was encoded here.
std::array<uint8_t, kScanModePageSize> EncodeScanMode(const ScanModeFields& fields);

// One raw byte per side and purpose, in page bytes 11 to 14 in member order.
struct DropOutColors {
  uint8_t frontDropOut = 0;
  uint8_t backDropOut = 0;
  uint8_t frontEmphasis = 0;
  uint8_t backEmphasis = 0;
};
// Nothing for a page under 20 bytes or with a code other than 0x36.
std::optional<DropOutColors> DecodeDropOut(std::span<const uint8_t> page);
// Sets the code, the length and the four colours; filter modes, intensities and option bits stay 0
// until the caller stores them.
std::array<uint8_t, kScanModePageSize> EncodeDropOut(const DropOutColors& colors);

inline constexpr size_t kWindowPageSize = 52;
// Values for WindowDescriptor::composition. EncodeWindow does not derive bitsPerPixel from them,
// so a caller sets both to match.
inline constexpr uint8_t kCompositionGray = 2;
inline constexpr uint8_t kCompositionColor = 5;

// Holds a part of the window page: halftone, padding, bit order and compression have no member and
// are sent as 0.
struct WindowDescriptor {
  uint8_t identifier = 0;
  uint16_t xResolution = 0;
  uint16_t yResolution = 0;
  uint32_t ulx = 0;
  uint32_t uly = 0;
  uint32_t width = 0;
  uint32_t length = 0;
  uint8_t composition = 0;
  uint8_t bitsPerPixel = 0;
  // Three bits on the wire: EncodeWindow keeps the low three, so 9 comes back from DecodeWindow as
  // 1.
  uint8_t rgbFormat = 0;
};
// Nothing for a page shorter than kWindowPageSize.
std::optional<WindowDescriptor> DecodeWindow(std::span<const uint8_t> page);
// The first six header bytes stay 0, and bytes 6 and 7 get the descriptor length.
std::array<uint8_t, kWindowPageSize> EncodeWindow(const WindowDescriptor& window);

inline constexpr size_t kAdjustPageSize = 32;
// Three colours for the side's own and the opposite LEDs; at two bytes each they take 12 bytes per
// side.
inline constexpr size_t kAdjustLeds = 6;

// One side in the feeder view. Gain comes before offset as in the page, while the ids run the
// other way round; the codec matches them by id, so this order does not matter.
struct AdjustSide {
  uint8_t gain = 0;
  uint8_t offset = 0;
  std::array<uint16_t, kAdjustLeds> leds{};  // red, green, blue, opposite red, green, blue
};
struct AdjustFields {
  AdjustSide front;
  AdjustSide back;
};
// Nothing for fewer than 32 bytes. The page carries no code, so any 32 bytes decode, flatbed
// values included, which would then appear as feeder values.
std::optional<AdjustFields> DecodeAdjust(std::span<const uint8_t> page);
// Writes the feeder view; flatbed values have to be stored through kAdjustFields.
std::array<uint8_t, kAdjustPageSize> EncodeAdjust(const AdjustFields& fields);

}  // namespace wire
