#pragma once
// Where each column of a line crosses the paper threshold against the line before (the slant
// detector's top and bottom profiles): the plain form, which is the reference, and the vector
// kernel the detector runs, equal to it at every width.

#include <cstdint>

namespace roruz {

// was, cur: w levels of the lines y - 1 and y. A column that rises above the
// threshold sets its top, if none is set yet (NaN), to the interpolated crossing; one that falls
// to it or below sets its bottom.
void MarkCrossingsPlain(const uint16_t* was, const uint16_t* cur, uint32_t w, uint32_t threshold, uint32_t y,
                        float* top, float* bottom);
void MarkCrossings(const uint16_t* was, const uint16_t* cur, uint32_t w, uint32_t threshold, uint32_t y,
                   float* top, float* bottom);

// Widens w 8-bit gray samples to levels.
void GrayLevelsPlain(const uint8_t* gray, uint16_t* out, uint32_t w);
void GrayLevels(const uint8_t* gray, uint16_t* out, uint32_t w);

}  // namespace roruz
