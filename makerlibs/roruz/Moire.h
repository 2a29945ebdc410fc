#pragma once
// Resolution conversion with moire reduction, for 8-bit gray or 24-bit pixel-ordered colour.
//
// Method: a separable tent filter whose half-width is one source pixel or, when reducing, one
// destination pixel (in source pixels: the source resolution / the destination's). Across, the
// mask filter and the conversion are one pass (MaskFilterH with ResolutionConvertH); down, the
// filtered lines are weighted the same way (MaskFilterV with ResolutionConvertV). A halftone screen
// finer than the destination can hold is averaged away instead of being sampled into beats, as a
// plain (point-sampling) resize does. Destination pixel x samples the source around
// (x + 0.5) x ratio - 0.5; pixels past the page's edges repeat the edge ones.
//
// Scale: the resolutions of the record (destination / source), across and down; every line comes
// out DstWidth pixels wide. Lines: a page of n source lines gives round(n x DstYRes / SrcYRes)
// lines (or more, never fewer, when the filter's reach lets later lines out earlier).
//
// Streaming: a destination line goes out once the source lines under its filter came in; the
// record's SavedLine2 tells the caller how many source lines' worth of destination lines are still
// to come, and the last call's source carries that many padding lines after its own (RorUz.h).
// Accuracy: filter weights in 1/16384, lines between the passes in 1/256 of a level; the result is
// rounded once.

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

enum class MoireStage : uint8_t { MaskFilterH, MaskFilterV, ResolutionConvertH, ResolutionConvertV };

void ReduceMoireCall(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord& record);
// Phase 4 only: the stage gives up its resources; the session closes when all four have.
void ReleaseMoireStage(MoireStage stage, RorUzMoireRecord& record);

}  // namespace roruz
