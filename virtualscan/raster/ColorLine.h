#pragma once
// Colour operations on one line of pixel-interleaved 24-bit pixels (red, green, blue), in place:
// the filter chain's colour drop-out, colour emphasis and sRGB steps.
//
// Colour codes as the drop-out page gives them: 1 red, 2 green, 3 blue; any other code (0 none,
// 4 the custom colour, handled elsewhere) leaves the line as it is.

#include <cstdint>

enum VSDropOutColor : int {
  DROPOUT_COLOR_NONE = 0,
  DROPOUT_COLOR_RED = 1,
  DROPOUT_COLOR_GREEN = 2,
  DROPOUT_COLOR_BLUE = 3,
  DROPOUT_COLOR_CUSTOM = 4,
};

// Every pixel becomes gray from the chosen channel.
void DropOutLine(uint8_t* line, int code, uint32_t n);
// Every pixel becomes gray from the mean of the two channels other than the chosen one.
void EmphasisLine(uint8_t* line, int code, uint32_t n);
// Every pixel becomes matrix · (R, G, B), each row in 1/1024 units, rounded by +512 and a division
// that truncates toward zero, clamped to 0..255. matrix: nine signed coefficients, row-major (R',
// G', B'); null takes kSRGBMatrix.
void ConvertLineToSRGB(uint8_t* line, uint32_t n, const int32_t* matrix);
// Its plain form, the reference (the other runs a vector kernel where the coefficients allow).
void ConvertLineToSRGBPlain(uint8_t* line, uint32_t n, const int32_t* matrix);

inline constexpr int32_t kSRGBMatrix[9] = {
    807, 204, 11,     // R'
    36, 1005, -18,    // G'
    64, -55, 1013,    // B'
};
