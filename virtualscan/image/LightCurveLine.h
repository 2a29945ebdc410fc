#pragma once
// The light-curve correction of a white shading line: each white sample is pulled towards its
// black sample by the curve's fraction f of the white − black span, in units of the entry's scale:
//   w' = b + ((w − b when w > b, else 0) × f + scale / 2) / scale, at most 0xFFFF
// A scale of 0 leaves the line. The product is taken in 64 bits, so large curve values cannot wrap.
//
// Lines are 16-bit samples. A colour line is either three planes one Sync apart or pixel-ordered
// triples; curve tables are plane by plane (value c × n + j) or pixel by pixel (value 3j + c).

#include <cstdint>

uint16_t AdjustWhiteSample(uint32_t white, uint32_t black, uint32_t curve, uint32_t scale);

// One loaded curve: its values and how they are laid out.
struct LightCurveTable {
  const uint32_t* values;
  uint32_t valueCount;  // entries in values
  uint32_t n;           // values per colour plane
  uint32_t scale;
  bool planeOrder;      // wOrder 1
};

// The two shading lines of one side as the correction sees them.
struct ShadingLinePair {
  uint16_t* white;
  const uint16_t* black;
  uint32_t width;    // pixels
  uint32_t spp;      // 3 colour, else gray
  bool lineOrder;    // colour planes one Sync apart
  uint32_t sync;     // bytes from plane to plane
};

// Corrects min(n, width) pixels: every channel of a colour line, the drop-out channel (1 red, 2
// green, any other blue) of a gray line made with a drop-out colour (dropOut ≠ 0), else the gray
// samples. Curve indexes beyond the table leave their samples.
void AdjustLightCurveLine(const ShadingLinePair& lines, const LightCurveTable& curve, uint32_t dropOut);
