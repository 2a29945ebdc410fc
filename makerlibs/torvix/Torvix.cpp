/*
 * Turns a measured sheet upright from one image into another, and tells its size beforehand. The
 * caller's block carries everything between the calls: corners, resolutions and reserved words go
 * in, the paper size comes back. Both turns share one path, which checks the records, tests the
 * corners' shape, derives the upright frame and resamples through it, differing only in which end
 * of the line the sheet is fitted to. The size query runs the same corner and frame steps without
 * an image.
 */
#include "makerlibs/torvix/Torvix.h"

#include "makerlibs/pagegeometry/Turn.h"

namespace {

using pagegeometry::Quad;

Quad QuadOf(const TorvixBlock& b) {
  Quad q;
  const TorvixPoint points[4] = {b.LeftTop, b.RightTop, b.LeftBottom, b.RightBottom};
  for (int i = 0; i < 4; ++i) q.p[i] = {double(points[i].x), double(points[i].y)};
  return q;
}

// The raster borrows the caller's buffer. Its height is Lines, the full buffer; the usable area is
// applied later, in Turn.
pagegeometry::Raster RasterOf(const TorvixImage& image) {
  return {.data = image.Buffer, .pitch = image.Pitch, .width = image.Width, .height = image.Lines, .bits = image.Bits};
}

int32_t Turn(const TorvixImage* source, TorvixImage* destination, TorvixBlock* block, bool fitRight) {
  if (!block || block->Size != sizeof(TorvixBlock)) return kTorvixBadBlock;
  if (!source || !destination) return kTorvixBadImage;
  const pagegeometry::Raster from = RasterOf(*source), to = RasterOf(*destination);
  if (!pagegeometry::IsUsable(from) || !pagegeometry::IsUsable(to)) return kTorvixBadImage;
  const Quad quad = QuadOf(*block);
  // A sheet wider than the feeder, turned, has corners beyond the image: it is turned all the same,
  // and what the head did not see stays as the caller filled it.
  if (!pagegeometry::IsSheetQuad(quad, from.width, from.height, 8, from.width, from.height)) return kTorvixBadCorners;
  pagegeometry::Sheet sheet = pagegeometry::UprightSheet(quad, block->XRes, block->YRes);
  // Written before resampling, so the size is set even when the turn then fails.
  block->PaperCx = sheet.width;
  block->PaperCy = sheet.height;
  // The usable area is cut to the raster, so the rectangle handed on does not reach past its right
  // or bottom end.
  const int32_t w = destination->UsableWidth < to.width ? destination->UsableWidth : to.width;
  const int32_t h = destination->UsableHeight < to.height ? destination->UsableHeight : to.height;
  int32_t x0 = 0;
  if (fitRight) {
    // The sheet's right-top corner at the destination's right end.
    const double shift = to.width - sheet.width;
    // The origin moves back along the top edge: with a destination of 1000 and a sheet of 800,
    // column 200 now reads what column 0 read. A wider sheet gives a negative shift and loses its
    // left part instead.
    sheet.frame.origin.x -= shift * sheet.frame.along.x;
    sheet.frame.origin.y -= shift * sheet.frame.along.y;
    x0 = to.width - w;
  }
  const bool filled = block->Reserved[0] == kTorvixFillAsked;
  const bool done = filled ? pagegeometry::ResampleOnto(from, to, sheet.frame, x0, 0, x0 + w, h,
                                                        static_cast<uint8_t>(block->Reserved[2]))
                           : pagegeometry::Resample(from, to, sheet.frame, x0, 0, x0 + w, h);
  if (!done) return kTorvixBadImage;
  return kTorvixOk;
}

}  // namespace

TORVIX_EXPORT int32_t fnGetPaperSize(TorvixBlock* block) {
  if (!block || block->Size != sizeof(TorvixBlock)) return kTorvixBadBlock;
  const Quad quad = QuadOf(*block);
  // Any image holding the corners will do for the shape test.
  if (!pagegeometry::IsSheetQuad(quad, pagegeometry::kMaxSide, pagegeometry::kMaxSide, 8, pagegeometry::kMaxSide,
                                pagegeometry::kMaxSide)) {
    return kTorvixBadCorners;
  }
  const pagegeometry::Sheet sheet = pagegeometry::UprightSheet(quad, block->XRes, block->YRes);
  block->PaperCx = sheet.width;
  block->PaperCy = sheet.height;
  // Answered only when asked, so other callers find their reserved words untouched.
  if (block->Reserved[0] == kTorvixFillAsked) block->Reserved[1] = kTorvixFillOffered;
  return kTorvixOk;
}

TORVIX_EXPORT int32_t fnTorvix2(const TorvixImage* source, TorvixImage* destination, TorvixBlock* block) {
  return Turn(source, destination, block, false);
}

TORVIX_EXPORT int32_t fnTorvix3(const TorvixImage* source, TorvixImage* destination, TorvixBlock* block) {
  return Turn(source, destination, block, true);
}
