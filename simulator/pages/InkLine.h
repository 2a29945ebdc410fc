#pragma once
// Glyph coverage laid on one sheet row as ink: each pixel's red, green and blue move towards the
// ink's level by the coverage, p - (p - level) a / 255 (the quotient truncated), its cover byte
// untouched; and where the coverage is half or more (128) the pixel is ink. The coverage is used
// up: left zero, so that a plane laid on a sheet is clear for the next one without a pass of its
// own. The vector form gives its plain form's bytes, thirty-two pixels a step; the plain form is
// its reference.

#include <cstdint>

namespace m470sim::pages {

// The columns of the row's ink: [first, last), first = last = 0 when it has none.
struct InkSpan {
  uint32_t first = 0, last = 0;
};

// coverage: one byte a pixel; rgba: four. ink (may be null) gets 1 at each ink pixel, and is left
// as it is elsewhere.
InkSpan InkLine(uint8_t* coverage, uint8_t* rgba, uint32_t pixels, uint8_t level, uint8_t* ink);
InkSpan InkLinePlain(uint8_t* coverage, uint8_t* rgba, uint32_t pixels, uint8_t level, uint8_t* ink);

}  // namespace m470sim::pages
