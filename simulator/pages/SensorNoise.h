#pragma once
// The sensor's noise on one line of interleaved RGB: pixel x of line y moves all three of its
// levels by the same step, saturated at 0 and 255,
//   step = ((Hash(seed, x / 4, y) >> 16 (x % 4)) & 0xFFFF) x (2 noise + 1) >> 16 - noise,
// so that any band of lines gets the same noise as the whole page. The vector form gives the plain
// form's bytes (sixteen pixels a step); the plain form is its reference.

#include <cstddef>
#include <cstdint>

namespace m470sim::pages {

void AddNoiseLine(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise);
void AddNoiseLinePlain(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise);

// The line with its noise read as gray (LineFormats.h), into gray: what AddNoiseLine and then
// LumaLine give, without storing the noisy levels on the way. rgb is working room: its pixels are
// left with or without their noise.
void NoisyGrayLine(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise, uint8_t* gray);
void NoisyGrayLinePlain(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise, uint8_t* gray);

}  // namespace m470sim::pages
