#include "makerlibs/pagegeometry/Turn.h"

#include <algorithm>
#include <cmath>

namespace pagegeometry {

namespace {

constexpr int kShift = 16;
constexpr int64_t kOne = int64_t{1} << kShift;

int64_t Fixed(double v) { return static_cast<int64_t>(std::llround(v * kOne)); }

double Cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The three sample pointers of pixel x of a line (one for gray).
struct Pixel {
  const uint8_t* s[3];
};

template <int Samples, bool Planar>
void ResampleMulti(const Raster& src, const Raster& dst, const Frame& f, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1) {
  const int64_t ax = Fixed(f.along.x), ay = Fixed(f.along.y);
  const int64_t maxX = int64_t{src.width} << kShift, maxY = int64_t{src.height} << kShift;
  const int64_t half = kOne / 2;
  const int64_t plane = Planar ? src.pitch : 1;
  const int64_t dplane = dst.bits == kPlanarColour ? dst.pitch : 1;
  const int step = Planar ? 1 : Samples;
  const int dstep = dst.bits == kPlanarColour ? 1 : Samples;
  for (int32_t v = y0; v < y1; ++v) {
    // Source point of the destination pixel centre, less half a pixel: the grid of source centres.
    int64_t px = Fixed(f.origin.x + (x0 + 0.5) * f.along.x + (v + 0.5) * f.down.x) - half;
    int64_t py = Fixed(f.origin.y + (x0 + 0.5) * f.along.y + (v + 0.5) * f.down.y) - half;
    uint8_t* out = dst.Line(v);
    for (int32_t u = x0; u < x1; ++u, px += ax, py += ay) {
      if (px < -half || py < -half || px >= maxX - half || py >= maxY - half) continue;
      int64_t ix = px >> kShift, iy = py >> kShift;
      int64_t fx = px & (kOne - 1), fy = py & (kOne - 1);
      if (ix < 0) ix = 0, fx = 0;
      if (iy < 0) iy = 0, fy = 0;
      const int64_t nx = ix + 1 < src.width ? 1 : 0;
      const int64_t ny = iy + 1 < src.height ? src.LinePitch() : 0;
      const uint8_t* p = src.Line(static_cast<int32_t>(iy)) + ix * step;
      const int64_t dx = nx * step;
      for (int c = 0; c < Samples; ++c) {
        const uint8_t* q = p + c * plane;
        const int64_t top = q[0] * (kOne - fx) + q[dx] * fx;
        const int64_t bottom = q[ny] * (kOne - fx) + q[ny + dx] * fx;
        const int64_t value = (top * (kOne - fy) + bottom * fy + (int64_t{1} << (2 * kShift - 1))) >> (2 * kShift);
        out[u * dstep + c * dplane] = static_cast<uint8_t>(value);
      }
    }
  }
}

void ResampleBits(const Raster& src, const Raster& dst, const Frame& f, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1) {
  const int64_t ax = Fixed(f.along.x), ay = Fixed(f.along.y);
  const int64_t maxX = int64_t{src.width} << kShift, maxY = int64_t{src.height} << kShift;
  for (int32_t v = y0; v < y1; ++v) {
    int64_t px = Fixed(f.origin.x + (x0 + 0.5) * f.along.x + (v + 0.5) * f.down.x);
    int64_t py = Fixed(f.origin.y + (x0 + 0.5) * f.along.y + (v + 0.5) * f.down.y);
    uint8_t* out = dst.Line(v);
    for (int32_t u = x0; u < x1; ++u, px += ax, py += ay) {
      if (px < 0 || py < 0 || px >= maxX || py >= maxY) continue;
      const int64_t ix = px >> kShift, iy = py >> kShift;
      const bool on = (src.Line(static_cast<int32_t>(iy))[ix >> 3] >> (7 - (ix & 7))) & 1;
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (u & 7));
      out[u >> 3] = on ? static_cast<uint8_t>(out[u >> 3] | mask) : static_cast<uint8_t>(out[u >> 3] & ~mask);
    }
  }
}

}  // namespace

bool IsSheetQuad(const Quad& q, int32_t width, int32_t height, double minSide) {
  for (const Point& p : q.p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (p.x < -1 || p.y < -1 || p.x > width + 1.0 || p.y > height + 1.0) return false;
  }
  // Walk the outline: left-top, right-top, right-bottom, left-bottom.
  const Point ring[4] = {q.p[0], q.p[1], q.p[3], q.p[2]};
  for (int i = 0; i < 4; ++i) {
    if (Distance(ring[i], ring[(i + 1) % 4]) < minSide) return false;
    // Clockwise on the image (y down): every turn has a positive cross product.
    if (Cross(ring[i], ring[(i + 1) % 4], ring[(i + 2) % 4]) <= 0) return false;
  }
  return true;
}

Sheet UprightSheet(const Quad& q, double xres, double yres) {
  const double ry = xres > 0 && yres > 0 ? xres / yres : 1.0;  // one y pixel in x pixels
  // Mean of the two opposite sides, so that a corner off by a pixel moves the frame by half.
  const Point top{(q.p[1].x - q.p[0].x + q.p[3].x - q.p[2].x) / 2, (q.p[1].y - q.p[0].y + q.p[3].y - q.p[2].y) / 2};
  const Point left{(q.p[2].x - q.p[0].x + q.p[3].x - q.p[1].x) / 2, (q.p[2].y - q.p[0].y + q.p[3].y - q.p[1].y) / 2};
  const double widthX = std::hypot(top.x, top.y * ry);          // in x pixels
  const double heightY = std::hypot(left.x / ry, left.y);       // in y pixels
  Sheet sheet;
  sheet.width = std::max<int32_t>(1, static_cast<int32_t>(std::lround(widthX)));
  sheet.height = std::max<int32_t>(1, static_cast<int32_t>(std::lround(heightY)));
  sheet.frame.origin = q.p[0];
  sheet.frame.along = {top.x / widthX, top.y / widthX};
  sheet.frame.down = {left.x / heightY, left.y / heightY};
  return sheet;
}

Frame TurnAbout(Point from, Point to, double degrees) {
  const double r = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  Frame f;
  f.along = {c, s};
  f.down = {-s, c};
  f.origin = {from.x - to.x * c + to.y * s, from.y - to.x * s - to.y * c};
  return f;
}

bool Resample(const Raster& src, const Raster& dst, const Frame& frame, int32_t x0, int32_t y0, int32_t x1,
              int32_t y1) {
  if (!IsUsable(src) || !IsUsable(dst)) return false;
  if (src.IsColour() != dst.IsColour() || (!src.IsColour() && src.bits != dst.bits)) return false;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, dst.width), y1 = std::min(y1, dst.height);
  if (x0 >= x1 || y0 >= y1) return true;
  switch (src.bits) {
    case 1: ResampleBits(src, dst, frame, x0, y0, x1, y1); break;
    case 8: ResampleMulti<1, false>(src, dst, frame, x0, y0, x1, y1); break;
    case 24: ResampleMulti<3, false>(src, dst, frame, x0, y0, x1, y1); break;
    default: ResampleMulti<3, true>(src, dst, frame, x0, y0, x1, y1); break;
  }
  return true;
}

}  // namespace pagegeometry
