#pragma once
// Holes punched along one edge of a sheet, as a filing punch leaves them: round, 5 to 8 mm across,
// their centres 12 mm in from the edge, spread about the edge's middle at the usual spacing (two
// and four holes 80 mm apart, three 108 mm). On an edge too short for that the spacing closes up,
// keeping every hole 10 mm clear of the corners; an edge too short even then takes no holes.
// The edges are those of the sheet as it lies on the feeder. A hole shows the backing.

#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/pages/Documents.h"

namespace m470sim::pages {

enum class HoleEdge : uint8_t { Left, Top, Right, Bottom };

struct Holes {
  uint32_t count = 0;  // 0: none
  HoleEdge edge = HoleEdge::Left;
  double diameterMm = 6.0;
  bool operator==(const Holes&) const = default;
};

inline constexpr uint32_t kMaxHoles = 4;
inline constexpr double kMinHoleMm = 5.0, kMaxHoleMm = 8.0;
inline constexpr double kHoleInsetMm = 12.0;

// The edge of the other side of the sheet that carries the same holes: read from behind, the
// sheet is turned over about its long edge, so left and right change places.
HoleEdge SeenFromBehind(HoleEdge edge);

// The holes' centres on a sheet of widthMm x lengthMm (millimetres from its left-top corner);
// nothing when they do not fit.
std::optional<std::vector<PointF>> HolePlaces(const Holes& holes, double widthMm, double lengthMm);

// Punches them (the sheet's cover 0) on a sheet drawn at xres x yres.
void PunchHoles(Sheet& sheet, uint32_t xres, uint32_t yres, const Holes& holes, const std::vector<PointF>& places);

}  // namespace m470sim::pages
