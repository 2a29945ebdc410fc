#pragma once
// The letter document: a business letter typeset with Pango on Cairo in the DejaVu faces, through
// the window system's own font set-up (platform/ui/gdi), so that the glyphs are the same on every
// machine. Sender block, date and salutation at 10 pt, a bold 12 pt heading, paragraphs at 9 to
// 11 pt, left-aligned and ragged right, 25 mm margins. The words are drawn from a fixed list by
// the seed.
//
// Glyphs are anti-aliased (grey coverage) and blended over the paper already on the sheet, so a
// paper that darkens across the sheet stays under the text. A sheet pixel whose coverage is half
// or more counts as ink; the sheet keeps that mask and the area around it.

#include <cstdint>

#include "simulator/pages/Documents.h"

namespace m470sim::pages {

void DrawLetter(Sheet& sheet, uint32_t xres, uint32_t yres, uint64_t seed, uint8_t inkLevel);

}  // namespace m470sim::pages
