#pragma once
// The exports of the punch-hole library "Kestrum.dll" (standard calling convention on the
// original; plain C linkage here) and the records they take.
//
// What it does: a punched sheet lying on the scanner's dark backing shows the backing through its
// holes. The library finds round and oblong holes near the sheet's edges and fills each with the
// paper level around it, in place.
//
// Method: pixels darker than the level (the options' Level, 128 by default, on 8-bit data; set
// bits on 1-bit data) are joined into 8-connected areas, one run of a line at a time. An area is a
// hole when it does not reach the image's border (the backing around the sheet does), its short
// side is 3 to 10 mm and its long side at most three times that and 25 mm (extended form: 15 and
// 35 mm), it fills at least 60 % of its box (a disc fills 79 %), it lies within 25 mm (extended:
// 50 mm) of the sheet's edge as the line's paper shows it, its outline is convex (one run a line and
// one stretch a column, give or take a tenth: heavy letters are not), and at least 80 % of a ring of
// 0.25 mm around it is paper. The hole, grown by 0.2 mm (2 pixels at least) to take the edge's blur,
// is filled with the median of that ring's paper pixels, per colour (the light parts of a picture
// beside it pass for paper, but are the fewer); a 1-bit hole is cleared to white. Pixels further
// out are never touched. A hole whose edge touches print (a picture beside the punch) is one dark
// area with it: such an area is opened by 1 mm (worn away and grown back), so that where hole and
// print meet goes, and a piece left that passes as a hole by the rules above is filled as far as it
// was dark, with a ring that is paper for 60 % at least. A hole punched into print stays joined
// along a chord as wide as itself; its outline against the paper is still a circle's arc. Seen from
// each side of the edge band, a bulge of the area's outline that follows a circle of a hole's size
// for most of a half turn, with the whole disc dark, at least 80 % of the ring beyond the arc paper
// and at least half the ring all round, is a hole, filled to its circle grown by 0.2 mm.
// The forms with a second image confirm every hole before it is filled: ImgDeleteHole2 takes a
// 1-bit image of the same side (any resolution; set bits where the backing shows), and a hole is
// filled only when that image shows the backing at the hole's centre; the pair form also asks the
// other side's image (the sheet's other face as the duplex scanner reads it, so mirrored left to
// right) to show the backing at the mirrored place, so a black printed dot that passes for a hole
// on one side stays.
//
// Images: 1-bit white-is-zero (a set bit is black, bits from the most significant), 8-bit gray and
// 24-bit colour black-is-zero (0 is black), colour interleaved R, G, B (Order 0) or three plane
// lines of Pitch / 3 bytes (Order 1). Coordinates and sizes in pixels; Resolution in dots per
// inch, the larger of the image's two (square pixels are assumed).
//
// Records: each begins with its size in bytes, sizeof(record) on this build (the address words are
// pointer-wide), and a record of another size is refused. Results: the number of holes filled (0 or
// more), or a negative KestrumError; IpGetLastError gives the calling thread's last error (0 after
// a success).

#include <cstdint>

#define KESTRUM_EXPORT extern "C" __attribute__((visibility("default")))

enum KestrumError : int32_t {
  kKestrumOk = 0,
  kKestrumBadRecord = -1,  // a null record, a size word other than the record's, a reserved word set
  kKestrumBadImage = -2,   // a format not handled, or lines that do not lie inside Size bytes
  kKestrumNoMemory = -8,
  kKestrumInternal = -9,
};

// The image block: {buffer, width, height, line pitch, height x pitch, resolution, bits per pixel
// (low byte of its word), order}.
struct KestrumImage {
  uint8_t* Buffer;
  int32_t Width;
  int32_t Height;
  int32_t Pitch;
  uint32_t Size;
  int32_t Resolution;
  uint32_t Bits;  // 1, 8 or 24 in the low byte; the other bytes are 0
  int32_t Order;
};

// ImgDeleteHole1's options: {12, 128, 0 or 1}.
struct KestrumHoleOptions {
  uint32_t Size;      // sizeof(KestrumHoleOptions)
  int32_t Level;      // 8-bit level below which a pixel shows the backing; 0: 128
  int32_t Extended;   // 1: larger holes, further in
};
static_assert(sizeof(KestrumHoleOptions) == 12);

// ImgDeleteHole2's options.
struct KestrumPairOptions {
  uint32_t Size;  // sizeof(KestrumPairOptions)
  int32_t Reserved1, Reserved2;
  int32_t Pair;                // 1: Second names the other side's image
  const KestrumImage* Second;  // with Pair 1
  int32_t Reserved[6];
};

using KestrumDeleteHole1Fn = int32_t(const KestrumImage* image, const void* reserved,
                                     const KestrumHoleOptions* options);
using KestrumDeleteHole2Fn = int32_t(const KestrumImage* image, const void* reserved, const KestrumImage* confirm,
                                     const KestrumPairOptions* options);
using KestrumLastErrorFn = int32_t();

// The page alone. `reserved` must be null.
KESTRUM_EXPORT int32_t ImgDeleteHole1(const KestrumImage* image, const void* reserved,
                                      const KestrumHoleOptions* options);
// The page with a confirming 1-bit image of its side, and with Pair the other side's image.
KESTRUM_EXPORT int32_t ImgDeleteHole2(const KestrumImage* image, const void* reserved, const KestrumImage* confirm,
                                      const KestrumPairOptions* options);
KESTRUM_EXPORT int32_t IpGetLastError();
