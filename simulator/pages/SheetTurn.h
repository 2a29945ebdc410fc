#pragma once
// A drawn sheet turned clockwise by quarter turns: what a sheet that went into the feeder sideways
// or upside down carries. Every per-pixel plane (colour and cover, ink) and every area turn with it.

#include <cstdint>

#include "simulator/pages/Documents.h"

namespace m470sim::pages {

// quarterTurns 0 to 3; 1 and 3 exchange the sheet's width and length.
Sheet TurnSheet(Sheet upright, uint32_t quarterTurns);

}  // namespace m470sim::pages
