#pragma once
// The device filter's own gamma tables and the colour-or-gray threshold table.
//
// Gamma: entry i is the device's tone curve T1, T2 or T3 (wire/DeviceTone.h) at x = i / 255, 0.5
// added, limited to 0..255 and truncated.
// The level comes from the window's contrast, the brightness from its brightness (0 counts as
// 128); which table a page gets follows from the image and the windows (GammaChoice).
//
// Threshold: for each gray level, how far from gray a pixel must be to count as colour, built from
// the level's coefficient C[L].

#include <array>
#include <cstdint>

#include "wire/DeviceTone.h"

using GammaTable = std::array<uint8_t, 256>;

// Levels 1..7 (index 0 unused): the device's, shared with the driver.
using GammaLevelValues = wire::ToneLevelValues;
inline constexpr const auto& kGammaLevels = wire::kToneLevels;

// Level of a window contrast: 4 for 0, else 7 × c / 255 + 1 limited to 1..7.
inline uint32_t GammaLevel(uint32_t contrast) { return wire::ToneLevel(contrast); }
// Brightness of a window brightness: 0 counts as 128; limited to 0..255.
inline uint32_t GammaBrightness(uint32_t brightness) { return wire::ToneBrightness(brightness); }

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
