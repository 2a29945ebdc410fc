#pragma once
// What a scanned file shows where a sheet's registration marks say its points lie: the file's
// levels as one gray, and the turn, scale and move that carry the page truth's points onto the
// file, fitted to the marks found.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulator/pages/Documents.h"
#include "simulator/pages/PageGenerator.h"
#include "tests/isisscan/ImageReaders.h"

namespace scantest {

using m470sim::pages::PageGenerator;
using m470sim::pages::PageTruth;
using m470sim::pages::PointF;

// A file's levels as one gray (a colour's luma, as the truth renders gray), paper beyond its edges.
struct FileGray {
  const ReadBack& file;
  int operator()(double x, double y) const {
    if (x < 0 || y < 0 || x >= file.width || y >= file.length) return 255;
    const auto px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
    if (file.samplesPerPixel < 3) return file.At(px, py);
    return (299 * file.At(px, py, 0) + 587 * file.At(px, py, 1) + 114 * file.At(px, py, 2) + 500) / 1000;
  }
};

// q = [a -b; b a] p + t: a turn, a scale near one and a move, fitted to point pairs by least squares.
struct Similarity {
  double a = 1, b = 0, tx = 0, ty = 0;
  PointF operator()(PointF p) const { return {a * p.x - b * p.y + tx, b * p.x + a * p.y + ty}; }
  double Degrees() const { return std::atan2(b, a) * 180 / M_PI; }
  double Scale() const { return std::hypot(a, b); }
};

inline Similarity Fit(const std::vector<PointF>& from, const std::vector<PointF>& to) {
  PointF cf{0, 0}, ct{0, 0};
  const double n = static_cast<double>(from.size());
  for (size_t i = 0; i < from.size(); ++i) {
    cf = {cf.x + from[i].x / n, cf.y + from[i].y / n};
    ct = {ct.x + to[i].x / n, ct.y + to[i].y / n};
  }
  double sa = 0, sb = 0, ss = 0;
  for (size_t i = 0; i < from.size(); ++i) {
    const double px = from[i].x - cf.x, py = from[i].y - cf.y, qx = to[i].x - ct.x, qy = to[i].y - ct.y;
    sa += px * qx + py * qy;
    sb += px * qy - py * qx;
    ss += px * px + py * py;
  }
  Similarity s{sa / ss, sb / ss, 0, 0};
  const PointF moved = s(cf);
  s.tx = ct.x - moved.x;
  s.ty = ct.y - moved.y;
  return s;
}

// The truth's plain paper (0) and plain print (1), -1 elsewhere: pixels whose rendered 3 x 3
// neighbourhood lies wholly on their side of the ink level, well away from it. Edges, which
// resampling and the fit of the marks move by a fraction of a pixel, and mid-tones within reach of
// the level say nothing about the print being kept.
inline std::vector<int8_t> PlainTruth(const PageGenerator& page, const std::vector<uint8_t>& levels) {
  constexpr int kPlain = 24;
  const PageTruth& t = page.Truth();
  const uint32_t w = page.Width(), h = page.Length();
  std::vector<int8_t> plain(size_t{w} * h, -1);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    for (uint32_t x = 1; x + 1 < w; ++x) {
      int lo = 255, hi = 0;
      for (uint32_t j = y - 1; j <= y + 1; ++j) {
        for (uint32_t i = x - 1; i <= x + 1; ++i) {
          lo = std::min<int>(lo, levels[size_t{j} * w + i]);
          hi = std::max<int>(hi, levels[size_t{j} * w + i]);
        }
      }
      const bool ink = t.ink[size_t{y} * w + x] != 0;
      if (ink && hi <= t.inkLevel - kPlain) plain[size_t{y} * w + x] = 1;
      if (!ink && lo >= t.inkLevel + kPlain) plain[size_t{y} * w + x] = 0;
    }
  }
  return plain;
}

}  // namespace scantest
