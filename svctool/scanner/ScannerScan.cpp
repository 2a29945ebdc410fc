// The scanner's scan set-up commands built from a setting, its queues and the state of its scan
// threads (the threads' bodies and the page steps are the scan library's).

#include <stdexcept>
#include <string>

#include "svctool/common/ToolLog.h"
#include "svctool/data/ScanBlocks.h"
#include "svctool/scanner/Scanner.h"

using namespace brisko;

void CScanner::SetWindow(uint8_t windowId, const CSetting* setting) {
  const auto data = MakeWindowData(setting ? *setting : *this, windowId);
  SetWindow(std::span<const uint8_t>(data));
}

void CScanner::DefineScanMode() { DefineScanMode(std::span<const uint8_t>(MakeScanModePage(*this))); }

void CScanner::DefineFilterScanMode() { DefineScanMode(std::span<const uint8_t>(MakeFilterScanModePage(*this))); }

void CScanner::DefineAddScanMode(bool leaveImprinterClear) {
  DefineScanMode(std::span<const uint8_t>(MakeAddScanModePage(*this, leaveImprinterClear)));
}

void CScanner::DefineImprinterScanMode() {
  DefineImprinterScanMode(std::span<const uint8_t>(MakeImprinterScanModePage(*this)));
}

void CScanner::ClearScanModeBit() {
  constexpr uint8_t kUnitAttention = 6;
  try {
    std::vector<uint8_t> page;
    try {
      page = ReadScanModePage();
    } catch (const CCmdError& error) {
      // The first read after the device's reset reports the reset, not the page.
      if (error.GetSenseKey() != kUnitAttention) throw;
      page = ReadScanModePage();
    }
    if (page.size() != kScanModePageSize) return;
    const auto cleared = WithoutBatchBit(std::span<const uint8_t, kScanModePageSize>(page.data(), kScanModePageSize));
    DefineScanMode(std::span<const uint8_t>(cleared));
  } catch (const CCmdError&) {
  }
}

void CScanner::WriteAdjustData(const CSetting* setting) {
  const auto block = MakeAdjustData(setting ? *setting : *this);
  WriteAdjustData(std::span<const uint8_t>(block));
}

void CScanner::ReadAdjustData(CSetting* setting) {
  const std::array<uint8_t, kAdjustDataSize> block = ReadAdjustData();
  ApplyAdjustData(setting ? *setting : *this, block);
}

// ---- Queues and thread state ------------------------------------------------------------------

void CScanner::ReportStatus(std::string_view text) {
  m_ReportQueue.PostString(text);
  const std::string line(text);
  WriteToolLog("%s\n", line.c_str());
}

std::unique_ptr<CMessage> CScanner::GetNextImageMessage() { return m_ReportQueue.Get(false); }

int CScanner::CheckThreads() {
  if (m_ScanThreadRunning.load() || m_ImageThreadRunning.load()) return 1;
  // Both bodies have returned: joining only waits for the threads' last instructions.
  if (m_ScanThread.joinable()) m_ScanThread.join();
  if (m_ImageThread.joinable()) m_ImageThread.join();
  return 0;
}

int CScanner::IsScanRunning() {
  if (!m_ScanStarted) return 0;
  return CheckThreads();
}

void CScanner::WaitForThreads() {
  if (!m_ScanThread.joinable() && !m_ImageThread.joinable()) return;
  // A read thread waiting for its next request takes what is queued and then ends.
  m_RequestQueue.Close();
  if (m_ScanThread.joinable()) m_ScanThread.join();
  if (m_ImageThread.joinable()) m_ImageThread.join();
  m_RequestQueue.Reopen();
  m_ScanStarted = false;
}

void CScanner::ClearQueues() {
  WaitForThreads();
  m_ImageQueue.RemoveAll();
  m_DataQueue.RemoveAll();
  m_RequestQueue.RemoveAll();
  m_ReportQueue.RemoveAll();
}

void CScanner::StopThreadsForExit() { WaitForThreads(); }
