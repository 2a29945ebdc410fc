// The device's calibration scans: SCAN with window 0xFF (dark: lamps off) or 0xFE (light: the white
// reference under the lamps) reads the reference strip over the device's current windows, as many
// lines as the front window is long, in the stream layout of a page (RawLines.h). READ hands the
// lines out and ends with a short transfer like a page; OBJECT POSITION or the next SCAN ends it.

#include <algorithm>

#include "simulator/Device.h"
#include "simulator/scan/RawLines.h"

namespace m470sim {

namespace {

constexpr uint16_t kDefaultUnitsDivisor = 1200;
constexpr uint8_t kFirstTwoSided = 2;
// No calibration scan of the model is longer; a window asking more is the wrong window.
constexpr uint32_t kCalibrationLinesMax = 64;

}  // namespace

void Device::StartCalibrationScan(bool lampsOn) {
  m_CalibrationLines.clear();
  m_CalibrationPosition = 0;
  m_CalibrationPending = true;
  const auto window = m_Windows.find(0);
  if (window == m_Windows.end()) return;
  const wire::WindowDescriptor w = wire::DecodeWindow(window->second).value_or(wire::WindowDescriptor{});
  const auto modePage = m_ScanModePages.find(wire::kScanModePageScanMode);
  const wire::ScanModeFields mode = modePage != m_ScanModePages.end()
                                        ? wire::DecodeScanMode(modePage->second).value_or(wire::ScanModeFields{})
                                        : wire::ScanModeFields{};
  const uint32_t mud = m_UnitsDivisor != 0 ? m_UnitsDivisor : kDefaultUnitsDivisor;
  scan::RawGeometry g;
  g.px = static_cast<uint32_t>(uint64_t{w.width} * w.xResolution / mud);
  g.bits = w.bitsPerPixel == 12 ? 12 : 8;
  g.planes = w.composition == wire::kCompositionColor ? 3 : 1;
  g.duplex = mode.scanSide >= kFirstTwoSided;
  g.sync = scan::PlaneLineBytes(g.px, g.bits, g.duplex, w.xResolution);
  g.lines = std::clamp<uint32_t>(static_cast<uint32_t>(uint64_t{w.length} * w.yResolution / mud), 1,
                                 kCalibrationLinesMax);
  g.sensor = &m_Sensor;
  g.xres = w.xResolution;
  g.lampsOn = lampsOn;
  if (RenderCannedCapture(g)) return;
  if (RenderPlateCapture(g)) return;
  // The white reference strip reflects fully; with the lamps off nothing is lit anyway.
  const scan::SideSource strip{.page = nullptr, .backing = static_cast<uint16_t>(g.bits == 12 ? 4095 : 255)};
  scan::RawScratch scratch;
  m_CalibrationLines.resize(static_cast<size_t>(g.TotalBytes()));
  // The strip and the sensor's exposure are the same on every line: one is made and copied.
  const size_t lineBytes = g.LineBytes();
  if (lineBytes == 0) return;
  scan::RenderRawLine(g, strip, strip, 0, m_CalibrationLines.data(), scratch);
  for (uint32_t line = 1; line < g.lines; ++line) {
    std::copy_n(m_CalibrationLines.data(), lineBytes, m_CalibrationLines.data() + size_t{line} * lineBytes);
  }
}

std::optional<Device::Result> Device::ReadCalibrationLines(uint32_t length, std::vector<uint8_t>& dataIn) {
  const size_t remaining = m_CalibrationLines.size() - m_CalibrationPosition;
  const size_t n = std::min<size_t>(length, remaining);
  dataIn.assign(m_CalibrationLines.begin() + static_cast<std::ptrdiff_t>(m_CalibrationPosition),
                m_CalibrationLines.begin() + static_cast<std::ptrdiff_t>(m_CalibrationPosition + n));
  m_CalibrationPosition += n;
  if (n == length) return Result{};
  m_CalibrationPending = false;
  return Result{wire::MakeShortTransferSense(length - static_cast<uint32_t>(n))};
}

void Device::SetSensorProfile(std::optional<sensor::SensorProfile> profile) {
  std::lock_guard g(m_Lock);
  m_Sensor.SetProfile(profile);
}

// The curve lives in the flash: the controls write it there as the tool's adjustment data would.
void Device::SetLightCurveStamp(uint32_t stamp) {
  std::lock_guard g(m_Lock);
  sensor::WriteLightCurve(*m_Flash, stamp, sensor::LightCurveValue(*m_Flash).value_or(m_CurveValue));
}

void Device::SetLightCurveValue(uint32_t value) {
  std::lock_guard g(m_Lock);
  m_CurveValue = value;
  const uint32_t stamp = sensor::LightCurveStamp(*m_Flash);
  if (stamp != sensor::kLightCurveNone) sensor::WriteLightCurve(*m_Flash, stamp, value);
}

void Device::SetSensorFaults(const sensor::SensorFaults& faults) {
  std::lock_guard g(m_Lock);
  m_Sensor.SetFaults(faults);
}

void Device::SetDeadColumns(std::optional<sensor::DeadColumns> dead) {
  std::lock_guard g(m_Lock);
  m_Sensor.SetDeadColumns(dead);
}

sensor::SensorState Device::SensorState() {
  std::lock_guard g(m_Lock);
  return {.profile = m_Sensor.Profile(),
          .faults = m_Sensor.Faults(),
          .dead = m_Sensor.Dead(),
          .adjust = m_Sensor.Adjust(),
          .curveStamp = sensor::LightCurveStamp(*m_Flash),
          .curveValue = sensor::LightCurveValue(*m_Flash).value_or(m_CurveValue)};
}

uint32_t Device::LightCurveReads() {
  std::lock_guard g(m_Lock);
  return m_LightCurveReads;
}

}  // namespace m470sim
