#pragma once
// IMAGEINFO: the image record that the driver hands to the maker's image libraries as it is.
//
// The words keep the order the libraries know; the buffer address is pointer-width on our 64-bit
// build, so `dwSize` is sizeof(IMAGEINFO) rather than 52.

#include <cstdint>

struct IMAGEINFO {
  uint32_t dwSize;       // sizeof(IMAGEINFO)
  uint8_t* lpBuffer;     // first byte of the image; line 0 is the top line
  int32_t lXPosition;    // top-left corner of the image rectangle (never set by the driver)
  int32_t lYPosition;
  int32_t lWidth;        // pixels per line
  int32_t lHeight;       // lines
  int32_t lSync;         // bytes per line of one plane
  uint32_t dwBufferSize; // bytes of image data described (lines x line pitch)
  int32_t lBps;          // bits per sample: 1, 8, 12 or 16
  int32_t lSpp;          // samples per pixel: 1 or 3
  int32_t lRGBOrder;     // 1: lSpp plane lines of lSync bytes per line; 0: samples interleaved
  int32_t lXResolution;  // dots per inch
  int32_t lYResolution;
};

// A fresh record: dwSize set, every other word 0.
inline IMAGEINFO MakeImageInfoRecord() {
  IMAGEINFO info{};
  info.dwSize = sizeof(IMAGEINFO);
  return info;
}
