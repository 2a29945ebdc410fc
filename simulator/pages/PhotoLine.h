#pragma once
// The line kernels of the article's photographs (ArticleDocument.h): a line of sky over textured
// ground, and a line shaded onto the sheet. Each vector form gives its plain form's bytes sixteen
// or eight pixels a step; the plain forms are their reference.

#include <cstdint>

#include "simulator/pages/Documents.h"

namespace m470sim::pages {

// Line y of a photograph: the sky's colour above each column's skyline (pixels whose line is
// below skyline[x]), else the ground's, moved by the grain: a step from -16 to 15,
//   step = ((Hash(seed, x / 4 + (y << 24), 0x7e) >> 16 (x % 4)) & 0x1F) - 16,
// half of it (truncated) on blue, each level saturated at 0 and 255. Four bytes a pixel (red,
// green, blue, 0) into line.
struct PhotoRow {
  Rgb sky, ground;
  uint64_t seed;
  uint32_t y;
};
void SkyAndGroundLine(const uint32_t* skyline, uint32_t pixels, const PhotoRow& row, uint8_t* line);
void SkyAndGroundLinePlain(const uint32_t* skyline, uint32_t pixels, const PhotoRow& row, uint8_t* line);

// A line of four bytes a pixel onto a sheet row, each level times its column's shade (256: full
// light) >> 8, the cover byte 255.
void ShadeLine(const uint8_t* line, const uint16_t* shade, uint32_t pixels, uint8_t* rgba);
void ShadeLinePlain(const uint8_t* line, const uint16_t* shade, uint32_t pixels, uint8_t* rgba);

}  // namespace m470sim::pages
