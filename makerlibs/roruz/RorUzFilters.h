#pragma once
// The tone and smoothing exports of "roruz.dll" that the driver's page filters call, and the
// parameter blocks they take (C calling convention). Every call receives (destination, source,
// block); the two descriptors may name one buffer, and the work is then done in place. Each block
// begins with its own size in bytes, sizeof(block) on this build, and a block of another size is
// refused.
//
// Banded filters (median, averaging): a 3 x 3 neighbourhood, so a band's last line needs the first
// line of the next band. Start writes the band's lines but the last (the destination's Height
// comes back one smaller); Continue writes the line held back and all but the band's last line
// (same Height); Finish writes the line held back and every line of the band (Height one larger,
// the destination must have room); the whole-page call writes every line. Lines outside the page
// repeat its first and last line. A run's state lives under the block's Handle from Start to
// Finish; Finish, the whole-page call and the release export free it and clear the Handle. Start
// on a block whose Handle still names a run ends that run first. Result: 0, or an RorUzError
// (IpGetLastError tells the same).
//
// Formats: 8-bit samples, one per pixel or three (side by side or as three planes of a line).

#include <cstdint>

#include "makerlibs/roruz/RorUz.h"

// Median and averaging: Word1 is the caller's setting (1 for the averaging the driver uses),
// Handle is the library's run (0: none).
struct RorUzBandBlock {
  uint32_t Size;
  int32_t Word1;
  uintptr_t Handle;
  int32_t Word3;
};

// The three tables of the 16-bit gamma: the source's samples are 16-bit words of which the low
// lBps bits count (12 or 16), each table holds 2^lBps output bytes; the destination is 8-bit.
// One-sample images use the red table.
struct RorUzGammaTables {
  uint32_t Size;
  const uint8_t* Red;
  const uint8_t* Green;
  const uint8_t* Blue;
};

// A histogram's judgement: negative (dark paper) or positive. Result 1: positive, 0: negative.
struct RorUzNegaPosiBlock {
  uint32_t Size;
  const uint32_t* Counts;
  int32_t Count;  // counters: 2^bits (256 or 4096)
  int32_t Reserved[3];
};

// A histogram to a brightness 1..255 for the gamma stage. Polarity: 1 positive, 2 negative;
// FaintAdjustment: 0 none, else a lift for faint originals (1..10).
struct RorUzExposureBlock {
  uint32_t Size;
  const uint32_t* Counts;
  int32_t Count;
  int32_t Reserved[2];
  int32_t Polarity;
  int32_t FaintAdjustment;
};

using RorUzBandFn = int32_t(RorUzImageInfo* destination, const RorUzImageInfo* source, RorUzBandBlock* block);
using RorUzBandReleaseFn = int32_t(RorUzBandBlock* block);
using RorUzGamma16Fn = int32_t(RorUzImageInfo* destination, const RorUzImageInfo* source,
                               RorUzGammaTables* block);
using RorUzNegaPosiFn = int32_t(RorUzNegaPosiBlock* block);
using RorUzExposureFn = int32_t(RorUzExposureBlock* block);

RORUZ_EXPORT int32_t MedianFuncStart(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b);
RORUZ_EXPORT int32_t MedianFuncCont(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b);
RORUZ_EXPORT int32_t MedianFuncFinish(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b);
RORUZ_EXPORT int32_t MedianFunc(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b);
RORUZ_EXPORT int32_t CreateMedianFuncHandle(RorUzBandBlock* b);
RORUZ_EXPORT int32_t ReleaseMedianFuncHandle(RorUzBandBlock* b);
RORUZ_EXPORT int32_t AvgFilterStart(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b);
RORUZ_EXPORT int32_t AvgFilterCont(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b);
RORUZ_EXPORT int32_t AvgFilterEnd(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b);
RORUZ_EXPORT int32_t AvgFilter(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b);
RORUZ_EXPORT int32_t ReleaseAvgFilterHandle(RorUzBandBlock* b);
RORUZ_EXPORT int32_t GammaFunc16Ex(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzGammaTables* b);
RORUZ_EXPORT int32_t NegaPosiJudge(RorUzNegaPosiBlock* b);
RORUZ_EXPORT int32_t Hist2Brightness(RorUzExposureBlock* b);
