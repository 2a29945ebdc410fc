#pragma once
// Show-through removal. What shows through from the back of a sheet is faint and without colour:
// light levels a little below the paper's, with the three samples nearly equal. A pixel whose
// chroma (largest - smallest sample) is at most the record's Level and whose darkest sample is at
// or above the white point W goes to white (255, 255, 255); between W - 16 and W the pixel is moved
// part of the way, in proportion, so no contour appears at W. W = 240 - 10 x Setting (Setting
// 1..9; 0 erases nothing); the default Setting 4 gives W = 200, above the darkest show-through of
// a sheet printed at full black and below any text stroke. Darker pixels and coloured ones (text,
// pictures, stamps) are left as they are. Each pixel on its own: no state between pieces.

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

void EraseShowThrough(RorUzImageInfo* dst, const RorUzImageInfo* src, const RorUzEraseBackPageRecord& record);

}  // namespace roruz
