#pragma once
// The free-rotation library "quendl.dll": the source turned by any angle about its centre, which
// lands on the destination's centre, into the destination's window (the caller clears it; pixels
// that come from outside the source keep what it holds).
//
// Angle: degrees, as the slant library's get_slant gives a slant (makerlibs/roruz/RorUz.h's
// convention: positive when the top edge's right end is lower); the turn removes that slant.
// Records: {buffer, sync, width, x, y, w, h}: the image (sync bytes a line, width pixels) and the
// window (x, y, w, h) that is read from, or written to. Centres are in image pixels.
// free_rotate1s: one bit a pixel (nearest pixel); 8s: gray; 24s: red, green, blue side by side
// (interpolated). Results: 0 done, 1 a record that cannot be used.

#include <cstdint>

#define QUENDL_EXPORT extern "C" __attribute__((visibility("default")))

struct QuendlRecord {
  uint8_t* buffer;
  int32_t sync, width, x, y, w, h;
};
struct QuendlCentre {
  int32_t x, y;
};

using QuendlRotateFn = int32_t(QuendlRecord* source, QuendlRecord* destination, QuendlCentre* sourceCentre,
                               QuendlCentre* destinationCentre, double degrees);

QUENDL_EXPORT int32_t free_rotate1s(QuendlRecord* source, QuendlRecord* destination, QuendlCentre* sourceCentre,
                                    QuendlCentre* destinationCentre, double degrees);
QUENDL_EXPORT int32_t free_rotate8s(QuendlRecord* source, QuendlRecord* destination, QuendlCentre* sourceCentre,
                                    QuendlCentre* destinationCentre, double degrees);
QUENDL_EXPORT int32_t free_rotate24s(QuendlRecord* source, QuendlRecord* destination, QuendlCentre* sourceCentre,
                                     QuendlCentre* destinationCentre, double degrees);
