// The service tool's scan set-up as the device keeps it: its 40-byte adjust data (E0 and E1; the
// virtual scanner's page is 32 bytes, so the length tells them apart), the imprinter scan-mode page
// 0x34 with its text, and the light-adjustment block (service sub-codes 0x1E read, 0x1F write).

#include <algorithm>

#include "simulator/Device.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

constexpr uint8_t kImprinterPage = 0x34;
constexpr size_t kImprintTextOffset = 6;
constexpr size_t kImprintTextMax = 64;
constexpr uint8_t kReadLightAdjustment = 0x1E;
constexpr uint8_t kWriteLightAdjustment = 0x1F;

}  // namespace

std::optional<Device::Result> Device::ToolAdjustData(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (length != kToolAdjustDataSize) return std::nullopt;
  if (r.cdb[0] == 0xE0) {
    dataIn.assign(m_ToolAdjustData.begin(), m_ToolAdjustData.end());
    return Result{};
  }
  if (r.dataOut.size() < kToolAdjustDataSize) return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength)};
  std::copy_n(r.dataOut.begin(), kToolAdjustDataSize, m_ToolAdjustData.begin());
  ApplyToolAdjustData();
  return Result{};
}

std::optional<Device::Result> Device::ToolImprinterPage(std::span<const uint8_t> page) {
  if (page.size() < 5 || (page[4] & 0x3F) != kImprinterPage) return std::nullopt;
  if (page.size() < kToolImprinterPageSize) {
    return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength)};
  }
  std::copy_n(page.begin(), kToolImprinterPageSize, m_ToolImprinterPage.begin());
  const auto text = page.subspan(kImprintTextOffset, kImprintTextMax);
  m_ImprintText.assign(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
  return Result{};
}

std::optional<Device::Result> Device::ToolLightAdjustment(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t code = r.cdb[2];
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (code != kReadLightAdjustment && code != kWriteLightAdjustment) return std::nullopt;
  if (length != kLightAdjustmentSize) return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb)};
  if (code == kReadLightAdjustment) {
    // Never written: the model has no factory adjustment to report (the tool uses its defaults).
    if (!m_State.lightAdjustment) return std::nullopt;
    dataIn.assign(m_State.lightAdjustment->begin(), m_State.lightAdjustment->end());
    return Result{};
  }
  if (r.dataOut.size() < kLightAdjustmentSize) {
    return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength)};
  }
  // Flash: kept across power cycles.
  std::array<uint8_t, kLightAdjustmentSize> block{};
  std::copy_n(r.dataOut.begin(), kLightAdjustmentSize, block.begin());
  m_State.lightAdjustment = block;
  Persist();
  return Result{};
}

Device::Result Device::AdjustData(const Request& r, std::vector<uint8_t>& dataIn) {
  if (auto tool = ToolAdjustData(r, dataIn)) return *tool;
  if (r.cdb[0] == 0xE1) return SetAdjustData(r, dataIn);
  return Benign(r, dataIn);
}

std::array<uint8_t, kToolAdjustDataSize> Device::ToolAdjustDataBlock() {
  std::lock_guard g(m_Lock);
  return m_ToolAdjustData;
}

std::optional<std::array<uint8_t, kToolImprinterPageSize>> Device::ToolImprinterScanMode() {
  std::lock_guard g(m_Lock);
  if (m_ImprintText.empty() && m_ToolImprinterPage[4] == 0) return std::nullopt;
  return m_ToolImprinterPage;
}

std::string Device::ImprintText() {
  std::lock_guard g(m_Lock);
  return m_ImprintText;
}

std::array<uint8_t, kLightAdjustmentSize> Device::LightAdjustmentBlock() {
  std::lock_guard g(m_Lock);
  return m_State.lightAdjustment.value_or(std::array<uint8_t, kLightAdjustmentSize>{});
}

}  // namespace m470sim
