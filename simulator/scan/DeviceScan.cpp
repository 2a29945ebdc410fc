// The device's side of scanning: SCAN hands the feeder its batch, READ of image data, of the
// readiness page and of the size results goes to it, and a panel read tells it a side's results are
// done.

#include <algorithm>

#include "platform/time/Clock.h"
#include "simulator/Device.h"
#include "wire/Bytes.h"
#include "wire/ServiceDataPage.h"

namespace m470sim {

namespace {

constexpr uint8_t kDataTypeImage = 0x00;
constexpr uint8_t kDataTypeResults = 0x80;
constexpr uint8_t kDataTypeReadiness = 0x9C;
constexpr uint16_t kDefaultUnitsDivisor = 1200;

}  // namespace

void Device::StartFeeder(uint8_t windowIdentifier) {
  const auto window = m_Windows.find(windowIdentifier);
  if (window == m_Windows.end()) return;  // a calibration scan: no sheet moves
  scan::BatchSettings settings;
  settings.window = wire::DecodeWindow(window->second).value_or(wire::WindowDescriptor{});
  const auto mode = m_ScanModePages.find(wire::kScanModePageScanMode);
  if (mode != m_ScanModePages.end()) settings.mode = wire::DecodeScanMode(mode->second).value_or(wire::ScanModeFields{});
  const auto colors = m_ScanModePages.find(wire::kScanModePageDropOut);
  if (colors != m_ScanModePages.end()) {
    settings.colors = wire::DecodeDropOut(colors->second).value_or(wire::DropOutColors{});
  }
  settings.mud = m_UnitsDivisor != 0 ? m_UnitsDivisor : kDefaultUnitsDivisor;
  // The service tool's speed batches (at its reduced resolutions, or after the tool wrote its adjust
  // data, as the feed-speed scan does at 300 dpi) end as the tool expects.
  settings.toolBatch =
      settings.mode.batch && (scan::IsReducedResolution(settings.window.xResolution) || m_ToolAdjustedLast);
  settings.offsetMicrometres = m_State.banks[wire::ServiceDataPage::kBankCounters].GetSigned(
      wire::ServiceField::FrontBackOffset);
  m_Feeder.Start(settings);
}

std::optional<Device::Result> Device::ReadScanData(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t type = r.cdb[2];
  const uint16_t qualifier = wire::LoadBE16(&r.cdb[4]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  auto answer = [&](std::span<const uint8_t> page) -> Result {
    dataIn.assign(page.begin(), page.begin() + std::min<size_t>(page.size(), length));
    if (length > page.size()) return wire::MakeShortTransferSense(length - static_cast<uint32_t>(page.size()));
    return std::nullopt;
  };
  switch (type) {
    case kDataTypeImage: {
      if (m_CalibrationPending) return ReadCalibrationLines(length, dataIn);
      if (Result jammed = JamAtFeed()) return jammed;
      const uint32_t fed = m_Feeder.PagesFed();
      Result result = m_Feeder.ReadImage(length, dataIn, r.room, *r.placed);
      if (m_Feeder.PagesFed() != fed) {
        // Every sheet picked counts into the device's total, which the counters show and keep.
        wire::ServiceDataPage& counters = m_State.banks[wire::ServiceDataPage::kBankCounters];
        for (const wire::ServiceField total : {wire::ServiceField::PaperSupply, wire::ServiceField::TotalCountCopy}) {
          counters.Set(total, counters.Get(total) + (m_Feeder.PagesFed() - fed));
        }
        Persist();
        // Feeding a sheet takes the device its time; the answer comes when the sheet is in.
        if (m_FeedPaceMs != 0) platform::GetClock().SleepMs(m_FeedPaceMs);
      }
      return result;
    }
    case kDataTypeReadiness: {
      const uint8_t ready = m_Ready && m_Feeder.ReadyForNextRead() ? 0x01 : 0x00;
      return answer(std::span(&ready, 1));
    }
    case kDataTypeResults:
      if (const auto page = m_Feeder.ResultPage(qualifier)) return answer(*page);
      return std::nullopt;
    case wire::kDataTypePanel:
      if (length != 0) m_Feeder.PanelRead();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void Device::LoadSheet(const scan::Sheet& sheet) {
  std::lock_guard g(m_Lock);
  m_Feeder.Load(sheet);
}

void Device::ClearTray() {
  std::lock_guard g(m_Lock);
  m_Feeder.Clear();
}

size_t Device::SheetsInTray() {
  std::lock_guard g(m_Lock);
  return m_Feeder.Count();
}

void Device::SetScanScript(const scan::ScanScript& script) {
  std::lock_guard g(m_Lock);
  m_Feeder.SetScript(script);
}

void Device::SetFeedPace(uint32_t ms) {
  std::lock_guard g(m_Lock);
  m_FeedPaceMs = ms;
}

uint32_t Device::PagesFed() {
  std::lock_guard g(m_Lock);
  return m_Feeder.PagesFed();
}

}  // namespace m470sim
