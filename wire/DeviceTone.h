#pragma once
// The device's tone curves, which its filter builds its gamma tables from and which the driver
// needs to read a page's levels as the device made them. With x = raw sample / 255 (0..1),
// brightness b (0 counts as 128) and level L (1..7, from the window's contrast), unrounded:
//   T1(b, L) = x^(1/2.2) × K1[L] × 345 − 55 + (b − 128) × 128 / 127 + O1[L]
//   T2(b, L) = x^(1/1.2) × K2[L] × 290 + (b − 128) × 128 / 127 + 8 + O2[L]
//   T3(L)    = x^(1/G3[L]) × 280 + O3[L]

#include <array>
#include <cstdint>

namespace wire {

// Levels 1..7 (index 0 unused); c is the colour-or-gray threshold's coefficient.
struct ToneLevelValues {
  double k1, o1, k2, o2, g3, o3, c;
};
inline constexpr std::array<ToneLevelValues, 8> kToneLevels = {{
    {},
    {.k1 = 0.7, .o1 = 75, .k2 = 0.7, .o2 = 49, .g3 = 0.3, .o3 = 0, .c = 0.001},
    {.k1 = 0.8, .o1 = 50, .k2 = 0.8, .o2 = 32, .g3 = 0.5, .o3 = 0, .c = 0.028},
    {.k1 = 0.9, .o1 = 25, .k2 = 0.9, .o2 = 16, .g3 = 0.7, .o3 = 0, .c = 0.069},
    {.k1 = 1.0, .o1 = 0, .k2 = 1.0, .o2 = 0, .g3 = 1.0, .o3 = 0, .c = 0.11},
    {.k1 = 1.2, .o1 = -51, .k2 = 1.1, .o2 = -17, .g3 = 1.5, .o3 = -10, .c = 0.16},
    {.k1 = 1.4, .o1 = -101, .k2 = 1.2, .o2 = -33, .g3 = 2.0, .o3 = -10, .c = 0.21},
    {.k1 = 1.6, .o1 = -152, .k2 = 1.3, .o2 = -49, .g3 = 3.0, .o3 = -10, .c = 0.26},
}};

// Level of a window contrast: 4 for 0, else 7 × c / 255 + 1 limited to 1..7.
uint32_t ToneLevel(uint32_t contrast);
// Brightness of a window brightness: 0 counts as 128; limited to 0..255.
uint32_t ToneBrightness(uint32_t brightness);

// The curves at x (0..1), before rounding; brightness and level as the two functions above give.
double ToneT1(double x, uint32_t brightness, uint32_t level);
double ToneT2(double x, uint32_t brightness, uint32_t level);
double ToneT3(double x, uint32_t level);

}  // namespace wire
