#pragma once
// The paper in one piece, for the size detection of the normal chain: the bounding rectangle of
// the samples brighter than the paper threshold (percent of full scale; 0 takes the default), on
// the dark backing that EdgeTracker.h describes. A line counts when it holds a run of three paper
// samples. No state between pieces: the caller adds the pieces up.

#include <cstdint>

#include "makerlibs/roruz/ImageAccess.h"

namespace roruz {

struct PieceRect {
  int32_t x, y, width, length;  // all 0: no paper
};

PieceRect FindPaperInPiece(const ImageView& piece, uint32_t thresholdPercent);
// The same from every line's levels in full: the reference the search above is tested against.
PieceRect FindPaperInPiecePlain(const ImageView& piece, uint32_t thresholdPercent);

}  // namespace roruz
