// The service white plate. OBJECT POSITION 5 (or a load) takes it from the tray into the paper path
// when it is the next sheet; OBJECT POSITION 4 (or an unload) ejects it. While it lies in the path,
// a lit calibration scan sees the white reference through it: every column's level is the empty
// path's level times the plate's ratio at that column,
//
//   ratio(side, x) = base(side) + 0.03 x cos(2 pi (x + 1/2) / px)     base: front 0.89, back 0.85
//
// over the px columns of a side at the scan's resolution: 0.92 at most, so a 12-bit near level stays
// below the tool's saturation limit (3799). The ratio is the same from either end of the line, so
// it does not depend on the direction a side's sensor reads.

#include <cmath>
#include <numbers>
#include <vector>

#include "simulator/Device.h"
#include "simulator/scan/RawLines.h"

namespace m470sim {

double WhitePlateRatio(uint32_t side, uint32_t x, uint32_t px) {
  const double base = side == 0 ? 0.89 : 0.85;
  return base + 0.03 * std::cos(2.0 * std::numbers::pi * (double(x) + 0.5) / double(px));
}

bool Device::PlateInPath() {
  std::lock_guard g(m_Lock);
  return m_PlateInPath;
}

void Device::SetPlateInPath(bool inPath) {
  std::lock_guard g(m_Lock);
  m_PlateInPath = inPath;
}

bool Device::RenderPlateCapture(const scan::RawGeometry& g) {
  if (!m_PlateInPath || !g.lampsOn) return false;
  const uint16_t full = g.bits == 12 ? 4095 : 255;
  scan::RawScratch scratch;
  std::vector<uint16_t> levels[2];
  for (uint32_t side = 0; side < 2; ++side) {
    levels[side].resize(size_t{g.planes} * g.px);
    for (uint32_t p = 0; p < g.planes; ++p) {
      uint16_t* out = levels[side].data() + size_t{p} * g.px;
      for (uint32_t x = 0; x < g.px; ++x) out[x] = static_cast<uint16_t>(std::lround(full * WhitePlateRatio(side, x, g.px)));
    }
    m_Sensor.Expose(side, g.planes, g.px, g.xres, g.bits, true, levels[side].data());
  }
  // Every line is the same.
  scan::RepeatedLevelsToLines(g, levels[0].data(), levels[1].data(), m_CalibrationLines, scratch);
  return true;
}

}  // namespace m470sim
