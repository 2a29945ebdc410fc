#pragma once
// The heaviest image of a page: for a page of several windows, the deepest bits and samples, the
// highest resolutions and the union of the windows' areas, so that one device read serves every
// window. Field order and names are those of the driver's trace.

#include <cstdint>

struct HEAVY_IMAGE {
  int32_t valid = 0;
  int32_t positionValid = 0;
  int32_t lXpos = 0;
  int32_t lYpos = 0;
  int32_t lWidth = 0;
  int32_t lHeight = 0;
  int32_t lBps = 0;
  int32_t lSpp = 0;
  int32_t lXResolution = 0;
  int32_t lYResolution = 0;
  int32_t ditherValid = 0;
  int32_t lDither = 0;
  int32_t dropOutFrontValid = 0;
  int32_t dropOutBackValid = 0;
  int32_t lDropOutFront = 0;
  int32_t lDropOutBack = 0;
  int32_t emphasisFrontValid = 0;
  int32_t emphasisBackValid = 0;
  int32_t lColorEmphasisFront = 0;
  int32_t lColorEmphasisBack = 0;
  int32_t aeValid = 0;
  int32_t AE_mode = 0;
};

// A colour combination the device cannot drop or emphasise in one pass: the page is then read in
// full colour.
inline constexpr int32_t kUnmergeableCombination = 4;

// Merges two records into `result` (which may be either of them). Drop-out and emphasis of a side
// combine as drop-out | emphasis << 4; two different combinations for one side, or combination 4,
// make the page 8 bits x 3 samples.
void MergeHeavyImages(const HEAVY_IMAGE& a, const HEAVY_IMAGE& b, HEAVY_IMAGE& result);

// The record's lines into the trace log.
void TraceHeavyImage(const HEAVY_IMAGE& image);
