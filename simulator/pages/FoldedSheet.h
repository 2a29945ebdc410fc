#pragma once
// A large document folded in half to pass the feeder: the unfolded sheet is twice as wide as the
// folded one, and the fold runs down its middle. Folded with the print outside and the right half
// turned under, the front shows the left half upright and the back, read by the back sensor as if
// the sheet were turned over about its long edge, the right half upright. Putting the back to the
// right of the front gives the document back.
//
// Both halves are cut from one drawing of the whole document (same seed), so that the unfolded
// sheet (DrawUnfolded) is the truth a merged scan is compared with.

#include <cstdint>

#include "simulator/pages/Documents.h"

namespace m470sim::pages {

enum class FoldHalf : uint8_t {
  None,   // a sheet of its own
  Left,   // the left half of a document twice the sheet's width
  Right,  // its right half
};

// The whole document of a folded sheet whose halves are halfWidth x length pixels.
Sheet DrawUnfolded(const Document& document, uint32_t halfWidth, uint32_t length, uint32_t xres, uint32_t yres,
                   uint64_t seed, bool inkMask = true);

// One half of it; the whole sheet for FoldHalf::None.
Sheet DrawFoldedHalf(const Document& document, FoldHalf half, uint32_t halfWidth, uint32_t length, uint32_t xres,
                     uint32_t yres, uint64_t seed, bool inkMask = true);

}  // namespace m470sim::pages
