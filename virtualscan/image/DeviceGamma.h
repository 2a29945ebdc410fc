#pragma once
// The device filter's own gamma tables and the colour-or-gray threshold table.
//
// Gamma: with x = i / 255, brightness b and level L (1..7), each entry is computed in double
// precision, 0.5 added, limited to 0..255 and truncated:
//   T1(b, L) = x^(1/2.2) × K1[L] × 345 − 55 + (b − 128) × 128 / 127 + O1[L]
//   T2(b, L) = x^(1/1.2) × K2[L] × 290 + (b − 128) × 128 / 127 + 8 + O2[L]
//   T3(L)    = x^(1/G3[L]) × 280 + O3[L]
// The level comes from the window's contrast, the brightness from its brightness (0 counts as
// 128); which table a page gets follows from the image and the windows (GammaChoice).
//
// Threshold: for each gray level, how far from gray a pixel must be to count as colour, built from
// the level's coefficient C[L].

#include <array>
#include <cstdint>

using GammaTable = std::array<uint8_t, 256>;

// Levels 1..7 (index 0 unused).
struct GammaLevelValues {
  double k1, o1, k2, o2, g3, o3, c;
};
inline constexpr std::array<GammaLevelValues, 8> kGammaLevels = {{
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
uint32_t GammaLevel(uint32_t contrast);
// Brightness of a window brightness: 0 counts as 128; limited to 0..255.
uint32_t GammaBrightness(uint32_t brightness);

void BuildGammaT1(GammaTable& table, uint32_t brightness, uint32_t level);
void BuildGammaT2(GammaTable& table, uint32_t brightness, uint32_t level);
void BuildGammaT3(GammaTable& table, uint32_t level);

// What picks a page's table.
struct GammaChoice {
  bool colour = false;                   // 3 samples per pixel
  bool destinationGrayOrColour = false;  // the destination window's colour mode
  bool sourceBinary = false;             // the source window's BitsPerPixel is 1
  bool destinationHalftone = false;      // image composition 1
  uint32_t filterMode = 0;               // the drop-out page's filter mode of the side
  uint32_t brightness = 0;               // window field, before GammaBrightness
  uint32_t contrast = 0;                 // window field, before GammaLevel
};
// The table for the choice: colour T1; gray T2 for a gray or colour destination or a bi-level
// source, T1 for halftone, else T3; a filter mode other than 0 replaces it: 1 T3, 2 T1, others the
// identity, entry 255 then set to 255.
void BuildInternalGamma(GammaTable& table, const GammaChoice& choice);

// Samples through a table, in place: n gray samples, or n pixels through three tables.
void ApplyGammaLine(uint8_t* line, uint32_t n, const GammaTable& table);
void ApplyGammaRGBLine(uint8_t* line, uint32_t n, const GammaTable& red, const GammaTable& green,
                       const GammaTable& blue);
// Their plain forms, the reference (the others run a vector kernel where the processor has one).
void ApplyGammaLinePlain(uint8_t* line, uint32_t n, const GammaTable& table);
void ApplyGammaRGBLinePlain(uint8_t* line, uint32_t n, const GammaTable& red, const GammaTable& green,
                            const GammaTable& blue);

// Builds a colour-or-gray detector's threshold table.
class COxaDetectColorOrGrayThresholdBuilder {
 public:
  virtual ~COxaDetectColorOrGrayThresholdBuilder() = default;
  virtual bool Build(uint8_t* table, uint32_t count) = 0;
};

// The device's builder over one level (1..7): false for another count than 256 or a level
// outside 1..7.
class CBriskoColorOrGrayThreshold : public COxaDetectColorOrGrayThresholdBuilder {
 public:
  explicit CBriskoColorOrGrayThreshold(int32_t level) : m_Level(level) {}
  bool Build(uint8_t* table, uint32_t count) override;

 private:
  int32_t m_Level;
};
