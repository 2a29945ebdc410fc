#pragma once
// Binarisation of 8-bit gray into 1-bit lines, 1 = white (the chain inverts at its end), bits from
// the most significant one, pad bits 0.
//
// Slice: a pixel is white when its level is at least the slice level, the mean of the record's two
// slice levels (the chain passes one level twice).
// Halftone: ordered dither with an 8 x 8 Bayer matrix whose 64 thresholds spread evenly over the
// levels and are moved so that their middle lies on the slice level: a flat area of level v comes
// out white in about (v - slice + 128) / 256 of its pixels. The matrix is anchored at the page's
// first line and first column, so the page's line count is carried from piece to piece in the
// session the first call opens (released by ReleaseBinalizeHandle).

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

void CreateBinalizeRun(RorUzBinalizeRecord& record);
void Binalize(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinalizeRecord& record);
void ReleaseBinalizeRun(RorUzBinalizeRecord& record);

class ImageRows;
// Mode 8, the text binarisation (RorUz.h): the rows of `in` into the rows of `out`.
inline constexpr uint32_t kBinalizeText = 8;
void BinalizeText(const ImageRows& in, const ImageRows& out, const RorUzBinalizeRecord& record);

}  // namespace roruz
