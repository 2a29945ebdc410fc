// The device's scan settings commands: scan modes, windows, the adjust page, the feeder's position
// and batch, device memory and the service commands.

#include <algorithm>
#include <cstdlib>

#include "simulator/Device.h"
#include "wire/Bytes.h"
#include "wire/ServiceCodes.h"

namespace m470sim {

namespace {

using wire::kSenseIllegalRequest;
using wire::MakeSense;

using wire::kParameterListLength;
using wire::kInvalidFieldInCdb;
using wire::kInvalidFieldInParameters;
constexpr uint16_t kPowerOnReset = 0x2900;

constexpr uint16_t kDefaultUnitsDivisor = 1200;
constexpr uint16_t kMinimumYResolution = 150;
constexpr uint8_t kLastScanSide = 3;
constexpr uint8_t kLastNativeColor = 3;  // drop-out and emphasis colours the device does itself

constexpr size_t kScanWindowsMax = 2;  // one per side
constexpr uint8_t kCalibrationDark = 0xFF;
constexpr uint8_t kCalibrationLight = 0xFE;
constexpr uint8_t kCalibrationAdjust = 0xFD;  // the tool's adjustment capture: lamps on

constexpr size_t kStatusSize = 8;
constexpr uint8_t kStatusBatchRunning = 0x04;

constexpr uint8_t kPositionUnload = 0;
constexpr uint8_t kPositionLoad = 1;
constexpr uint16_t kMediumNotPresent = 0x3A00;
constexpr uint8_t kPositionAbsolute = 2;
constexpr uint8_t kPositionMask = 0x07;
constexpr uint8_t kPositionEject = 4;
constexpr uint8_t kPositionFeedNext = 5;

// A service answer carries no content of the model's; it is bounded so a hostile length costs nothing.
constexpr uint32_t kServiceAnswerMax = 0x10000;

std::optional<wire::SenseData> ShortParameters() { return MakeSense(kSenseIllegalRequest, kParameterListLength); }
std::optional<wire::SenseData> BadParameter() { return MakeSense(kSenseIllegalRequest, kInvalidFieldInParameters); }
std::optional<wire::SenseData> BadCdbField() { return MakeSense(kSenseIllegalRequest, kInvalidFieldInCdb); }

bool IsScanModePageCode(uint8_t code) {
  return code == wire::kScanModePageAddOn || code == wire::kScanModePageScanMode ||
         code == wire::kScanModePageDropOut || code == wire::kScanModePage3A;
}

// The data-out of a command whose parameter list length the block gives: those bytes, or nothing
// when fewer arrived.
std::optional<std::span<const uint8_t>> ParameterList(std::span<const uint8_t> dataOut, uint32_t length) {
  if (dataOut.size() < length) return std::nullopt;
  return dataOut.first(length);
}

}  // namespace

Device::Result Device::GetScanMode(const Request& r, std::vector<uint8_t>& dataIn) {
  if (m_ResetPending) {
    m_ResetPending = false;
    return MakeSense(wire::kSenseUnitAttention, kPowerOnReset);
  }
  const uint8_t code = r.cdb[2] & 0x3F;
  if (!IsScanModePageCode(code)) return BadCdbField();
  const auto it = m_ScanModePages.find(code);
  const auto page = it != m_ScanModePages.end() ? it->second : wire::MakeScanModePage(code);
  dataIn.assign(page.begin(), page.begin() + std::min<size_t>(page.size(), r.cdb[4]));
  return std::nullopt;
}

Device::Result Device::DefineScanMode(const Request& r, std::vector<uint8_t>&) {
  const auto data = ParameterList(r.dataOut, r.cdb[4]);
  if (!data || data->size() < wire::kScanModePageSize) return ShortParameters();
  if (auto imprinter = ToolImprinterPage(*data)) return *imprinter;
  const uint8_t code = *wire::ScanModePageCode(*data);
  if (!IsScanModePageCode(code)) return BadParameter();
  if (const auto mode = wire::DecodeScanMode(*data); mode && mode->scanSide > kLastScanSide) return BadParameter();
  if (const auto colors = wire::DecodeDropOut(*data)) {
    const uint8_t highest =
        std::max({colors->frontDropOut, colors->backDropOut, colors->frontEmphasis, colors->backEmphasis});
    if (highest > kLastNativeColor) return BadParameter();
  }
  std::copy_n(data->begin(), wire::kScanModePageSize, m_ScanModePages[code].begin());
  KeepScanSetup();
  return std::nullopt;
}

Device::Result Device::SetWindow(const Request& r, std::vector<uint8_t>&) {
  const auto data = ParameterList(r.dataOut, wire::LoadBE24(&r.cdb[6]));
  if (!data) return ShortParameters();
  const auto window = wire::DecodeWindow(*data);
  if (!window) return ShortParameters();
  const OpticalLimits limits;
  const uint32_t mud = m_UnitsDivisor != 0 ? m_UnitsDivisor : kDefaultUnitsDivisor;
  const uint32_t fullWidth = limits.windowWidth * mud / limits.basicX;
  // A two-sided scan without automatic size may take the union of its sides' areas, narrower than
  // the device; otherwise the device reads its full width.
  const auto mode = m_ScanModePages.find(wire::kScanModePageScanMode);
  const auto fields = mode != m_ScanModePages.end() ? wire::DecodeScanMode(mode->second) : std::nullopt;
  const bool unionArea = fields && fields->scanSide != 0 && !fields->autoSize;
  // At a reduced resolution the service tool asks the whole width as whole pixels, which in
  // 1/1200 inch may fall a little short of the device's width.
  const bool reduced = scan::IsReducedResolution(window->xResolution);
  const auto pixels = [&](uint32_t units) { return uint64_t{units} * window->xResolution / mud; };
  const bool fullAcross = reduced ? pixels(window->width) == pixels(fullWidth) : window->width == fullWidth;
  const bool widthOk = unionArea ? window->width != 0 && window->ulx <= fullWidth && window->width <= fullWidth - window->ulx
                                 : window->ulx == 0 && fullAcross;
  // The sensor reads at 300 or 600 dpi; the firmware makes 100 and 200 dpi from them, square only.
  const bool resolutionOk = reduced ? window->yResolution == window->xResolution
                                    : (window->xResolution == 300 || window->xResolution == 600) &&
                                          window->yResolution >= kMinimumYResolution &&
                                          window->yResolution <= limits.maximumY;
  // The top may lie above the sheet's leading edge (negative), never further off than the device is long.
  const int64_t fullLength = int64_t{limits.windowLength} * mud / limits.basicY;
  const bool topOk = std::abs(int64_t{static_cast<int32_t>(window->uly)}) <= fullLength;
  const bool ok = window->identifier <= 1 && resolutionOk && widthOk && topOk && window->length != 0 &&
                  (window->composition == wire::kCompositionGray || window->composition == wire::kCompositionColor) &&
                  (window->bitsPerPixel == 8 || window->bitsPerPixel == 12);
  if (!ok) return BadParameter();
  std::copy_n(data->begin(), wire::kWindowPageSize, m_Windows[window->identifier].begin());
  KeepScanSetup();
  return std::nullopt;
}

Device::Result Device::SetAdjustData(const Request& r, std::vector<uint8_t>&) {
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  const auto data = ParameterList(r.dataOut, length);
  if (!data || length != wire::kAdjustPageSize) return ShortParameters();
  m_AdjustPage.emplace();
  m_ToolAdjustedLast = false;
  std::copy_n(data->begin(), wire::kAdjustPageSize, m_AdjustPage->begin());
  if (const auto fields = wire::DecodeAdjust(*m_AdjustPage)) m_Sensor.SetAdjust(*fields);
  return std::nullopt;
}

Device::Result Device::ObjectPosition(const Request& r, std::vector<uint8_t>&) {
  uint8_t function = r.cdb[1] & kPositionMask;
  // The service tool's paper functions: eject is an unload, feed the next paper a load.
  if (function == kPositionEject) function = kPositionUnload;
  if (function == kPositionFeedNext) function = kPositionLoad;
  if (function > kPositionAbsolute) return BadCdbField();
  m_ObjectPosition = function;
  // Loading from an empty tray is the device's way of saying the feeder is empty.
  if (function == kPositionLoad && m_Feeder.Count() == 0) {
    return wire::MakeSense(wire::kSenseMediumError, kMediumNotPresent);
  }
  if (function == kPositionLoad && m_Feeder.TakeWhitePlate()) m_PlateInPath = true;
  // Unloading ends what the feeder was doing.
  if (function == kPositionUnload) {
    m_PlateInPath = false;
    m_BatchRunning = false;
    m_CalibrationPending = false;
    m_Feeder.Unload();
  }
  return std::nullopt;
}

Device::Result Device::StopBatch(const Request&, std::vector<uint8_t>&) {
  ++m_StopBatchRequests;
  m_BatchRunning = false;
  m_Feeder.Stop();
  return std::nullopt;
}

Device::Result Device::Scan(const Request& r, std::vector<uint8_t>&) {
  const auto data = ParameterList(r.dataOut, r.cdb[4]);
  if (!data) return ShortParameters();
  if (data->empty() || data->size() > kScanWindowsMax) return BadCdbField();
  // A window the driver set, or one of the calibration scans (dark and light).
  for (const uint8_t id : *data) {
    const bool calibration = id == kCalibrationDark || id == kCalibrationLight || id == kCalibrationAdjust;
    if (!calibration && !m_Windows.contains(id)) return BadParameter();
  }
  m_ScanWindows.assign(data->begin(), data->end());
  m_BatchRunning = true;
  if (const uint8_t id = data->front(); id == kCalibrationDark || id == kCalibrationLight || id == kCalibrationAdjust) {
    StartCalibrationScan(id != kCalibrationDark);
    return std::nullopt;
  }
  m_CalibrationPending = false;
  StartFeeder(data->front());
  return std::nullopt;
}

Device::Result Device::GetScannerStatus(const Request& r, std::vector<uint8_t>& dataIn) {
  std::array<uint8_t, kStatusSize> page{};
  if (m_BatchRunning) page[0] |= kStatusBatchRunning;
  dataIn.assign(page.begin(), page.begin() + std::min<size_t>(page.size(), r.cdb[4]));
  return std::nullopt;
}

Device::Result Device::Service(const Request& r, std::vector<uint8_t>& dataIn) {
  if (std::optional<Result> tool = ToolService(r, dataIn)) return *tool;
  if (auto tool = ToolLightAdjustment(r, dataIn)) return *tool;
  if (auto flash = FlashService(r, dataIn)) return *flash;
  if (auto frontEnd = FrontEndService(r, dataIn)) return *frontEnd;
  if (auto paperPath = PaperPathService(r, dataIn)) return *paperPath;
  if (auto mechanics = MechanicsService(r, dataIn)) return *mechanics;
  if (auto analog = AnalogService(r, dataIn)) return *analog;
  const uint8_t code = r.cdb[2];
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  const auto direction = wire::FindServiceDirection(code);
  if (!direction) return BadCdbField();
  switch (*direction) {
    case wire::ServiceDirection::In:
      if (length > kServiceAnswerMax) return BadCdbField();
      dataIn.assign(length, 0);
      return std::nullopt;
    case wire::ServiceDirection::Out:
      if (!ParameterList(r.dataOut, length)) return ShortParameters();
      return std::nullopt;
    case wire::ServiceDirection::None:
      if (code == kServiceReselect || code == kServiceInitialise) LeaveForReenumeration();
      return std::nullopt;
  }
  return BadCdbField();
}

Device::Result Device::Benign(const Request&, std::vector<uint8_t>&) { return std::nullopt; }

std::optional<std::array<uint8_t, wire::kScanModePageSize>> Device::ScanModePage(uint8_t code) {
  std::lock_guard g(m_Lock);
  const auto it = m_ScanModePages.find(code);
  if (it == m_ScanModePages.end()) return std::nullopt;
  return it->second;
}

std::optional<std::array<uint8_t, wire::kWindowPageSize>> Device::Window(uint8_t identifier) {
  std::lock_guard g(m_Lock);
  const auto it = m_Windows.find(identifier);
  if (it == m_Windows.end()) return std::nullopt;
  return it->second;
}

std::optional<std::array<uint8_t, wire::kAdjustPageSize>> Device::AdjustPage() {
  std::lock_guard g(m_Lock);
  return m_AdjustPage;
}

std::optional<uint8_t> Device::LastObjectPosition() {
  std::lock_guard g(m_Lock);
  return m_ObjectPosition;
}

std::vector<uint8_t> Device::LastScanWindows() {
  std::lock_guard g(m_Lock);
  return m_ScanWindows;
}

uint32_t Device::StopBatchRequests() {
  std::lock_guard g(m_Lock);
  return m_StopBatchRequests;
}

void Device::SetBatchRunning(bool running) {
  std::lock_guard g(m_Lock);
  m_BatchRunning = running;
}

}  // namespace m470sim
