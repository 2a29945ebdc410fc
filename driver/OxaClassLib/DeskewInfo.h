#pragma once
// DESKEW_INFO: the device's corner and slant record of a page. It travels inside JPEG block headers
// as 52 bytes of 32-bit signed little-endian words, so its layout is fixed:
//   0 type (3); 4, 8 left top; 12, 16 right top; 20, 24 left bottom; 28, 32 right bottom;
//   36, 40 slant vector; 44 isPrecise (non-zero when the corners are exact); 48 resolution (dpi).

#include <cstdint>

struct DeskewPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct DESKEW_INFO {
  static constexpr int32_t kType = 3;
  static constexpr int kBytes = 52;

  int32_t type = kType;
  DeskewPoint leftTop;
  DeskewPoint rightTop;
  DeskewPoint leftBottom;
  DeskewPoint rightBottom;
  DeskewPoint slantVector{1, 0};
  int32_t isPrecise = 0;
  int32_t resolution = 1200;

  void ToBytes(uint8_t out[kBytes]) const;
  static DESKEW_INFO FromBytes(const uint8_t in[kBytes]);
};
static_assert(sizeof(DESKEW_INFO) == DESKEW_INFO::kBytes);
