#pragma once
// The request of one SET WINDOW. The scan-condition set-up passes zeros but for the side; the
// re-sampling pass passes its rescan request's values.

#include <cstdint>

struct SetWindowParam {
  uint8_t Side = 0;  // 0 front, 1 back
  uint8_t Spare = 0;
  // 0: from the tags; 1: bitonal or grey; other: colour.
  int32_t ImageKind = 0;
  // Bits per pixel of an explicit kind.
  int32_t BitsPerPixel = 0;
  // 0: the XResolution / YResolution tag.
  int32_t XResolution = 0;
  int32_t YResolution = 0;
  // Kind 1 with 1 bit: 1 grey at the default levels, 2 halftone, other line art.
  int32_t SubMode = 0;
  // 0: the tags' brightness.
  int32_t Brightness = 0;
  // 0: the tags' contrast; else the device's contrast byte (1-255).
  int32_t Contrast = 0;
};
