// A whole sheet read into the page image buffers before it goes on: the size notice needs the
// sheet scanned to its end before the device can say where the document lies. The buffers are
// then replayed by ScanReadData as if read from the device (see ReadData.cpp).
//
// Interleaved duplex data is split as it arrives: the front part into the front buffer, the back
// part into the back buffer. The read ends at the device's end of page; its normal end is a
// thrown ZIZ_ERR_ENDZONE, which the callers swallow.
#include <algorithm>
#include <cerrno>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/scan/ScanSpineState.h"
#include "framework/SDKErrors.h"

namespace {

constexpr const char kUnit[] = "ReadPageToBuffers";
constexpr int32_t kWholePageMode = 5;
constexpr int32_t kCompressionNone = 0;
constexpr int32_t kInterleaveOneSide = 4;
constexpr int32_t kReadPageFrontOnly = 1;

void Append(PageImageBufferC& buffer, const SDKMsgDataBaseC& message, int line) {
  if (message.GetSize() == 0) return;
  try {
    buffer.Buffer().Write(message.GetData(), message.GetSize());
  } catch (int32_t code) {
    WriteTraceLogF("%s(%d) : lpScanDataPointer->Write throw %d (LastError = %d)", kUnit, line, code, errno);
    throw;
  }
}

// Reads of the other side of the sheet than the page's: the side's flags point at it while they run.
class ReadingSideC {
 public:
  ReadingSideC(DriverMembersC& m, int32_t side)
      : m_M(m), m_Front(m.m_Spine.m_bFrontSide), m_Back(m.m_ReadingBackSide) {
    m.m_Spine.m_bFrontSide = side == 0;
    m.m_ReadingBackSide = side == 1;
    m.m_Spine.m_LineInfoValid = false;
  }
  ~ReadingSideC() {
    m_M.m_Spine.m_bFrontSide = m_Front;
    m_M.m_ReadingBackSide = m_Back;
    m_M.m_Spine.m_LineInfoValid = false;
  }
  ReadingSideC(const ReadingSideC&) = delete;
  ReadingSideC& operator=(const ReadingSideC&) = delete;

 private:
  DriverMembersC& m_M;
  bool m_Front;
  bool m_Back;
};

}  // namespace

bool OxaDriverC::ReadsSheetSidesWhole() {
  // The M-470 ends each side of a two-sided sheet on its own: the back's READs follow the front's end.
  return pM->m_Spine.m_bDuplex && IsDuplexScan(*this) && GetInterleaveKind() == kInterleaveOneSide &&
         (TagLong(*this, "TagReadPage") & kReadPageBlankSkip) != 0;
}

void OxaDriverC::ReadPageToBuffers(int32_t mode) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
  PageImageBufferC* const back = m.m_pPageBackImageBuffer.get();
  if (mode == kWholePageMode && ((front && front->HoldsData()) || (back && back->HoldsData()))) return;
  WriteTraceLog("ReadPageToBuffers START");
  if (mode == kWholePageMode && ReadsSheetSidesWhole()) {
    // Both sides of the two-sided sheet, the front first, whatever side the page is: the blank
    // test judges each before either goes on.
    if (!front || !back) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
    bool kept = false;
    for (const int32_t k : {0, 1}) {
      const ReadingSideC reading(m, k);
      PageImageBufferC& buffer = k == 0 ? *front : *back;
      // Each side of the new sheet is measured anew, whatever a dropped side left behind.
      m.m_DeskewInfo[k] = DESKEW_INFO{};
      m.m_PageState[k].ClearInfo();
      SetPageOffsets(k == 1, k == 0);
      FillPageParams(buffer.PageParameters(), false, 0, true, 0, 0);
      ReadSideToBuffer(k, buffer);
      kept = KeepSideRead(k, buffer) || kept;
      ImageRotDeskewProccess(false);
    }
    if (!kept) {
      ClearPageImageBuffers(true, true);
      TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
    }
    s.m_BlankJudged[0] = s.m_BlankJudged[1] = false;
    WriteTraceLog("ReadPageToBuffers END");
    IsisThrow(ZIZ_ERR_ENDZONE);
  }

  const int32_t side = s.m_bFrontSide ? 0 : 1;
  PageImageBufferC* const target = side == 0 ? front : back;
  if (!target) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  const bool split = s.m_bDuplex && s.m_bFrontSide && GetInterleaveKind() != kInterleaveOneSide;
  if (split && !back) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  if (split) {
    ReadSideToBuffer(side, *target, true);
  } else {
    ReadSideToBuffer(side, *target);
  }

  // The sides kept are delivered from their buffers from the start.
  const bool keepBack = split && TagLong(*this, "TagReadPage") != kReadPageFrontOnly;
  if (split && !keepBack) ClearPageImageBuffers(false, true);
  bool kept = false;
  for (const int32_t k : {0, 1}) {
    PageImageBufferC* const buffer = k == 0 ? front : back;
    if (!buffer || (k != side && !(k == 1 && keepBack))) continue;
    buffer->Buffer().SetPointer(0, nullptr, 0);
    buffer->SetHoldsData(true);
    SideReplayC& replay = s.m_Replay[k];
    replay.Pending = true;
    replay.Ended = false;
    if (replay.BytesPerLine == 0) replay.BytesPerLine = BytesPerLine(k == 0);
    kept = kept || buffer->Buffer().GetSize() > 0;
  }
  // A sheet that gave no byte on any side is no page.
  if (!kept) {
    ClearPageImageBuffers(true, true);
    TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
  }
  ImageRotDeskewProccess(false);
  WriteTraceLog("ReadPageToBuffers END");
  IsisThrow(ZIZ_ERR_ENDZONE);
}

void OxaDriverC::ReadSideToBuffer(int32_t side, PageImageBufferC& target, bool split) {
  ScanSpineC& s = pM->m_Spine;
  SideReadRecordC& record = s.m_SideRead[side];
  for (;;) {
    bool ended = false;
    int32_t error = 0;
    std::unique_ptr<SDKMsgDataBaseC> message = ReadSidePortion(record, ended, error);
    if (ended) {
      record.Started = false;
      if (error != kErrEndOfPage) IsisThrow(error);
      record.Reset();
      SetScanState(0, kScanStateJpegSizePatched);
      if (s.m_lCompression == kCompressionNone && s.m_LineInfo.PANLineByte > 0) {
        message->SetSize(message->GetSize() / s.m_LineInfo.PANLineByte * s.m_LineInfo.PANLineByte);
      }
    }
    if (split) {
      // Both parts go to their buffers; what stays in the message is the front part, kept already.
      SplitDuplex(message, ended, true, true, 0);
    } else if (message) {
      Append(target, *message, __LINE__);
      s.m_Replay[side].BytesPerLine = BytesPerLine(side == 0);
    }
    if (ended) break;
  }
}

bool OxaDriverC::KeepSideRead(int32_t side, PageImageBufferC& buffer) {
  SideReplayC& replay = pM->m_Spine.m_Replay[side];
  if (buffer.Buffer().GetSize() == 0) {
    ClearPageImageBuffers(side == 0, side == 1);
    return false;
  }
  buffer.Buffer().SetPointer(0, nullptr, 0);
  buffer.SetHoldsData(true);
  replay.Pending = true;
  replay.Ended = false;
  if (replay.BytesPerLine == 0) replay.BytesPerLine = BytesPerLine(side == 0);
  return true;
}

DetectedSizeRecord& OxaDriverC::ReadSizeNotice(const TIP* /*pageRecord*/, int32_t xResolution, int32_t yResolution) {
  DriverMembersC& m = *pM;
  SizeDetectToRect(xResolution, yResolution);
  // The size notice works on the detected area in inches; its vertical shift is the page flow's.
  const DetectedSizeC& detected = m.m_LastDetectedSize;
  const int side = m.m_ReadingBackSide ? 1 : 0;
  DetectedArea& area = m.m_DetectedArea[side];
  area.Left = detected.UpperLeftX;
  area.Top = detected.UpperLeftY;
  area.Width = detected.Width;
  area.Length = detected.Length;
  return m.m_PageState[side].Size;
}
