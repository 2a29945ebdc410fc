#pragma once
// The arithmetic the sensor level monitor shows a captured line with: shading correction by the
// level check's references, the maximum, minimum and average of a stretch of the line, and the
// plane order of a colour line saved as a reference file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "svctool/adjust/SumBuf.h"
#include "svctool/data/Setting.h"

namespace brisko {

inline constexpr uint32_t kShadedLevelMax = 4095;

// Elements of a whole line of the setting: sides x samples per pixel x width in pixels (0 for a
// setting whose width or samples are not set).
size_t LineElements(const CSetting& setting);

// The references fit the setting's line: there is a black level, and a gain for every element.
bool ShadingFits(const CSumBuf& black, const CSumBuf& gain, const CSetting& setting);

// The first `count` elements become ((v - black) x gain) / 256, at most 4095, 0 below the black
// level. Elements the line or the references do not have are left alone.
void ApplyShading(CSumBuf& line, const CSumBuf& black, const CSumBuf& gain, size_t count);

struct LevelStatistics {
  uint32_t max = 0;
  uint32_t min = 0xFFFFFFFF;  // shown as -1 for an empty stretch
  uint32_t average = 0;       // (sum + n / 2) / n
};
LevelStatistics MeasureLevels(std::span<const uint32_t> elements);

// The statistics line of one stretch: "F : Max = %3d, Min = %3d, Avg = %3d".
std::string FormatLevels(const char* label, const LevelStatistics& levels);

// The texts of the front (first) and back (second) statistics static: a gray line's two halves,
// or a colour line's three planes each split into front and back halves.
struct SideTexts {
  std::string front;
  std::string back;
};
SideTexts FormatLineLevels(const CSumBuf& line, bool colour);

// Three consecutive planes rewritten interleaved, last plane first: element 3i is element i of
// the third plane, 3i + 1 of the second, 3i + 2 of the first. Elements past three whole planes stay.
void InterleavePlanesReversed(CSumBuf& line);

// Whether a file of this name (without its folder) takes the reversed interleaving: "cwhite.txt"
// and "cblack.txt" exactly.
bool IsColourReferenceName(const std::string& fileName);

}  // namespace brisko
