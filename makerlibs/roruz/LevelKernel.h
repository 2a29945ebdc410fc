#pragma once
// The levels of a line of w 8-bit RGB pixels side by side (a pixel's level is its brightest
// sample): the plain form, which is the reference, and the vector kernel the detectors run, equal
// to it at every width.

#include <cstdint>

namespace roruz {

void RgbLevelsPlain(const uint8_t* rgb, uint16_t* out, uint32_t w);
void RgbLevels(const uint8_t* rgb, uint16_t* out, uint32_t w);

}  // namespace roruz
