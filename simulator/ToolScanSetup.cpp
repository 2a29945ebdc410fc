// The service tool's scan set-up as the device keeps it: its 40-byte adjust data (E0 and E1; the
// virtual scanner's page is 32 bytes, so the length tells them apart), the imprinter scan-mode page
// 0x34 with its text, and the light-adjustment block (service sub-codes 0x1E read, 0x1F write).
// The device keeps its scan set-up across power cycles, in the state file beside its counters.

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "simulator/Device.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

// The code is looked for in the low six bits of the page's byte 4, and it is never 0, which lets a
// zero byte 4 mean that no imprinter page has been stored.
constexpr uint8_t kImprinterPage = 0x34;
constexpr size_t kImprintTextOffset = 6;
// The text fills bytes 6 to 69 of the page, so kToolImprinterPageSize has to be at least 70 for
// the subspan calls below to stay inside it.
constexpr size_t kImprintTextMax = 64;
constexpr uint8_t kReadLightAdjustment = 0x1E;
constexpr uint8_t kWriteLightAdjustment = 0x1F;

// The state file's names of the set-up blocks.
constexpr const char* kWindowNames[] = {"window0", "window1"};
// These names are looked up again by RestoreScanSetup, so changing one orphans the block that an
// existing state file holds under it. Page 0x34 is absent because it has its own member and name.
constexpr std::pair<uint8_t, const char*> kModePageNames[] = {
    {wire::kScanModePageAddOn, "mode30"}, {wire::kScanModePageScanMode, "mode32"}, {wire::kScanModePageDropOut, "mode36"}};
constexpr const char* kImprinterName = "mode34";
constexpr const char* kToolAdjustName = "adjust40";
constexpr const char* kLightAdjustmentName = "light";

template <size_t N>
std::vector<uint8_t> Block(const std::array<uint8_t, N>& bytes) {
  // The iterators do not convert to uint8_t, so the braces choose the vector's range constructor
  // and copy all N bytes.
  return {bytes.begin(), bytes.end()};
}

// A kept block back into its place; one of another size (a damaged file) is left out.
template <size_t N>
bool Restore(const std::map<std::string, std::vector<uint8_t>>& kept, const char* name, std::array<uint8_t, N>& to) {
  const auto it = kept.find(name);
  // The target is left as it was when false comes back, so callers can use the result as the "was
  // written" flag.
  if (it == kept.end() || it->second.size() != N) return false;
  std::copy_n(it->second.begin(), N, to.begin());
  return true;
}

}  // namespace

// Returns nullopt for another length, which hands the command on to AdjustData's other handlers.
// Any operation code other than 0xE0 is taken as a write, so the caller must pass only E0 or E1.
std::optional<Device::Result> Device::ToolAdjustData(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (length != kToolAdjustDataSize) return std::nullopt;
  if (r.cdb[0] == 0xE0) {
    dataIn.assign(m_ToolAdjustData.begin(), m_ToolAdjustData.end());
    return Result{};
  }
  if (r.dataOut.size() < kToolAdjustDataSize) return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength)};
  // The copy comes before ApplyToolAdjustData and KeepScanSetup, since both follow a change of the
  // member and the second saves its bytes.
  std::copy_n(r.dataOut.begin(), kToolAdjustDataSize, m_ToolAdjustData.begin());
  m_ToolAdjustDataWritten = true;
  m_ToolAdjustedLast = true;
  ApplyToolAdjustData();
  KeepScanSetup();
  return Result{};
}

std::optional<Device::Result> Device::ToolImprinterPage(std::span<const uint8_t> page) {
  // The size test comes first because byte 4 is read. The mask drops the top two bits, so 0x34 and
  // 0xB4 both name this page.
  if (page.size() < 5 || (page[4] & 0x3F) != kImprinterPage) return std::nullopt;
  if (page.size() < kToolImprinterPageSize) {
    return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength)};
  }
  std::copy_n(page.begin(), kToolImprinterPageSize, m_ToolImprinterPage.begin());
  const auto text = page.subspan(kImprintTextOffset, kImprintTextMax);
  // The text ends at its first zero byte. Without one, all 64 bytes are taken.
  m_ImprintText.assign(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
  KeepScanSetup();
  return Result{};
}

std::optional<Device::Result> Device::ToolLightAdjustment(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t code = r.cdb[2];
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  // The code is tested before the length, so a different sub-code gets nullopt and not an error.
  // For these two, CDB bytes 6 to 8 must read 00 00 B0, which is 176.
  if (code != kReadLightAdjustment && code != kWriteLightAdjustment) return std::nullopt;
  if (length != kLightAdjustmentSize) return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb)};
  if (code == kReadLightAdjustment) {
    // Never written: the model has no factory adjustment to report (the tool uses its defaults).
    if (!m_LightAdjustmentWritten) return std::nullopt;
    dataIn.assign(m_LightAdjustment.begin(), m_LightAdjustment.end());
    return Result{};
  }
  if (r.dataOut.size() < kLightAdjustmentSize) {
    return Result{wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength)};
  }
  std::copy_n(r.dataOut.begin(), kLightAdjustmentSize, m_LightAdjustment.begin());
  m_LightAdjustmentWritten = true;
  KeepScanSetup();
  return Result{};
}

Device::Result Device::AdjustData(const Request& r, std::vector<uint8_t>& dataIn) {
  // The tool's handler is asked first because it claims a command by its length. Only what it
  // leaves goes to SetAdjustData for E1, or to Benign.
  if (auto tool = ToolAdjustData(r, dataIn)) return *tool;
  if (r.cdb[0] == 0xE1) return SetAdjustData(r, dataIn);
  return Benign(r, dataIn);
}

// Builds the whole map anew from the members, so an entry without a written member behind it
// disappears from the state.
void Device::KeepScanSetup() {
  std::map<std::string, std::vector<uint8_t>> kept;
  for (const auto& [id, window] : m_Windows) {
    // Only windows 0 and 1 have a name in the file; one with a higher id is not kept.
    if (id < std::size(kWindowNames)) kept.emplace(kWindowNames[id], Block(window));
  }
  for (const auto& [code, name] : kModePageNames) {
    if (const auto it = m_ScanModePages.find(code); it != m_ScanModePages.end()) kept.emplace(name, Block(it->second));
  }
  if (m_ToolImprinterPage[4] != 0) kept.emplace(kImprinterName, Block(m_ToolImprinterPage));
  if (m_ToolAdjustDataWritten) kept.emplace(kToolAdjustName, Block(m_ToolAdjustData));
  if (m_LightAdjustmentWritten) kept.emplace(kLightAdjustmentName, Block(m_LightAdjustment));
  // An unchanged set-up causes no Persist, so sending the same block again does not rewrite the
  // state.
  if (kept == m_State.scanSetup) return;
  m_State.scanSetup = std::move(kept);
  Persist();
}

// Runs the other way from KeepScanSetup and saves nothing. Windows and pages go through a local
// array, so a missing block creates no map entry.
void Device::RestoreScanSetup() {
  const auto& kept = m_State.scanSetup;
  for (uint8_t id = 0; id < std::size(kWindowNames); ++id) {
    std::array<uint8_t, wire::kWindowPageSize> window{};
    if (Restore(kept, kWindowNames[id], window)) m_Windows[id] = window;
  }
  for (const auto& [code, name] : kModePageNames) {
    std::array<uint8_t, wire::kScanModePageSize> page{};
    if (Restore(kept, name, page)) m_ScanModePages[code] = page;
  }
  if (Restore(kept, kImprinterName, m_ToolImprinterPage)) {
    // Only the page is stored; the text is derived from it again by the same rule as in
    // ToolImprinterPage.
    const auto text = std::span(m_ToolImprinterPage).subspan(kImprintTextOffset, kImprintTextMax);
    m_ImprintText.assign(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
  }
  m_LightAdjustmentWritten = Restore(kept, kLightAdjustmentName, m_LightAdjustment);
  m_ToolAdjustDataWritten = Restore(kept, kToolAdjustName, m_ToolAdjustData);
  // The written flag is set before this, so the block is applied only if it really came back from
  // the state.
  if (m_ToolAdjustDataWritten) ApplyToolAdjustData();
}

std::array<uint8_t, kToolAdjustDataSize> Device::ToolAdjustDataBlock() {
  std::lock_guard g(m_Lock);
  return m_ToolAdjustData;
}

std::optional<std::array<uint8_t, kToolImprinterPageSize>> Device::ToolImprinterScanMode() {
  std::lock_guard g(m_Lock);
  // A stored page with an empty text is still reported, because its byte 4 is not zero.
  if (m_ImprintText.empty() && m_ToolImprinterPage[4] == 0) return std::nullopt;
  return m_ToolImprinterPage;
}

std::string Device::ImprintText() {
  std::lock_guard g(m_Lock);
  return m_ImprintText;
}

std::array<uint8_t, kLightAdjustmentSize> Device::LightAdjustmentBlock() {
  std::lock_guard g(m_Lock);
  return m_LightAdjustment;
}

}  // namespace m470sim
