#pragma once
// The export of "Mirvane_Ex.dll", the fast table binarisation, and its records (C calling
// convention; both records are passed by value).
//
// Table_Bina_Ex (source, destination, brightness): every 8-bit pixel of the source's Height lines
// becomes one bit of the destination's lines: a set bit where the pixel is at or above the slice
// level, 255 - brightness (a brightness of 0 means the middle, 128), through a table of the 256
// levels. Result 1: the destination is written black-is-zero (a set bit is paper), so the caller
// flips it to white-is-zero; -1: nothing was written (a missing buffer, lines that do not fit, a
// brightness outside 0..255).

#include <cstdint>

#define MIRVANE_EXPORT extern "C" __attribute__((visibility("default")))

struct MirvaneSource {
  uint8_t* Buffer;
  int32_t Sync;     // bytes from line to line
  int32_t Height;
  int32_t Zero1, Zero2;
  int32_t Width;    // pixels
  int32_t Height2;  // the same as Height
};

struct MirvaneDestination {
  uint8_t* Buffer;
  uint32_t Size;  // bytes the buffer holds
  int32_t Sync;
};

using MirvaneTableBinaFn = int32_t(MirvaneSource source, MirvaneDestination destination, int32_t brightness);

MIRVANE_EXPORT int32_t Table_Bina_Ex(MirvaneSource source, MirvaneDestination destination, int32_t brightness);
