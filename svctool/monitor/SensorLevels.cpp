/*
 * Turns a captured line into what the level monitor shows: shading correction in place, then
 * maximum, minimum and average as text. ShadingFits compares the references with the line length
 * from LineElements, and ApplyShading then works element by element on matching indexes. The
 * formatting relies on position alone, taking the first half of a line or plane as front and the
 * second as back.
 */
#include "svctool/monitor/SensorLevels.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace brisko {

size_t LineElements(const CSetting& setting) {
  if (setting.width <= 0) return 0;
  const size_t sides = setting.duplex != 0 ? 2 : 1;
  return sides * setting.samplesPerPixel * static_cast<size_t>(setting.width);
}

bool ShadingFits(const CSumBuf& black, const CSumBuf& gain, const CSetting& setting) {
  // The black level needs only to exist here; when it is shorter than the gains, ApplyShading
  // stops at its end and leaves the remaining elements uncorrected.
  return black.GetSize() != 0 && gain.GetSize() == LineElements(setting);
}

void ApplyShading(CSumBuf& line, const CSumBuf& black, const CSumBuf& gain, size_t count) {
  const std::span<uint32_t> values = line.Elements();
  const std::span<const uint32_t> blacks = black.Elements();
  const std::span<const uint32_t> gains = gain.Elements();
  const size_t n = std::min({count, values.size(), blacks.size(), gains.size()});
  for (size_t i = 0; i < n; ++i) {
    // The test comes before the subtraction because the values are unsigned and would wrap to a
    // huge level. With value 1000, black 200 and gain 512 the result is 800 x 512 / 256 = 1600.
    if (values[i] < blacks[i]) {
      values[i] = 0;
      continue;
    }
    // Wide: a bright column times a large gain passes 32 bits before the division.
    const uint64_t shaded = uint64_t{values[i] - blacks[i]} * gains[i] / 256;
    values[i] = static_cast<uint32_t>(std::min<uint64_t>(shaded, kShadedLevelMax));
  }
}

LevelStatistics MeasureLevels(std::span<const uint32_t> elements) {
  LevelStatistics levels;
  if (elements.empty()) return levels;
  uint64_t sum = 0;
  for (const uint32_t v : elements) {
    levels.max = std::max(levels.max, v);
    levels.min = std::min(levels.min, v);
    sum += v;
  }
  // Half the count is added to round to nearest: 1 and 2 give (3 + 1) / 2 = 2.
  levels.average = static_cast<uint32_t>((sum + elements.size() / 2) / elements.size());
  return levels;
}

std::string FormatLevels(const char* label, const LevelStatistics& levels) {
  char text[96];
  std::snprintf(text, sizeof text, "%s : Max = %3d, Min = %3d, Avg = %3d", label, static_cast<int>(levels.max),
                static_cast<int>(levels.min), static_cast<int>(levels.average));
  return text;
}

SideTexts FormatLineLevels(const CSumBuf& line, bool colour) {
  const std::span<const uint32_t> all = line.Elements();
  SideTexts texts;
  if (!colour) {
    // With an odd count the last element belongs to neither half: 7 elements give 0-2 and 3-5.
    const size_t half = all.size() / 2;
    texts.front = FormatLevels("F", MeasureLevels(all.subspan(0, half)));
    texts.back = FormatLevels("B", MeasureLevels(all.subspan(half, half)));
    return texts;
  }
  static constexpr const char* kPlanes[] = {"R", "G", "B"};
  const size_t third = all.size() / 3;
  const size_t half = third / 2;
  for (size_t plane = 0; plane < 3; ++plane) {
    const std::span<const uint32_t> elements = all.subspan(plane * third, third);
    if (plane != 0) {
      texts.front += '\n';
      texts.back += '\n';
    }
    texts.front += FormatLevels(kPlanes[plane], MeasureLevels(elements.subspan(0, half)));
    texts.back += FormatLevels(kPlanes[plane], MeasureLevels(elements.subspan(half, half)));
  }
  return texts;
}

void InterleavePlanesReversed(CSumBuf& line) {
  const std::span<uint32_t> values = line.Elements();
  const size_t third = values.size() / 3;
  // The planes are copied first because the interleaved writes would overwrite elements still to
  // be read. Six elements a0 a1 b0 b1 c0 c1 become c0 b0 a0 c1 b1 a1.
  const std::vector<uint32_t> planes(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(3 * third));
  for (size_t i = 0; i < third; ++i) {
    values[3 * i] = planes[2 * third + i];
    values[3 * i + 1] = planes[third + i];
    values[3 * i + 2] = planes[i];
  }
}

bool IsColourReferenceName(const std::string& fileName) { return fileName == "cwhite.txt" || fileName == "cblack.txt"; }

}  // namespace brisko
