#pragma once
// The slant detector's passes over a line: where each column crosses the paper threshold against
// the line before (its top and bottom profiles), and where the line's paper starts and ends (its
// left and right). The plain forms are the reference; the vector kernels the detector runs are
// equal to them at every width.

#include <cstdint>

namespace roruz {

// was, cur: w levels of the lines y - 1 and y. A column that rises above the
// threshold sets its top, if none is set yet (NaN), to the interpolated crossing; one that falls
// to it or below sets its bottom.
void MarkCrossingsPlain(const uint16_t* was, const uint16_t* cur, uint32_t w, uint32_t threshold, uint32_t y,
                        float* top, float* bottom);
void MarkCrossings(const uint16_t* was, const uint16_t* cur, uint32_t w, uint32_t threshold, uint32_t y,
                   float* top, float* bottom);

// The levels of an 8-bit RGB line (pixels side by side) into cur, and its crossings against was,
// in one pass over the line: RgbLevels then MarkCrossings.
void RgbLevelsMarkCrossingsPlain(const uint8_t* rgb, const uint16_t* was, uint16_t* cur, uint32_t w,
                                 uint32_t threshold, uint32_t y, float* top, float* bottom);
void RgbLevelsMarkCrossings(const uint8_t* rgb, const uint16_t* was, uint16_t* cur, uint32_t w, uint32_t threshold,
                            uint32_t y, float* top, float* bottom);

// The paper of a line seen from either end: the first x whose levels x, x + 1 and x + 2 are all
// above the threshold, and the last such x; w when there is none.
uint32_t FirstPaperRunPlain(const uint16_t* levels, uint32_t w, uint32_t threshold);
uint32_t FirstPaperRun(const uint16_t* levels, uint32_t w, uint32_t threshold);
uint32_t LastPaperRunPlain(const uint16_t* levels, uint32_t w, uint32_t threshold);
uint32_t LastPaperRun(const uint16_t* levels, uint32_t w, uint32_t threshold);

// Widens w 8-bit gray samples to levels.
void GrayLevelsPlain(const uint8_t* gray, uint16_t* out, uint32_t w);
void GrayLevels(const uint8_t* gray, uint16_t* out, uint32_t w);

// The levels of w 8-bit colour pixels held as three planes (a pixel's level is its brightest sample).
void PlaneLevelsPlain(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint16_t* out, uint32_t w);
void PlaneLevels(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint16_t* out, uint32_t w);

}  // namespace roruz
