/*
 * Turns a window of one caller-owned raster into a window of another about a pair of matching
 * centres, at 1, 8 or 24 bits per pixel. The three exports differ only in the depth they pass to
 * one shared routine, which returns 0 on success and 1 on refusal.
 */
#include "makerlibs/quendl/Quendl.h"

#include "makerlibs/pagegeometry/Turn.h"

namespace {

int32_t Rotate(int32_t bits, QuendlRecord* source, QuendlRecord* destination, QuendlCentre* sc, QuendlCentre* dc,
               double degrees) {
  if (!source || !destination || !sc || !dc) return 1;
  // The lines down to the window's end; the window's columns must lie in the line.
  const auto window = [&](const QuendlRecord& r) -> pagegeometry::Raster {
    // The sum is taken in 64 bits so that a large x + w cannot wrap and pass the test.
    if (!r.buffer || r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + int64_t{r.w} > r.width) return {};
    pagegeometry::Raster raster{.data = r.buffer, .pitch = r.sync, .width = r.width, .height = r.y + r.h, .bits = bits};
    return raster;
  };
  const pagegeometry::Raster from = window(*source), to = window(*destination);
  if (!pagegeometry::IsUsable(from) || !pagegeometry::IsUsable(to)) return 1;
  // Both centres count from the buffer's first pixel, not from the window's corner, since the
  // rasters start at the buffer.
  const pagegeometry::Frame frame =
      pagegeometry::TurnAbout({double(sc->x), double(sc->y)}, {double(dc->x), double(dc->y)}, degrees);
  // Only the destination window limits writing: x = 10 and w = 100 fill columns 10 to 109 at most.
  return pagegeometry::Resample(from, to, frame, destination->x, destination->y, destination->x + destination->w,
                                destination->y + destination->h)
             ? 0
             : 1;
}

}  // namespace

QUENDL_EXPORT int32_t free_rotate1s(QuendlRecord* s, QuendlRecord* d, QuendlCentre* sc, QuendlCentre* dc, double a) {
  return Rotate(1, s, d, sc, dc, a);
}
QUENDL_EXPORT int32_t free_rotate8s(QuendlRecord* s, QuendlRecord* d, QuendlCentre* sc, QuendlCentre* dc, double a) {
  return Rotate(8, s, d, sc, dc, a);
}
QUENDL_EXPORT int32_t free_rotate24s(QuendlRecord* s, QuendlRecord* d, QuendlCentre* sc, QuendlCentre* dc, double a) {
  return Rotate(24, s, d, sc, dc, a);
}
