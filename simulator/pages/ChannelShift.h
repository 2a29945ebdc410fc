#pragma once
// A sensor's colour lag on one line of interleaved RGB: channel c of each pixel becomes
//   round-half-up(v × (1 − f[c]) + w × f[c])
// of its own level v and the level w of the same sample on the next line (f from 0 to 1). The
// vector form gives the plain form's bytes (the same double arithmetic, four samples a step; for
// lags in thirds of a line, the sensor's own, integers sixteen pixels a step); the plain form is
// its reference.

#include <array>
#include <cstddef>
#include <cstdint>

namespace m470sim::pages {

void ShiftChannelsLine(uint8_t* rgb, const uint8_t* next, size_t pixels, const std::array<double, 3>& f);
void ShiftChannelsLinePlain(uint8_t* rgb, const uint8_t* next, size_t pixels, const std::array<double, 3>& f);

}  // namespace m470sim::pages
