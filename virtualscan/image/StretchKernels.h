#pragma once
// The horizontal half of the resolution converter: stretch maps and the five line kernels.
//
// A stretch map for n source items and m destination items has n entries:
//   m < n: entries 0 or 1, exactly m ones, the last one 1; a 1 closes a run (the items after the
//          previous 1 up to this one make one destination item);
//   m > n: entries at least 1 adding up to m; entry k gives k destination items of that item;
//   m = n: every entry 1.
// Runs average (8-bit, 24-bit: truncating) or vote (1-bit); enlarging repeats. The two-thirds
// kernels ignore the map: fixed 171/85 weights on groups of three source samples, then 8.8
// fixed-point interpolation over the rest of the line.
//
// Lines: 8-bit gray one byte a pixel; 24-bit red, green, blue side by side; 1-bit eight pixels a
// byte, the first pixel in the most significant bit. Kernels return 0, or -1 when they cannot run.
// They hold no state and allocate nothing.

#include <cstdint>

// Fills n entries of map for m destination items (n, m at least 1).
void MakeStretchMap(uint32_t n, int32_t* map, uint32_t m);

using StretchKernel = int (*)(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth,
                              const int32_t* map);

int StretchData(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t* map);
int StretchRGBData(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t* map);
// Clears the (dstWidth + 7) / 8 destination bytes first, then sets the set pixels.
int StretchBinData(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t* map);
int StretchFix2_3Data(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t* map);
int StretchFix2_3RGBData(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth,
                         const int32_t* map);

// Whether the widths are about two thirds (d × 256 / s is 170 or 171), the ratio of the fixed kernels.
bool IsTwoThirdsRatio(uint32_t dstWidth, uint32_t srcWidth);
// Whether the two-thirds kernels can run on these widths (at least one whole group of three
// besides the interpolated rest: destination 4 or more, source 6 or more).
bool CanRunTwoThirds(uint32_t dstWidth, uint32_t srcWidth);
