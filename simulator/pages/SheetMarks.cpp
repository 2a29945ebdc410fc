/*
 * Places and prints the corner marks and the number's cells, keeping the sheet's ink mask in step
 * with its pixels. PlaceMarks gives centres in millimetres from the sheet's size alone; PrintMarks
 * takes them and paints in layers, each over the last, on the canvas and in the mask. A sheet with
 * an empty mask gets the pixels only.
 */
#include "simulator/pages/SheetMarks.h"

#include "simulator/pages/Canvas.h"

namespace m470sim::pages {

namespace {

constexpr Rgb kWhite{250, 250, 250};
constexpr double kStripMarginMm = 0.5;

// Marks pixels [x0, x1) x [y0, y1) of the sheet's ink mask as ink or not.
void SetInk(Sheet& sheet, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t ink) {
  if (sheet.ink.empty()) return;
  // Only the upper bounds are clipped; a start past the sheet leaves the loop empty.
  for (uint32_t y = y0; y < std::min(y1, sheet.length); ++y) {
    uint8_t* row = sheet.ink.data() + size_t{sheet.width} * y;
    for (uint32_t x = x0; x < std::min(x1, sheet.width); ++x) row[x] = ink;
  }
}

// A disc on the canvas and in the ink mask: the mask follows the canvas's own pixels, so that it
// never disagrees with them.
void InkedDisc(Canvas& c, PointF centre, double rMm, Rgb colour, uint8_t ink) {
  Sheet& sheet = c.Target();
  c.Disc(centre.x, centre.y, rMm, colour, kCovered);
  if (sheet.ink.empty()) return;
  for (uint32_t y = c.Y(centre.y - rMm - 1); y < c.Y(centre.y + rMm + 1); ++y) {
    const uint8_t* p = c.Row(y);
    for (uint32_t x = c.X(centre.x - rMm - 1); x < c.X(centre.x + rMm + 1); ++x) {
      const uint8_t* q = p + 4 * size_t{x};
      // The box scanned is 1 mm wider than the disc on each side, so colour decides: pixels of
      // another colour keep their mask value.
      if (q[0] == colour.r && q[1] == colour.g && q[2] == colour.b) sheet.ink[size_t{sheet.width} * y + x] = ink;
    }
  }
}

}  // namespace

MarkPlaces PlaceMarks(double widthMm, double lengthMm) {
  MarkPlaces p{};
  const double right = widthMm - kMarkInsetMm, bottom = lengthMm - kMarkInsetMm;
  p.marks = {PointF{kMarkInsetMm, kMarkInsetMm}, PointF{right, kMarkInsetMm}, PointF{kMarkInsetMm, bottom},
             PointF{right, bottom}};
  // The row spans 15 pitches, 30 mm: on a 210 mm sheet the centres run from 90 to 120 mm.
  const double first = widthMm / 2 - (kNumberBits - 1) * kNumberPitchMm / 2;
  for (uint32_t i = 0; i < kNumberBits; ++i) p.cells[i] = PointF{first + i * kNumberPitchMm, bottom};
  return p;
}

void PrintMarks(Sheet& sheet, uint32_t xres, uint32_t yres, const MarkPlaces& places, uint32_t number) {
  Canvas c(sheet, xres, yres);
  for (const PointF& m : places.marks) {
    // The order makes the figure: white ground, black disc, a white disc of 1.65 mm radius that
    // leaves the ring, then the dot.
    InkedDisc(c, m, kMarkClearMm / 2, kWhite, 0);
    InkedDisc(c, m, kMarkMm / 2, kInk, 1);
    InkedDisc(c, m, kMarkMm / 2 - kMarkLineMm, kWhite, 0);
    InkedDisc(c, m, kMarkDotMm / 2, kInk, 1);
  }
  const double half = kNumberCellMm / 2, margin = half + kStripMarginMm;
  const PointF first = places.cells.front(), last = places.cells.back();
  c.FillMm(first.x - margin, first.y - margin, last.x + margin, last.y + margin, kWhite);
  SetInk(sheet, c.X(first.x - margin), c.Y(first.y - margin), c.X(last.x + margin), c.Y(last.y + margin), 0);
  for (uint32_t i = 0; i < kNumberBits; ++i) {
    // The strip is already white, so zeros need nothing; bits above the sixteenth are ignored.
    // Number 5 blackens cells 13 and 15.
    if (((number >> (kNumberBits - 1 - i)) & 1) == 0) continue;
    const PointF cell = places.cells[i];
    c.FillMm(cell.x - half, cell.y - half, cell.x + half, cell.y + half, kInk);
    SetInk(sheet, c.X(cell.x - half), c.Y(cell.y - half), c.X(cell.x + half), c.Y(cell.y + half), 1);
  }
}

}  // namespace m470sim::pages
