#pragma once
// Finds a sheet's registration marks and reads its number (simulator/pages/SheetMarks.h) in a page,
// rendered or scanned: where the marks lie gives the page's angle and place, the number which
// sheet it is. `gray(x, y)` gives the level of pixel (x, y) (whole numbers), 0 black; the page's
// outside reads as paper.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/pages/Documents.h"

namespace m470test {

using m470sim::pages::PointF;

// Darker than this is a mark's (the documents' ink is 25, the paper about 240).
inline constexpr int kMarkDark = 100;

// The centre of the dark pixels within `radius` of `near` (pixel centres at half-pixels); nothing
// when none is dark.
template <class Gray>
std::optional<PointF> DarkCentre(const Gray& gray, PointF near, double radius) {
  double sx = 0, sy = 0, n = 0;
  for (double y = std::floor(near.y - radius); y <= near.y + radius; ++y) {
    for (double x = std::floor(near.x - radius); x <= near.x + radius; ++x) {
      if (std::hypot(x + 0.5 - near.x, y + 0.5 - near.y) > radius) continue;
      if (gray(x, y) < kMarkDark) sx += x + 0.5, sy += y + 0.5, ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return PointF{sx / n, sy / n};
}

// A mark about where it is expected: the dark centre within its white ring, then again about that
// centre, so that a page a few pixels off still gives the whole disc. `pxPerMm` is the page's
// resolution.
template <class Gray>
std::optional<PointF> FindMark(const Gray& gray, PointF expected, double pxPerMm) {
  const auto first = DarkCentre(gray, expected, 2.4 * pxPerMm);
  if (!first) return std::nullopt;
  return DarkCentre(gray, *first, 2.0 * pxPerMm);
}

// A mark anywhere within `reach` pixels of `near`, on any page, dark ones too: the place where a
// black disc inside a white ring shows best (every point of the disc darker than every point of
// the ring, by the widest gap; the nearest of equals), then its centre as FindMark gives it.
// Nothing when no place shows one.
template <class Gray>
std::optional<PointF> SearchMark(const Gray& gray, PointF near, double reach, double pxPerMm) {
  // The disc (3 mm) read at its centre and 1.2 mm out, wider than a number cell's half; the ring
  // (5 mm on a 3 mm disc) at 2 mm.
  constexpr int kAround = 8;
  PointF disc[kAround + 1], ring[kAround];
  disc[kAround] = {0, 0};
  for (int k = 0; k < kAround; ++k) {
    const double a = 2 * M_PI * k / kAround;
    disc[k] = {1.2 * pxPerMm * std::cos(a), 1.2 * pxPerMm * std::sin(a)};
    ring[k] = {2.0 * pxPerMm * std::cos(a), 2.0 * pxPerMm * std::sin(a)};
  }
  int best = 0;
  double bestDistance = 0;
  std::optional<PointF> at;
  for (double dy = -std::floor(reach); dy <= reach; ++dy) {
    for (double dx = -std::floor(reach); dx <= reach; ++dx) {
      const double distance = std::hypot(dx, dy);
      if (distance > reach) continue;
      const PointF c{near.x + dx, near.y + dy};
      int darkest = 255, lightest = 0;
      for (const PointF& d : disc) lightest = std::max(lightest, gray(c.x + d.x, c.y + d.y));
      if (lightest >= kMarkDark) continue;
      for (const PointF& r : ring) darkest = std::min(darkest, gray(c.x + r.x, c.y + r.y));
      const int gap = darkest - lightest;
      if (gap > best || (gap == best && at && distance < bestDistance)) best = gap, bestDistance = distance, at = c;
    }
  }
  if (!at) return std::nullopt;
  return FindMark(gray, *at, pxPerMm);
}

// The number its cells show, the most significant first.
template <class Gray>
uint32_t ReadNumber(const Gray& gray, const std::vector<PointF>& cells) {
  uint32_t number = 0;
  for (const PointF& cell : cells) {
    number = number << 1 | (gray(std::floor(cell.x), std::floor(cell.y)) < kMarkDark ? 1u : 0u);
  }
  return number;
}

}  // namespace m470test
