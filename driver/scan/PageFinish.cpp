// The end of a page: the scanner-state words that tell the filter pipeline what the page needs,
// the page finish on the scan thread and the page's arrival at the application.
#include <cstring>

#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/scan/SpineTags.h"
#include "driver/tags/behaviours/FormatBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/time/Clock.h"

namespace {

constexpr int32_t kPageModeNoAutoSize = 6;
constexpr int32_t kSeparationNextPage = 1;

constexpr uint32_t Bit(int n) { return 1u << n; }

}  // namespace

void OxaDriverC::BuildScannerState(uint32_t& state, uint32_t& state2, int32_t mode, bool textOverride) {
  const ScanSpineC& s = pM->m_Spine;
  auto on = [&](const char* name) { return TagOn(*this, name); };
  const bool deskew = on("OxaDeskew");
  const int32_t readPage = TagLong(*this, "TagReadPage");
  const bool textEnhanced = on("FilterTextEnhanced");
  if (deskew) state |= Bit(0) | Bit(1);
  if (on("TagAutoSize") && TagLong(*this, "TagAutoSizeMedthod") == 1 &&
      (mode != kPageModeNoAutoSize || (deskew && !on("TagAutoSizeOption")) || SizeNoticeWanted())) {
    state |= Bit(3);
  }
  if (on("TagPreScan")) state |= Bit(4);
  if (readPage & 4) state |= Bit(5);
  if (on("ContrastAuto")) state |= Bit(6);
  if (AutoBrightnessOn()) state |= Bit(7);
  if (on("Margin")) state |= Bit(8);
  if (on("TagNotchErase")) state |= Bit(9);
  if (on("TagGomiErase")) state |= Bit(10);
  if (s.m_bFrontSide) state |= Bit(11);
  if (s.m_PageBitsPerSample == 1 && DitherBehaviourC::IsChoiceIndex2(*this) && (textOverride || !textEnhanced)) state |= Bit(12);
  if (on("Gamma")) state |= Bit(13);
  if (on("MedianFilter")) state |= Bit(17);
  if (!textOverride && textEnhanced) state |= Bit(18);
  if (on("FilterEnhancedColorInternal")) state |= Bit(21);
  if (ColorProcessingWanted()) state |= Bit(22);
  if (on("TagSpreadSize")) state |= Bit(23);
  for (int i = 0; i < 4; ++i) {
    if (m_PageOptionBytes[i]) state |= Bit(24 + i);
  }
  if (readPage & 4) state2 |= Bit(0);
  if (on("TagPreScan")) state2 |= Bit(1);
  if (on("FilterIncreaseThinLine")) state2 |= Bit(2);
  if (on("TagDeleteHole")) state2 |= Bit(4);
  if (MultiImageWanted()) state2 |= Bit(5);
  if (deskew && DeskewByDeviceWanted()) state2 |= Bit(6);
}

void OxaDriverC::ScanPageFinishBody(int32_t argument) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("ScanPageFinish Start");
  const int32_t window = TagLong(*this, "Window");
  const bool sheetEnd = window == 0 || window == FrontWindows(*this);
  ScannerSeparationC& separation = pM->m_ScannerSeparation;
  if (sheetEnd && separation.Get() == kSeparationNextPage) {
    WriteTraceLog("m_ScannerSeparation.SetThisPage");
    separation.SetThisPage();
  }
  if (separation.Get() != kSeparationNextPage && !s.m_PatchCode) {
    if (!s.m_bScanAhead) {
      try {
        CheckStopRequest(5);
      } catch (int32_t) {
        // A stop asked for at the page's end belongs to the next page start.
      }
    }
    if (s.m_ScanAheadMaxPages > 0) --s.m_ScanAheadMaxPages;
    s.m_dwBatchStartTick = 0;
    pM->m_PageStart = 0;
    if (s.m_lLastError == 0) {
      if (IsScanStateSet(kScanStatePageProcessing)) {
        FinishPageSide(true);
        // A sheet without scan-ahead is one SCAN: the next sheet gets its own conditions.
        if (!s.m_bScanAhead && pM->m_PageProcessingSides.None()) SetScanState(0, kScanStateAll);
      }
      ++s.m_PageCounter;
    }
    s.m_PageSent = false;
    SDKDriverBaseC::ScanPageFinish(argument);
    WriteTraceLog("ScanPageFinish End");
    return;
  }
  // A separation or a patch code is pending: the engine moves the window on by itself; at the
  // sheet's end the separation belongs to this page.
  if (sheetEnd || TagOn(*this, "DetectPageType")) separation.SetThisPage();
  SDKDriverBaseC::ScanPageFinish(argument);
  WriteTraceLog("ScanPageFinish End (m_NewFile is newfile_nextpage)");
}

void OxaDriverC::ScanPageToAppFinish(int32_t code) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("ScanPageToAppFinish");
  if (TagLong(*this, "ScanAhead") == 0) {
    int32_t left = s.m_WindowsPerSheet.load();
    while (left > 0 && !s.m_WindowsPerSheet.compare_exchange_weak(left, left - 1)) {
    }
  }
  SDKDriverBaseC::ScanPageToAppFinish(code);
  const uint32_t now = platform::GetClock().TickCount();
  s.m_LastPageTick[0] = now;
  s.m_LastPageTick[1] = now;
}
