#pragma once
// Finding the sheet on the backing, by the edge finding of the image-processing library
// (makerlibs/roruz/EdgeTracker.h: a dark backing, light paper; its accuracy holds here).
// Corners and slant vector follow makerlibs/roruz/RorUz.h.

#include <cstdint>
#include <optional>

#include "makerlibs/pagegeometry/Raster.h"
#include "makerlibs/pagegeometry/Turn.h"
#include "makerlibs/roruz/RorUz.h"

namespace pagegeometry {

struct FoundSheet {
  Quad quad;
  RorUzCorners corners;
  RorUzPoint slant;  // along the top edge, length 65536, y > 0 when its right end is lower
  RorUzRect rect;    // the smallest rectangle holding the sheet, cut to the image
};

// 1-bit rasters: `setBitIsWhite` says which bit is paper. Nothing when no sheet shows.
std::optional<FoundSheet> FindSheet(const Raster& raster, int32_t xres, int32_t yres, bool setBitIsWhite);

}  // namespace pagegeometry
