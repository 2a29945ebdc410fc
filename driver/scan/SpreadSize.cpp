// Folded large sheets: a sheet too large for the feeder is folded in half and fed folded, one half
// on each side. With TagSpreadSize on, both sides are read whole into the page buffers, each goes
// through the page filter as a page of its own (cut to its size when automatic size is on, not
// turned), the front is put on the left and the back on the right with the background colour where
// one side is shorter, the whole is turned by the page's orientation, and the result is delivered
// as the sheet's one page from the front buffer. The back buffer is emptied.
//
// The page leaves the scan thread finished: its image tags are its own (PageImageStateC) and the
// filter thread passes it on untouched. The application is told the photometric value of the tag
// PhotoMetric; the bytes are kept in it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/commands/SenseTable.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/PageParams.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/pipeline/RotateImage.h"
#include "driver/scan/ScanSpineState.h"
#include "driver/scan/SpineTags.h"
#include "framework/SDKErrors.h"

namespace {

constexpr const char kUnit[] = "SpreadSizeProc";
constexpr int32_t kWholePageMode = 5;
constexpr int32_t kSecondSideMode = 0;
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

bool OxaDriverC::SpreadSizeMain(int32_t type, CMultiScanList*, bool) {
  if (!TagOn(*this, "TagSpreadSize")) return false;
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  WriteTraceLog("SpreadSizeMain Start");
  const SideKeeperC keep(s.m_bFrontSide, m.m_ReadingBackSide);
  try {
    if (!SpreadSizeReadPage(type)) {
      WriteTraceLog("SpreadSizeMain End(nothing read)");
      return false;
    }
    std::unique_ptr<CImageInfo> front = SpreadSizeProcessSide(0);
    std::unique_ptr<CImageInfo> back = SpreadSizeProcessSide(1);
    std::unique_ptr<CImageInfo> page = SpreadSizeMerge(std::move(front), std::move(back));
    int32_t angle = 0;
    GetRotationAngle(&angle, true);
    SpreadSizeDeliver(std::move(page), angle);
  } catch (int32_t code) {
    // The buffers keep what was read (a failed join has emptied them); no page is finished.
    m.m_PageImageState = PageImageStateC{};
    TraceThrow(kUnit, __LINE__, code);
    throw;
  }
  WriteTraceLog("SpreadSizeMain End");
  return false;
}

bool OxaDriverC::SpreadSizeReadPage(int32_t) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
  PageImageBufferC* const back = m.m_pPageBackImageBuffer.get();
  if (!front || !back) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  if (Holds(front) && Holds(back)) return true;
  front->SetMaximumSize(static_cast<uint32_t>(std::min<int64_t>(ReScanBufferSize(), UINT32_MAX)));
  // The sheet is read from its front: the device sends both halves in one pass.
  s.m_bFrontSide = true;
  m.m_ReadingBackSide = false;
  if (!IsScanStateSet(kScanStatePageProcessing)) ScanAheadControl();
  const auto read = [&](int32_t mode) {
    try {
      ReadPageToBuffers(mode);
    } catch (int32_t code) {
      if (code != ZIZ_ERR_ENDZONE) throw;
    }
  };
  read(kWholePageMode);
  // A device that sends the sides one after the other sends the back now.
  if (s.m_bDuplex && !Holds(back)) {
    s.m_bFrontSide = false;
    m.m_ReadingBackSide = true;
    const WindowGuardC window(*this, -std::max(std::abs(TagLong(*this, "Window", 1)), 1));
    read(kSecondSideMode);
  }
  return Holds(front) || Holds(back);
}

std::unique_ptr<CImageInfo> OxaDriverC::SpreadSizeProcessSide(int32_t side) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  PageImageBufferC* const buffer = side == 0 ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!Holds(buffer)) return nullptr;
  s.m_bFrontSide = side == 0;
  m.m_ReadingBackSide = side != 0;
  TIP& record = buffer->PageParameters();
  FillPageParams(record, false, 0, false, 0, 0);
  // The halves are turned together once they are one page.
  record.RotationAngle = 0;
  const uint32_t lineBytes = s.m_Replay[side].BytesPerLine;
  if (lineBytes > 0 && record.Compression != kCompressionJpegPage) record.TransferWidthSync = static_cast<int32_t>(lineBytes);
  ProcessPageBuffer(*buffer, record);
  std::unique_ptr<CImageInfo> image = buffer->TakeProcessedImage();
  if (!image) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  // What the application is told of a one-sample page: black-is-zero unless PhotoMetric says
  // otherwise; both halves carry it, so that they join.
  if (image->Spp() == 1) image->SetWhiteIsZero(GetPagePhotometric() == 0);
  return image;
}

std::unique_ptr<CImageInfo> OxaDriverC::SpreadSizeMerge(std::unique_ptr<CImageInfo> front,
                                                        std::unique_ptr<CImageInfo> back) {
  if (!front && !back) TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
  // A sheet with one side only is that side: PutImageOnSide hands the other back alone.
  if (!front || !back) WriteTraceLog("SpreadSizeMerge: one side only");
  std::unique_ptr<CImageInfo> page;
  try {
    page = PutImageOnSide(std::move(front), std::move(back), kByteAligned, TagLong(*this, "BackgroundColor"));
  } catch (int32_t) {
    // Half a sheet is not delivered as the sheet.
    DataErase(false, true, true);
    throw;
  }
  DataErase(false, false, true);
  return page;
}

void OxaDriverC::SpreadSizeDeliver(std::unique_ptr<CImageInfo> page, int32_t angle) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  if (!page) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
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
  PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
  if (!front) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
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
