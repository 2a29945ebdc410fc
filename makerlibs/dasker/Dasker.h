#pragma once
// The slant library "dasker.dll": finds the sheet on the backing, measures its slant and writes it
// straightened, its left-top corner at the destination's origin, into a destination of the source's
// geometry (what lies outside the sheet keeps what the caller put there).
//
// Sheet finding: the image-processing library's edge finding (makerlibs/roruz/EdgeTracker.h: a dark
// backing, light paper; square pixels, since no resolution is passed). Corner and slant
// convention of makerlibs/roruz/RorUz.h: the top edge runs from the left-top corner to the
// right-top one; get_slant gives its angle in degrees, atan2(y, x) of the slant vector, positive
// when the right end is lower.
//
// Bit codes: 1 (one bit a pixel; mode 0 says a set bit is paper, the page given black-is-zero),
// 8, 24 (interleaved), 124 (three planes of `sync` bytes a line).
// Modes (rms_modeset): 0 for 1-bit pages, 1 for gray and colour; 4 added asks for the sheet written
// where it lies (turned about its centre) instead of at the origin. rms_modeset(-1) reads the mode.
//
// Not re-entrant: the results of the last rm_slant are the library's (the driver holds a lock).
// rm_slant returns 0 when the sheet was found and written, DaskerError otherwise (the destination
// untouched).

#include <cstdint>

#define DASKER_EXPORT extern "C" __attribute__((visibility("default")))

enum DaskerError : int32_t {
  kDaskerOk = 0,
  kDaskerBadImage = 1,  // null buffer, depth not handled, sizes that do not fit
  kDaskerNoSheet = 2,   // no sheet edge on the page
};

// rms_getinfo's record: 28 bytes.
struct DaskerInfo {
  uint32_t Size;            // 28
  int32_t Result;           // of the last rm_slant
  int32_t Width, Length;    // the sheet's true size in pixels
  int32_t SlantMillidegrees;
  int32_t Left, Top;        // the sheet's left-top corner on the source
};
static_assert(sizeof(DaskerInfo) == 28);

DASKER_EXPORT int32_t rm_slant(uint8_t* source, uint8_t* destination, int32_t sync, int32_t width, int32_t height,
                               int32_t bits, int32_t background);
DASKER_EXPORT double get_slant();
DASKER_EXPORT int32_t rms_getwidth();
DASKER_EXPORT int32_t rms_getheight();
DASKER_EXPORT int32_t rms_modeset(int32_t mode);
DASKER_EXPORT int32_t rms_getinfo(uint8_t* record);
