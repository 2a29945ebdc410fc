#pragma once
// SET WINDOW: the command block and its 52-byte page, an 8-byte header and one 44-byte window
// descriptor. Byte numbers count from the start of the page, header included. XResolution, ULX, Width
// and Length are the command set's X axis resolution, X axis upper left, window width and window
// length; positions and sizes are in units of 1/MUD inch.

#include "virtualscan/cdb/CdbData.h"

class COxaSetWindowCDB : public COxaCdbData {
 public:
  static constexpr uint32_t kPageSize = 52;
  COxaSetWindowCDB() : COxaCdbData({0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, kPageSize, 0x00}) {}
};

enum class WindowField : uint8_t {
  WindowIdentifier,
  XResolution,
  YResolution,
  ULX,
  ULY,
  Width,
  Length,
  Brightness,
  Threshold,
  Contrast,
  ImageComposition,
  BitsPerPixel,
  HalftonePattern,
  RGBFormat,
  PaddingType,
  BitOrdering,
  CompressionType,
  CompressionArgument,
  GRC,
};

inline constexpr std::array<CdbFieldRow<WindowField>, 19> kWindowFields = {{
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
}};

class COxaWindowData : public COxaCdbPage<WindowField, kWindowFields> {
 public:
  // Image compositions the window takes.
  static constexpr uint32_t kCompositionGray = 2;
  static constexpr uint32_t kCompositionColor = 5;

  // A multi-level window of the given depth: colour stays colour, anything else becomes gray.
  bool SetMultiLevel(uint32_t bitsPerPixel);
  uint32_t GetYResolution() const { return GetDataContent(WindowField::YResolution); }
};
