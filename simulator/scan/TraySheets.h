#pragma once
// Sheets for the tray described in words, as a person gives them to m470-simulator:
//
//   FRONT[,back=BACK|,fold][,sheets=N][,skew=DEGREES|A..B][,shift=MM|A..B][,turn=DEGREES]
//        [,paper=NAME|WxH[/NAME|WxH...]][,holes=N[:left|:top][:MM]][,through=LEVELS][,marks]
//
// FRONT and BACK are a built-in document (text, colour, thin-lines, halftone, blank, speckled,
// near-blank, punch-holes, show-through, custom-colour, letter, article, cover) or a picture file
// given as @FILE (PNG or binary PNM; a name without commas). Without BACK a sheet's back is blank paper. NAME is a4, a5, a6, letter, legal,
// receipt (80 x 200 mm) or card (85 x 54 mm); WxH is millimetres. Several papers, separated by /,
// are taken by the sheets in turn.
// Sheets lie centred across the feeder; shift moves them across (to the right when positive), as
// far as the feeder's edges allow. A range A..B of skew or shift spreads the load's sheets over it:
// evenly spaced from A to B, in an order the load's first seed shuffles (one sheet: somewhere in
// the range by the seed). Each sheet's spec holds its own angle and place.
// holes punches N (2 to 4) holes along the left or the top edge of the paper as it lies on the
// feeder (pages/SheetHoles.h), MM across (5 to 8), or a size each sheet takes by its seed; the back
// shows them at the mirrored edge. Holes that do not fit a paper's edge are refused.
// through shows the other side's print through the paper of every side, LEVELS (1 to 60) below
// it. marks prints registration marks and the sheet's number on the front and on a named
// back (pages/SheetMarks.h; a back left out is blank paper, Feeder.h's BackSide):
// the sheets are numbered by their place in the tray from 1, as their seeds count (the first seed
// 1 is place 1, 3 place 2, ...).
// turn (0, 90, 180, 270) feeds the sheet with its
// document turned clockwise by that much: turned a quarter, the paper goes in sideways (its length
// across the feeder, which must hold it), and both sides are turned alike. With fold each sheet is a document twice the
// paper's width folded in half (pages/FoldedSheet.h): FRONT's left half on the front, its right half
// on the back (fold,paper=a4 is an A3 sheet turned sideways and folded to A4).
// Each sheet gets a seed of its own, so that a stack of N sheets shows N different pages.
//
// "white-plate" alone is the service white plate (simulator/WhitePlate.cpp).
//
// The sample batch is what scan.sh scans when it is given nothing: gray text, colour patches, a
// skewed page and a sheet with a colour front and a text back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/scan/Feeder.h"

namespace m470sim::scan {

inline constexpr uint32_t kMaxSheetsPerLoad = 500;
inline constexpr double kMaxSkewDegrees = 15.0;

// The sheets a description stands for, seeds counted from firstSeed; nothing (and the reason in
// problem) when it does not parse. Picture files are named, not read.
std::optional<std::vector<Sheet>> ParseTraySheets(std::string_view description, uint64_t firstSeed,
                                                  std::string* problem = nullptr);

// The description with each relative picture name made absolute, for a simulator that runs in
// another folder; the description unchanged when it does not parse.
std::string WithAbsolutePictures(std::string_view description);

std::vector<Sheet> SampleBatch();

}  // namespace m470sim::scan
