/*
 * Moves the white samples of a shading line towards their black ones by a curve fraction for each
 * pixel. AdjustLightCurveLine works out where a channel's samples and curve values start and how
 * far apart they lie, AdjustChannel walks both in step, and AdjustWhiteSample does the arithmetic.
 */
#include "virtualscan/image/LightCurveLine.h"

#include <algorithm>

uint16_t AdjustWhiteSample(uint32_t white, uint32_t black, uint32_t curve, uint32_t scale) {
  if (scale == 0) return static_cast<uint16_t>(std::min<uint32_t>(white, 0xFFFF));
  const uint64_t span = white > black ? white - black : 0;
  // Half the scale is added to round to nearest: white 1000, black 200, curve 3 and scale 4 give
  // 200 + 2402 / 4 = 800.
  const uint64_t v = black + (span * curve + scale / 2) / scale;
  return static_cast<uint16_t>(std::min<uint64_t>(v, 0xFFFF));
}

namespace {

// Corrects count samples `stride` values apart with curve values from `first`, `curveStep` apart.
void AdjustChannel(uint16_t* white, const uint16_t* black, uint32_t stride, uint32_t count, const LightCurveTable& curve,
                   uint64_t first, uint64_t curveStep) {
  for (uint32_t j = 0; j < count; ++j) {
    const uint64_t index = first + j * curveStep;
    // The index only grows, so the first one past the table ends the channel.
    if (index >= curve.valueCount) break;
    const size_t at = size_t{j} * stride;
    white[at] = AdjustWhiteSample(white[at], black[at], curve.values[index], curve.scale);
  }
}

}  // namespace

void AdjustLightCurveLine(const ShadingLinePair& lines, const LightCurveTable& curve, uint32_t dropOut) {
  if (!lines.white || !lines.black || !curve.values || curve.scale == 0) return;
  const uint32_t count = std::min(curve.n, lines.width);
  const uint64_t curveStep = curve.planeOrder ? 1 : 3;
  const auto curveFirst = [&](uint32_t c) -> uint64_t { return curve.planeOrder ? uint64_t{c} * curve.n : c; };
  if (lines.spp == 3) {
    for (uint32_t c = 0; c < 3; ++c) {
      // sync counts bytes and the samples take two each, hence the halving.
      const size_t offset = lines.lineOrder ? size_t{c} * (lines.sync / 2) : c;
      AdjustChannel(lines.white + offset, lines.black + offset, lines.lineOrder ? 1 : 3, count, curve, curveFirst(c),
                    curveStep);
    }
  } else if (dropOut != 0) {
    const uint32_t c = dropOut == 1 ? 0 : dropOut == 2 ? 1 : 2;
    AdjustChannel(lines.white, lines.black, 1, count, curve, curveFirst(c), curveStep);
  } else {
    AdjustChannel(lines.white, lines.black, 1, count, curve, 0, 1);
  }
}
