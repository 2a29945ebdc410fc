#pragma once
// The two colour tests of the colour-dropout lattice: how far apart two hues are on the colour
// circle, and whether a colour is grey at the lattice's precision (its top three bits).

#include <cstdint>

// The distance of two hues in degrees on the circle, 0..180; hues outside 0..359 are taken
// modulo 360.
int32_t HueDifference(int32_t a, int32_t b);
// True when the hues lie at most `tolerance` degrees apart.
bool IsHueWithin(int32_t a, int32_t b, int32_t tolerance);
// True when the three bytes of a 24-bit colour agree in their top three bits (mask 0xE0).
bool IsGreyColor(uint32_t colour);
