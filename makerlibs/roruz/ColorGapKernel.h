#pragma once
// The colour gap correction of one line (see ColorGap.h for the rule): the plain form, which is the
// reference, and the vector kernel the library runs, equal to it byte for byte at every width.

#include <cstdint>

namespace roruz {

// rows: the line above, the line, the line below (width pixels of three samples each).
void CorrectColorGapLinePlain(const uint8_t* const* rows, uint8_t* out, uint32_t width);
// keep, when given, gets a copy of the line below in the same pass; out may then be that line.
void CorrectColorGapLine(const uint8_t* const* rows, uint8_t* out, uint32_t width, uint8_t* keep = nullptr);

}  // namespace roruz
