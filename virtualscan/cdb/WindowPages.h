#pragma once
// SET WINDOW: the command block and its 52-byte page, an 8-byte header and one 44-byte window
// descriptor. Byte numbers count from the start of the page, header included. XResolution, ULX, Width
// and Length are the command set's X axis resolution, X axis upper left, window width and window
// length; positions and sizes are in units of 1/MUD inch.

#include "virtualscan/cdb/CdbData.h"
#include "wire/ScanSettingsPages.h"

using wire::kWindowFields;
using wire::WindowField;

class COxaSetWindowCDB : public COxaCdbData {
 public:
  static constexpr uint32_t kPageSize = 52;
  COxaSetWindowCDB() : COxaCdbData({0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, kPageSize, 0x00}) {}
};


class COxaWindowData : public COxaCdbPage<WindowField, kWindowFields> {
 public:
  // Image compositions the window takes.
  static constexpr uint32_t kCompositionGray = 2;
  static constexpr uint32_t kCompositionColor = 5;

  // A multi-level window of the given depth: colour stays colour, anything else becomes gray.
  bool SetMultiLevel(uint32_t bitsPerPixel);
  uint32_t GetYResolution() const { return GetDataContent(WindowField::YResolution); }
};
