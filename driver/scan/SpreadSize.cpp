// Folded large sheets: a sheet too large for the feeder is folded in half and fed folded, one half
// on each side. With TagSpreadSize on, both sides are read whole into the page buffers, each goes
// through the page filter as a page of its own (cut to its detected size when automatic size is
// on, not turned), the front is put on the left and the back on the right with the background
// colour where one side is shorter, the whole is turned by the page's orientation (or the
// recognised direction), and the result is delivered as the sheet's one page from the front
// buffer. The back buffer is emptied.
//
// The page leaves the scan thread finished: its image tags are its own (PageImageStateC) and the
// filter thread passes it on untouched. The application is told the photometric value of the tag
// PhotoMetric; the bytes are kept in it.
#include <algorithm>

#include "driver/commands/SenseTable.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/PageParams.h"
#include "driver/core/TraceLog.h"
#include "driver/pipeline/RotateImage.h"
#include "driver/scan/ReSamplingDecision.h"
#include "driver/scan/ScanSpineState.h"
#include "driver/scan/SpineTags.h"
#include "framework/SDKErrors.h"

namespace {

constexpr const char kUnit[] = "SpreadSizeProc";
constexpr int32_t kWholePageMode = 5;
constexpr int32_t kInterleaveOneSide = 4;
constexpr int32_t kCompressionJpegPage = 6;
// PutImageOnSide: lines padded to whole bytes, not words.
constexpr int32_t kByteAligned = 1;

// The side being read and the side the page flow is on, as they were.
class SideKeeperC {
 public:
  SideKeeperC(bool& front, bool& readingBack) : m_Front(front), m_ReadingBack(readingBack), m_WasFront(front),
                                                m_WasReadingBack(readingBack) {}
  ~SideKeeperC() {
    m_Front = m_WasFront;
    m_ReadingBack = m_WasReadingBack;
  }
  SideKeeperC(const SideKeeperC&) = delete;
  SideKeeperC& operator=(const SideKeeperC&) = delete;

 private:
  bool& m_Front;
  bool& m_ReadingBack;
  const bool m_WasFront;
  const bool m_WasReadingBack;
};

bool Holds(PageImageBufferC* buffer) { return buffer && buffer->HoldsData() && buffer->Buffer().GetSize() > 0; }

}  // namespace

bool OxaDriverC::SpreadSizeMain(int32_t type, CMultiScanList* list, bool) {
  if (!TagOn(*this, "TagSpreadSize")) return false;
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  WriteTraceLog("SpreadSizeMain Start");
  const SideKeeperC keep(s.m_bFrontSide, m.m_ReadingBackSide);
  s.m_SpreadMerged = false;
  try {
    ReScanDirectionNotice(list);
    if (!SpreadSizeReadPage(type, nullptr, list)) {
      WriteTraceLog("SpreadSizeMain End(nothing read)");
      return false;
    }
    if (TagOn(*this, "TagAutoSize")) {
      PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
      PageImageBufferC* const back = m.m_pPageBackImageBuffer.get();
      if (Holds(front)) SpreadSizeCropFront(front->PageParameters(), *front);
      if (Holds(back)) SpreadSizeCropBack(back->PageParameters(), *back);
    } else {
      SpreadSizeProcessBoth(type, nullptr);
    }
    SpreadSizeMerge();
    int32_t angle = 0;
    GetRotationAngle(&angle, true);
    SpreadSizeKeepPage(angle);
  } catch (int32_t code) {
    // The buffers keep what was read (a failed join has emptied them); no page is finished.
    m.m_PageImageState = PageImageStateC{};
    TraceThrow(kUnit, __LINE__, code);
    throw;
  }
  WriteTraceLog("SpreadSizeMain End");
  if (m_StopAfterPage.load()) return true;
  return CheckStopRequest(3) != 0;
}

bool OxaDriverC::SpreadSizeReadPage(int32_t, const ScanPageRequest* request, CMultiScanList*) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
  PageImageBufferC* const back = m.m_pPageBackImageBuffer.get();
  if (!front || !back) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  const auto limit = static_cast<uint32_t>(std::min<int64_t>(ReScanBufferSize(), UINT32_MAX));
  front->SetMaximumSize(limit);
  if (m.m_ReSampling.m_Active) {
    // The device keeps both halves: each is re-scanned into its own buffer (the back first with
    // automatic size).
    const ScanPageRequest wanted = request ? *request : s.m_CurrentRequest;
    static constexpr int32_t kOrder[2][2] = {{0, 1}, {1, 0}};
    for (const int32_t side : kOrder[TagOn(*this, "TagAutoSize") ? 1 : 0]) {
      PageImageBufferC* const buffer = side == 0 ? front : back;
      if (Holds(buffer)) continue;
      buffer->SetMaximumSize(limit);
      s.m_bFrontSide = side == 0;
      m.m_ReadingBackSide = side == 1;
      ImageDataReceiveNoNotice(wanted);
    }
    return Holds(front) || Holds(back);
  }
  if (Holds(front) && Holds(back)) return true;
  s.m_bFrontSide = true;
  m.m_ReadingBackSide = false;
  if (!IsScanStateSet(kScanStatePageProcessing)) ScanAheadControl();
  // With the holes removed in the blank test the back stays with the device.
  const bool withBack = s.m_bDuplex && !HoleRemovalWithBlankSkip();
  if (GetInterleaveKind() == kInterleaveOneSide) {
    // The device ends each side on its own, the front first.
    ReadSheetSidesToBuffers(!Holds(front), withBack && !Holds(back));
  } else {
    // One pass of interleaved lines: the back's go to its buffer as they come.
    try {
      ReadPageToBuffers(kWholePageMode);
    } catch (int32_t code) {
      if (code != ZIZ_ERR_ENDZONE) throw;
    }
  }
  return Holds(front) || Holds(back);
}

void OxaDriverC::SpreadSizeProcessSide(int32_t, const ScanPageRequest*, PageImageBufferC& buffer) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  if (!Holds(&buffer) || buffer.IsProcessed()) return;
  const int32_t side = s.m_bFrontSide ? 0 : 1;
  m.m_ReadingBackSide = side != 0;
  TIP& record = buffer.PageParameters();
  // A side re-scanned for the sheet has its request's record already; a side read with the page
  // gets the page's own.
  if (!m.m_ReSampling.m_Active) {
    FillPageParams(record, false, 0, false, 0, 0);
    const uint32_t lineBytes = s.m_Replay[side].BytesPerLine;
    if (lineBytes > 0 && record.Compression != kCompressionJpegPage) {
      record.TransferWidthSync = static_cast<int32_t>(lineBytes);
    }
  }
  // The halves are turned together once they are one page.
  record.RotationAngle = 0;
  ProcessPageBuffer(buffer, record);
  std::unique_ptr<CImageInfo> image = buffer.TakeProcessedImage();
  if (!image) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  // What the application is told of a one-sample page: black-is-zero unless PhotoMetric says
  // otherwise; both halves carry it, so that they join.
  if (image->Spp() == 1) image->SetWhiteIsZero(GetPagePhotometric() == 0);
  buffer.AttachProcessedImage(std::move(image));
}

void OxaDriverC::SpreadSizeProcessBoth(int32_t mode, const ScanPageRequest* request) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  if (PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get()) {
    s.m_bFrontSide = true;
    SpreadSizeProcessSide(mode, request, *front);
  }
  if (PageImageBufferC* const back = m.m_pPageBackImageBuffer.get()) {
    s.m_bFrontSide = false;
    SpreadSizeProcessSide(mode, request, *back);
  }
}

void OxaDriverC::SpreadSizeCropFront(TIP&, PageImageBufferC& buffer) { SpreadSizeCropSide(0, buffer); }

void OxaDriverC::SpreadSizeCropBack(TIP&, PageImageBufferC& buffer) { SpreadSizeCropSide(1, buffer); }

void OxaDriverC::SpreadSizeCropSide(int32_t side, PageImageBufferC& buffer) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  s.m_bFrontSide = side == 0;
  m.m_ReadingBackSide = side == 1;
  // The page filter cuts the side to the sheet, as it cuts every page with automatic size.
  SpreadSizeProcessSide(0, nullptr, buffer);
  // The size the device measured gives the window its area back. Both halves are one sheet: the
  // front's size serves the back; else the side is measured anew.
  const int32_t x = TagDpi(*this, "XResolution"), y = TagDpi(*this, "YResolution");
  const DetectedSizeRecord& front = m.m_PageState[0].Size;
  if (side == 1 && front.IsValid()) {
    m.m_PageState[1].Size = front;
  } else if (!m.m_PageState[side].Size.IsValid()) {
    SizeDetectToRect(x, y);
  }
  RestoreScanArea(CurrentAreaWindow(), x, y);
}

void OxaDriverC::SpreadSizeMerge() {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
  PageImageBufferC* const back = m.m_pPageBackImageBuffer.get();
  if (!front || !back || s.m_SpreadMerged) return;
  if (!front->IsProcessed() && !back->IsProcessed()) return;
  std::unique_ptr<CImageInfo> left = front->TakeProcessedImage();
  std::unique_ptr<CImageInfo> right = back->TakeProcessedImage();
  if (!left && !right) TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
  // A sheet with one side only is that side: PutImageOnSide hands the other back alone.
  if (!left || !right) WriteTraceLog("SpreadSizeMerge: one side only");
  std::unique_ptr<CImageInfo> page;
  try {
    page = PutImageOnSide(std::move(left), std::move(right), kByteAligned, TagLong(*this, "BackgroundColor"));
    if (!page) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  } catch (int32_t) {
    // Half a sheet is not delivered as the sheet.
    DataErase(false, true, true);
    throw;
  }
  DataErase(false, false, true);
  front->AttachProcessedImage(std::move(page));
  s.m_SpreadMerged = true;
}

void OxaDriverC::SpreadSizeKeepPage(int32_t angle) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
  if (!front) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  std::unique_ptr<CImageInfo> page = front->TakeProcessedImage();
  if (!page) TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
  angle = ((angle % 360) + 360) % 360;
  if (angle != 0) {
    const bool across = angle == 90 || angle == 270;
    const int32_t height = across ? page->Width() : page->Height();
    // A 1-bit page gets whole bytes of lines, as the turn of eight columns at a time writes them.
    const int32_t lines = across && page->Bps() == 1 ? (height + 7) / 8 * 8 : height;
    auto turned = std::make_unique<CImageInfo>(across ? page->Height() : page->Width(), lines, page->Bps(),
                                               page->Spp(), page->Order());
    turned->SetHeight(height);
    turned->SetResolution(across ? page->YRes() : page->XRes(), across ? page->XRes() : page->YRes());
    if (page->IsWhiteIsZero()) turned->SetWhiteIsZero(true);
    const int32_t result = RotateImage(*turned, *page, angle);
    if (result != 0) TraceAndThrow(kUnit, __LINE__, result);
    page = std::move(turned);
  }
  ClearPageImageBuffers(true, false);
  const int32_t width = page->Width();
  const uint32_t lineBytes = WritePageLines(front->Buffer(), *page, kUnit);
  front->SetHoldsData(true);
  SideReplayC& replay = s.m_Replay[0];
  replay.Pending = true;
  replay.Ended = false;
  replay.BytesPerLine = lineBytes;
  PageImageStateC& state = m.m_PageImageState;
  state = PageImageStateC{};
  state.ImageFilterDone = true;
  state.Page.Present = true;
  state.Page.Width = width;
  state.Page.Length = page->Height();
  state.Page.BitsPerSample = page->Bps();
  state.Page.SamplesPerPixel = page->Spp();
  state.Page.WhiteIsZero = page->IsWhiteIsZero();
  WriteTraceLogF("SpreadSizeMerge %d x %d, turned %d", width, page->Height(), angle);
}
