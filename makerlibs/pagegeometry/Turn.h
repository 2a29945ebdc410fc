#pragma once
// Turning a sheet upright: one resampler for the rotation libraries.
//
// Method: every destination pixel is mapped back to a point of the source by an affine frame
// (the source point of destination point (u, v) is o + u a + v b, pixel centres at half steps),
// walked in 16.16 fixed point along whole lines. Gray and colour pixels are interpolated between
// their four neighbours; 1-bit pixels take the nearest source pixel. A destination pixel whose
// point falls outside the source keeps what the caller put there (white paper, a cleared image).
//
// Corners follow makerlibs/roruz/RorUz.h: left-top, right-top, left-bottom, right-bottom, points in
// the image's pixels (x to the right, y down the page); the top edge is the one from left-top to
// right-top. Accuracy: the frame is exact to the corners given; a corner off by one pixel on an A4
// sheet at 300 dpi turns the result by about 0.02 degrees.

#include <cstdint>

#include "makerlibs/pagegeometry/Raster.h"

namespace pagegeometry {

struct Point {
  double x = 0, y = 0;
};

struct Frame {
  Point origin;  // source point of destination point (0, 0)
  Point along;   // source step of one destination pixel to the right
  Point down;    // source step of one destination line down
};

// left-top, right-top, left-bottom, right-bottom
struct Quad {
  Point p[4];
};

// Whether the four corners lie inside the w x h image, or no further outside it than `reachX` and
// `reachY` pixels (one pixel of slack by default), and make a convex quadrilateral in their order,
// each side at least `minSide` pixels long.
bool IsSheetQuad(const Quad& quad, int32_t width, int32_t height, double minSide = 8, double reachX = 1,
                 double reachY = 1);

// The sheet of `quad` upright: its size in pixels of the source's x and y resolutions and the
// frame that puts it at the destination's origin, without the pixels along its edges (they lie
// across the edge and show part of what is around the sheet): the origin one pixel in from the
// left-top corner, the far edges at least one pixel beyond the last pixel's centre.
struct Sheet {
  Frame frame;
  int32_t width = 0, height = 0;
};
Sheet UprightSheet(const Quad& quad, double xres, double yres);

// A turn by `degrees` (positive: the source's content turns counter-clockwise, removing a slant of
// that many degrees with its right end lower) about the source point `from`, which lands on the
// destination point `to`.
Frame TurnAbout(Point from, Point to, double degrees);

// Writes destination pixels in [x0, x1) x [y0, y1) (cut to the destination) whose point lies in
// the source. Source and destination must have the same depth (24 and 124 mix).
// False without work for rasters that cannot be used or depths that differ.
bool Resample(const Raster& source, const Raster& destination, const Frame& frame, int32_t x0, int32_t y0,
              int32_t x1, int32_t y1);
// Resample, and every other byte of the destination's lines 0 .. height - 1 (each line's whole
// pitch) set to `fill`: the white around a turned sheet without clearing the destination first.
// Interleaved 8- and 24-bit destinations have each byte written once; others are cleared first.
bool ResampleOnto(const Raster& source, const Raster& destination, const Frame& frame, int32_t x0, int32_t y0,
                  int32_t x1, int32_t y1, uint8_t fill);
// The same pixel by pixel, every point tested: the reference the line kernels above must equal.
bool ResamplePlain(const Raster& source, const Raster& destination, const Frame& frame, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1);

}  // namespace pagegeometry
