#pragma once
// From colour to gray and from gray to the binariser's slice level: the normal chain's colour to
// gray step on one line, and the brightness to slice level table of its binarisation step.

#include <array>
#include <cstdint>

// n pixel-ordered 24-bit pixels to n gray samples, min(255, (299 R + 587 G + 114 B) / 1000). dst may
// be src (each gray sample lands at or before its pixel).
void ColorToGrayLine(uint8_t* dst, const uint8_t* src, uint32_t n);

// The slice level for a brightness 0..255: 245 at 0, one less for every further brightness except
// at the listed ones, where it repeats (128 gives 132, 255 gives 40).
uint8_t BrightnessToSliceLevel(uint8_t brightness);

// The brightness values at which the slice level repeats the one before.
inline constexpr std::array<uint8_t, 50> kSliceLevelRepeats = {
    5,   14,  23,  32,  41,  50,  59,  68,  78,  87,  96,  105, 114, 123, 128, 130, 134,
    138, 141, 145, 148, 152, 156, 159, 163, 167, 170, 174, 177, 181, 185, 188, 192, 196,
    199, 203, 207, 210, 214, 217, 221, 225, 228, 232, 236, 239, 243, 246, 250, 254,
};
