#pragma once
// The line kernels of a rendered page: a sheet row's pixels copied onto the line, the line's
// interleaved RGB as gray (luma 299/587/114, rounded) or as three planes. Each vector form gives
// its plain form's bytes; the plain forms are their reference.

#include <cstddef>
#include <cstdint>

namespace m470sim::pages {

// Pixels of a sheet row (red, green, blue, cover) onto interleaved RGB for as long as they are
// covered (cover 255): returns how many were copied, up to `pixels`.
uint32_t CopyCoveredPixels(const uint8_t* rgba, uint32_t pixels, uint8_t* rgb);
uint32_t CopyCoveredPixelsPlain(const uint8_t* rgba, uint32_t pixels, uint8_t* rgb);

// Where pixel x of a line samples a turned sheet: column trunc((u0 + x du + hw) px) and row
// trunc((v0 + x dv + hl) py), each clamped to the sheet's width and length.
struct TurnedLine {
  double u0, du, hw, px;
  double v0, dv, hl, py;
  int32_t width, length;
};
// Pixels [first, last) of the line from a turned sheet's pixels (red, green, blue, cover) for as
// long as the pixels they sample are covered: returns the pixel where it stopped.
uint32_t SampleTurnedPixels(const uint8_t* rgba, const TurnedLine& line, uint32_t first, uint32_t last, uint8_t* rgb);
uint32_t SampleTurnedPixelsPlain(const uint8_t* rgba, const TurnedLine& line, uint32_t first, uint32_t last,
                                 uint8_t* rgb);

// Interleaved RGB to one gray byte a pixel: (299 r + 587 g + 114 b + 500) / 1000.
void LumaLine(const uint8_t* rgb, uint32_t pixels, uint8_t* gray);
void LumaLinePlain(const uint8_t* rgb, uint32_t pixels, uint8_t* gray);

// Interleaved RGB to planes: red at out, green at out + pixels, blue at out + 2 pixels.
void SplitPlanes(const uint8_t* rgb, uint32_t pixels, uint8_t* out);
void SplitPlanesPlain(const uint8_t* rgb, uint32_t pixels, uint8_t* out);

// One colour in every pixel of an interleaved RGB line.
void FillPixels(uint8_t* rgb, uint32_t pixels, uint8_t r, uint8_t g, uint8_t b);

}  // namespace m470sim::pages
