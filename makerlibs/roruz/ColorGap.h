#pragma once
// Colour gap correction. The M-470's contact sensor lights red, green and blue one after the other
// within a line time while the sheet moves on, so the green samples of a line see the sheet a third
// of a line further on than the red ones and the blue samples two thirds further:
//   input_c(y) = sheet_c(y + k_c),  k = (0, 1/3, 2/3) lines.
// The corrector brings red and blue to green's position by linear interpolation along the column:
//   red(y) = (2 red(y) + red(y + 1)) / 3,  blue(y) = (2 blue(y) + blue(y - 1)) / 3,
// rounded; green is kept. A line needs the next one, so a run holds one line back until the page's
// last call. Accuracy: an edge comes out within a few hundredths of a line of green's position; a
// flat area keeps its level exactly.

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

// One call of a run (see RorUz.h): opens the run when the record has no handle, closes it after a
// call with the last-call flag.
void CorrectColorGap(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzColorGapRecord& record);
void ReleaseColorGap(RorUzColorGapRecord& record);

}  // namespace roruz
