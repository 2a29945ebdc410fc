#pragma once
// Registration marks and the sheet's number, printed on a side that asks for them, so that a test
// knows which sheet a scanned page is and measures where it lies and how it is turned.
//
// Four marks, each a black ring 4.5 mm across drawn with a 0.6 mm line round a black dot 1.4 mm
// across, on a white disc 7 mm across, centred 6 mm in from both edges at each corner of the sheet
// as it lies on the feeder. A ring fills well under half of its box and the dot is too small for
// a hole, so that a punch-hole finder leaves them, where a solid disc of that size near the edge is
// a hole by its size and place; both are round, so they read alike at any turn, and their centre
// is the centre of all their black. Between the two bottom marks, on their line and centred across
// the sheet, the number as a row of 16 cells 1.5 mm square (too small for holes too) at a 2 mm
// pitch, the most significant bit first: black for a 1, white for a 0, on a white strip. The white
// under them covers any print, so that they read on a dark page too. The black is the documents'
// ink.

#include <array>
#include <cstdint>

#include "simulator/pages/Documents.h"

namespace m470sim::pages {

inline constexpr uint32_t kNumberBits = 16;
inline constexpr uint32_t kLargestNumber = (1u << kNumberBits) - 1;
inline constexpr double kMarkInsetMm = 6.0;
// Diameters: the ring's outside, the dot, and the white disc; the ring's line.
inline constexpr double kMarkMm = 4.5, kMarkDotMm = 1.4, kMarkClearMm = 7.0;
inline constexpr double kMarkLineMm = 0.6;
inline constexpr double kNumberCellMm = 1.5, kNumberPitchMm = 2.0;
// The narrowest and shortest sheet that holds them all apart.
inline constexpr double kMarkedSheetLeastMm = 50.0;

struct MarkPlaces {
  std::array<PointF, 4> marks;            // left-top, right-top, left-bottom, right-bottom
  std::array<PointF, kNumberBits> cells;  // the number's, most significant first
};

// Centres in millimetres from the sheet's left-top corner.
MarkPlaces PlaceMarks(double widthMm, double lengthMm);

// Prints them on a sheet drawn at xres x yres; a sheet with an ink mask (Sheet::ink) gets theirs
// in it.
void PrintMarks(Sheet& sheet, uint32_t xres, uint32_t yres, const MarkPlaces& places, uint32_t number);

}  // namespace m470sim::pages
