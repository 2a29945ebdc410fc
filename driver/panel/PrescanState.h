#pragma once
// The panel pre-scan's working state in the member block. The pre-scan's events arrive on the
// panel library's thread while the thread that started the pre-scan waits for the library, so the
// fields the tags and the settings copy read from other threads are atomic.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "makerlibs/records/ImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/scan/ScanSpineState.h"

// The values a pre-scan view image was made with: the view is made again only when one changed.
struct PrescanViewKeyC {
  int32_t Brightness = 0;
  int32_t Contrast = 0;
  // Only when the AE adjustment travels with the page; else 0.
  int32_t AEAdjustment = 0;
  bool operator==(const PrescanViewKeyC&) const = default;
};

struct PrescanStateC {
  // The panel's pre-scan runs (from the library's call to its answer).
  std::atomic<bool> m_Running{false};
  // The thread that delivers the pre-scan's events; none outside a pre-scan.
  std::atomic<std::thread::id> m_ThreadId{};
  // The page read for the pre-scan: its resolution, and the read's own flag.
  int32_t m_Resolution = 0;
  bool m_ReadActive = false;
  // Asked for by the scan flow; cleared when the user cancels the pre-scan.
  int32_t m_Request = 0;
  // The page parameters of the last view image, and the values it was made with (the panel's,
  // which the scan takes the sheet with).
  TIP m_ImageParameters{};
  PrescanViewKeyC m_ViewKey;
  bool m_ViewMade = false;
  // The kept sheet's size and direction notices have run for this pre-scan.
  bool m_NoticesDone = false;
  // The values the buffered page was read with.
  PrescanViewKeyC m_ReadKey;
  // The page pass's images of the sheet (the hole images): every view of the sheet is made with
  // them, so they last until the pre-scan ends.
  std::unique_ptr<CMultiScanList, SheetListDeleterC> m_PageList;
};

