/*
 * Works out where punched holes go on a sheet and draws them there. HolePlaces checks the request
 * against the sheet's size and gives centres in millimetres, or nothing; PunchHoles draws a disc
 * at each centre it is handed without checking the fit, so HolePlaces comes first, with the same
 * Holes.
 */
#include "simulator/pages/SheetHoles.h"

#include <algorithm>

#include "simulator/pages/Canvas.h"

namespace m470sim::pages {

namespace {

constexpr double kClearOfCornerMm = 10.0;
constexpr double kLeastGapMm = 2.0;

double UsualSpacing(uint32_t count) { return count == 3 ? 108.0 : 80.0; }

}  // namespace

HoleEdge SeenFromBehind(HoleEdge edge) {
  switch (edge) {
    case HoleEdge::Left: return HoleEdge::Right;
    case HoleEdge::Right: return HoleEdge::Left;
    default: return edge;
  }
}

std::optional<std::vector<PointF>> HolePlaces(const Holes& holes, double widthMm, double lengthMm) {
  // No holes asked for is an empty list, whatever the diameter; nullopt is kept for holes that are
  // refused.
  if (holes.count == 0) return std::vector<PointF>{};
  const double d = holes.diameterMm, r = d / 2;
  // Written as a negated range so that a NaN diameter is refused too.
  if (holes.count > kMaxHoles || !(d >= kMinHoleMm && d <= kMaxHoleMm)) return std::nullopt;
  const bool across = holes.edge == HoleEdge::Top || holes.edge == HoleEdge::Bottom;
  const double along = across ? widthMm : lengthMm, deep = across ? lengthMm : widthMm;
  // The other way the hole needs its inset and itself, twice over: the sheet is not all holes.
  if (deep < 2 * (kHoleInsetMm + r)) return std::nullopt;
  // The longest span the outermost centres may take: four 6 mm holes on a 210 mm edge get 184 mm,
  // so they sit 61.3 mm apart instead of 80, the first 13 mm from the corner.
  const double room = along - 2 * (r + kClearOfCornerMm);
  if (room < 0) return std::nullopt;
  double spacing = 0;
  if (holes.count > 1) {
    spacing = std::min(UsualSpacing(holes.count), room / (holes.count - 1));
    if (spacing < d + kLeastGapMm) return std::nullopt;
  }
  std::vector<PointF> places;
  for (uint32_t i = 0; i < holes.count; ++i) {
    const double a = along / 2 + (i - (holes.count - 1) / 2.0) * spacing;
    switch (holes.edge) {
      case HoleEdge::Left: places.push_back({kHoleInsetMm, a}); break;
      case HoleEdge::Right: places.push_back({widthMm - kHoleInsetMm, a}); break;
      case HoleEdge::Top: places.push_back({a, kHoleInsetMm}); break;
      case HoleEdge::Bottom: places.push_back({a, lengthMm - kHoleInsetMm}); break;
    }
  }
  return places;
}

void PunchHoles(Sheet& sheet, uint32_t xres, uint32_t yres, const Holes& holes, const std::vector<PointF>& places) {
  Canvas c(sheet, xres, yres);
  for (const PointF& p : places) c.Disc(p.x, p.y, holes.diameterMm / 2, Rgb{0, 0, 0}, kHole);
}

}  // namespace m470sim::pages
