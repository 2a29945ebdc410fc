/*
 * Sets a letter from top to bottom: the height each block returns, plus a gap, gives the next
 * block's y, and the sheet is inked once, after the last block.
 */
#include "simulator/pages/LetterDocument.h"

#include <string>

#include "simulator/pages/Typesetting.h"

namespace m470sim::pages {

namespace {

constexpr double kMarginPt = 25.0 / 25.4 * 72.0;

}  // namespace

void DrawLetter(Sheet& sheet, uint32_t xres, uint32_t yres, uint64_t seed, uint8_t inkLevel) {
  Typesetter t(sheet.width, sheet.length, xres, yres);
  const double left = kMarginPt, width = t.WidthPt() - 2 * kMarginPt, bottom = t.LengthPt() - kMarginPt;
  double y = kMarginPt;
  y += t.Block("Tarvo Office Supplies\nHarbour Road 12\nNorth Bay 4021", "DejaVu Sans 10", left, y, width);
  y += 14;
  // Four digits for every seed: 9005 gives 1005.
  y += t.Block("Reference " + std::to_string(1000 + seed % 9000), "DejaVu Sans 10", left, y, width) + 10;
  y += t.Block("Dear Customer,", "DejaVu Serif 10", left, y, width) + 12;
  y += t.Block(Sentence(seed, 0xbeef, 5), "DejaVu Sans Bold 12", left, y, width) + 10;
  for (uint64_t n = 0;; ++n) {
    static constexpr const char* kBody[] = {"DejaVu Serif 9", "DejaVu Serif 10", "DejaVu Sans 10", "DejaVu Serif 11"};
    const char* font = kBody[Hash(seed, n, 5) % 4];
    const double height = t.Block(Paragraph(seed, n), font, left, y, width, bottom);
    // Tested after the Block call, so the paragraph that overruns has already been passed on, with
    // the bottom margin as its limit; the count bounds the loop whatever the heights.
    if (y + height > bottom || n > 200) break;
    y += height + 8;
  }
  t.Ink(sheet, inkLevel, true);
}

}  // namespace m470sim::pages
