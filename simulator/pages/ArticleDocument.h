#pragma once
// The article document: a page of a report as an office prints it. A bold heading and a byline, a
// lead paragraph across the page, a photograph running from the left margin to within 1.5 mm of
// the paper's right edge (darkest at that end), then two columns of text with a second photograph
// at the top of the left one, a ruled table of figures, and text in one column down to the bottom
// margin. Text in the letter's DejaVu faces (Typesetting.h), sized down on small papers; what does
// not fit is left out, so that a card or a receipt shows the top of the page.
//
// The photographs are made from the seed: a shaded sky over a hilly horizon, textured ground, discs
// and a building with hard edges, a dark shadow. They are the sheet's coloured areas.

#include <cstdint>

#include "simulator/pages/Documents.h"

namespace m470sim::pages {

inline constexpr double kArticleEdgePhotoGapMm = 1.5;

void DrawArticle(Sheet& sheet, uint32_t xres, uint32_t yres, uint64_t seed, uint8_t inkLevel);

// A photograph-like picture over the sheet's pixels [x0, x1) x [y0, y1); darkFrom (0 to 1) is where
// across it a shadow starts that darkens it towards its right end (1: none).
void DrawPhoto(Sheet& sheet, const Area& area, uint64_t seed, double darkFrom);

}  // namespace m470sim::pages
