#pragma once
// RotateImage: a page turned by a multiple of 90 degrees into a destination the caller made with
// the turned geometry (width and height exchanged for 90 and 270, the same for 180).
//
// Positive angles turn clockwise; the angle is taken modulo 360. 90: output line j is source
// column j read from the bottom line up; 270: output line j is source column (width - 1 - j) read
// from the top down; 180: the lines in reverse order, each reversed (1-bit lines bit by bit, the
// padding bits at the end of the source line left out). 1-bit, 8-bit and 3-sample 8-bit images
// (interleaved or planes, each side in its own order). 0 when turned; -4433 for another angle
// (0 included), another depth (after the "No Code Here" trace) or a destination of another shape.

#include <cstdint>

class CImageInfo;

int32_t RotateImage(CImageInfo& destination, const CImageInfo& source, int32_t angle);

// The turn's kernels: pixel by pixel (the reference the others must equal), in blocks of words
// and 16-byte registers, and with AVX2 where the processor has it.
enum class TurnForms { Plain, Words, Avx2 };
// The widest form the turn may use from now on. Lowered only by the tests, to check each form.
void LimitTurnForms(TurnForms widest);
