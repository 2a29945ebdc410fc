#pragma once
// The rotation library "Torvix.dll" (standard calling convention on its first system; plain C here):
// the sheet the device measured, turned and cut upright into the caller's destination.
//
// Corner convention (the one of makerlibs/roruz/RorUz.h, shared with the virtual scanner): corners
// left-top, right-top, left-bottom, right-bottom in pixels of the image at the block's XRes and
// YRes (x to the right, y down the page); the top edge runs from left-top to right-top.
//
// fnGetPaperSize: the sheet's width and length in whole pixels (PaperCx, PaperCy), from the mean of
// its opposite sides, on paper (resolutions of another x and y are taken into account), without
// the pixels along its edges, which lie across the edge and show the backing in part.
// fnTorvix2 (fit 0): the sheet's left-top corner lands on the destination's origin (less those
// edge pixels: its first pixel is the one a pixel in from the corner).
// fnTorvix3 (fit 1): its right-top corner lands on the right end of the destination's first line
// (the front half of a folded sheet keeps its fold at the right).
// Both write the destination's UsableWidth x UsableHeight area (at the right for fit 1) and leave
// a pixel that maps outside the source as the caller filled it (white). Gray and colour are
// interpolated, 1-bit data take the nearest pixel (see makerlibs/pagegeometry/Turn.h).
//
// Filling (this library's own use of the block's reserved words; a caller that leaves them zero
// sees none of it): a caller that puts kTorvixFillAsked in Reserved[0] before fnGetPaperSize learns
// from kTorvixFillOffered in Reserved[1] that the turns fill. A turn then given kTorvixFillAsked
// in Reserved[0] writes every byte of the destination's Lines x Pitch: the turned pixels, and the
// byte in Reserved[2] wherever a pixel maps outside the source or lies outside the usable area, so
// that the caller need not clear the destination first (each byte written once).
//
// Results: 0 done; TorvixError otherwise. Corners further outside the image than its own width
// and height, or not a convex quadrilateral, are refused before any pixel is read; corners outside
// the image within that reach are a sheet larger than what the head saw (wider than the feeder,
// turned), and the part the head did not see stays as the caller filled it.

#include <cstdint>

#define TORVIX_EXPORT extern "C" __attribute__((visibility("default")))

enum TorvixError : int32_t {
  kTorvixOk = 0,
  kTorvixBadBlock = 1,    // null block, or its size word is not 136
  kTorvixBadImage = 2,    // null or unusable record, depths that differ
  kTorvixBadCorners = 3,  // corners far outside the source or no quadrilateral
};

inline constexpr int32_t kTorvixFillAsked = 0x4C4C4946;    // "FILL"
inline constexpr int32_t kTorvixFillOffered = 0x4C4C494F;  // "OILL"

struct TorvixPoint {
  int32_t x, y;
};

struct TorvixBlock {
  uint32_t Size = sizeof(TorvixBlock);  // 136
  int32_t Version = 1;
  int32_t MaxAngle = 180;  // the largest turn in degrees; carried
  int32_t XRes = 0, YRes = 0;
  TorvixPoint LeftTop{}, RightTop{}, LeftBottom{}, RightBottom{};
  int32_t PaperCx = 0, PaperCy = 0;  // out
  int32_t Reserved[19] = {};
};
static_assert(sizeof(TorvixBlock) == 136);

// Bits: 1, 8, 24 (interleaved) or 124 (three planes of Pitch bytes a line).
struct TorvixImage {
  uint8_t* Buffer;
  int32_t Pitch, Lines;
  int32_t UsableWidth, UsableHeight;
  int32_t Bits;
  int32_t Width;
};

using TorvixFn = int32_t(const TorvixImage* source, TorvixImage* destination, TorvixBlock* block);
using TorvixPaperSizeFn = int32_t(TorvixBlock* block);

TORVIX_EXPORT int32_t fnGetPaperSize(TorvixBlock* block);
TORVIX_EXPORT int32_t fnTorvix2(const TorvixImage* source, TorvixImage* destination, TorvixBlock* block);
TORVIX_EXPORT int32_t fnTorvix3(const TorvixImage* source, TorvixImage* destination, TorvixBlock* block);
