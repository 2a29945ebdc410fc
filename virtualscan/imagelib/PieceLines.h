#pragma once
// What the correcting wrappers do to a piece around a library call: keep its first lines only, or
// make a raster of a descriptor's geometry for the library to write.

#include <cstdint>

#include "virtualscan/raster/ImageRaster.h"

// The piece keeps its first `height` lines (all of them when it has no more); 0 leaves it empty.
bool CutToHeight(COxaImageRaster& piece, uint32_t height);

// A memory raster of the descriptor's geometry with `height` lines (at least 1), no image address.
bool CreateLines(COxaImageRaster& raster, const VSImageInfo& geometry, uint32_t height);
