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
#include "simulator/pages/SheetMarks.h"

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

// A mark about where it is expected: the centre of the dark pixels within reach of the ring's
// outside, taken again about each centre found until it stays put, so that a guess up to a
// millimetre off still ends on the whole ring and its dot (the white disc under them keeps other
// print out of reach). `pxPerMm` is the page's resolution.
template <class Gray>
std::optional<PointF> FindMark(const Gray& gray, PointF expected, double pxPerMm) {
  using namespace m470sim::pages;
  // Halfway between the ring's outside and the white disc's edge.
  const double reach = (kMarkMm + kMarkClearMm) / 4 * pxPerMm;
  std::optional<PointF> at = DarkCentre(gray, expected, reach);
  for (int k = 0; at && k < 8; ++k) {
    const auto next = DarkCentre(gray, *at, reach);
    if (!next) return std::nullopt;
    const bool still = std::hypot(next->x - at->x, next->y - at->y) < 1e-3;
    at = next;
    if (still) break;
  }
  return at;
}

// A mark anywhere within `reach` pixels of `near`, on any page, dark ones too: the place where a
// mark shows best (its dot and the middle of its ring darker than the white between them and
// around the ring, by the widest gap; the nearest of equals), then its centre as FindMark gives
// it. The mark is round, so the probes read it alike at any turn. Nothing when no place shows one.
template <class Gray>
std::optional<PointF> SearchMark(const Gray& gray, PointF near, double reach, double pxPerMm) {
  using namespace m470sim::pages;
  const double outside = kMarkMm / 2, inside = outside - kMarkLineMm, dot = kMarkDotMm / 2;
  const double onRing = (outside + inside) / 2, withinRing = (dot + inside) / 2,
               aroundRing = (outside + kMarkClearMm / 2) / 2;
  // The ring is probed across its line (its inner and outer halves and its middle), the darkest of
  // the three counting: turned and resampled at a low resolution, its line is a pixel or two wide
  // in places, and one probe on a circle misses it by a pixel.
  constexpr int kAround = 8, kAcross = 3;
  const double across[kAcross] = {inside + kMarkLineMm / 4, onRing, outside - kMarkLineMm / 4};
  PointF dark[kAround][kAcross], light[2 * kAround];
  for (int k = 0; k < kAround; ++k) {
    const double a = 2 * M_PI * k / kAround, cx = pxPerMm * std::cos(a), cy = pxPerMm * std::sin(a);
    for (int j = 0; j < kAcross; ++j) dark[k][j] = {across[j] * cx, across[j] * cy};
    light[k] = {withinRing * cx, withinRing * cy};
    light[kAround + k] = {aroundRing * cx, aroundRing * cy};
  }
  int best = 0;
  double bestDistance = 0;
  std::optional<PointF> at;
  for (double dy = -std::floor(reach); dy <= reach; ++dy) {
    for (double dx = -std::floor(reach); dx <= reach; ++dx) {
      const double distance = std::hypot(dx, dy);
      if (distance > reach) continue;
      const PointF c{near.x + dx, near.y + dy};
      int darkest = 255, lightest = gray(c.x, c.y);
      for (const auto& probes : dark) {
        int level = 255;
        for (const PointF& d : probes) level = std::min<int>(level, gray(c.x + d.x, c.y + d.y));
        lightest = std::max(lightest, level);
        if (lightest >= kMarkDark) break;
      }
      if (lightest >= kMarkDark) continue;
      for (const PointF& l : light) darkest = std::min<int>(darkest, gray(c.x + l.x, c.y + l.y));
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
