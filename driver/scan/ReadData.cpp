// Reading page data: each call of the engine reads one portion of the current side with READs no
// larger than the maximum transfer and puts it into the scan queue; the short READ at the end of
// the page (-4700 with its residue) ends the side with ZIZ_ERR_ENDZONE. A side kept in a page
// image buffer is replayed instead of read.
#include <algorithm>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/pipeline/JpegStream.h"
#include "driver/scan/SpineTags.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowMargin.h"
#include "framework/SDKErrors.h"
#include "framework/device/SDKDevC.h"

namespace {

constexpr const char kUnit[] = "ScanReadData";
constexpr uint32_t kReadMessageBytes = 0x100000;
constexpr int32_t kCompressionNone = 0;
constexpr int32_t kCompressionJpeg = 6;
constexpr int32_t kInterleaveOneSide = 4;
constexpr int32_t kReadPageFrontOnly = 1;
// The re-sampling stage of a blank sheet dropped (the blank-skip notice's code).
constexpr int32_t kStageBlankSheetDropped = 600;

}  // namespace

uint32_t OxaDriverC::BytesPerLine(bool front) {
  const bool back = pM->m_ReadingBackSide;
  pM->m_ReadingBackSide = !front;
  int32_t bytes = 0;
  try {
    bytes = GetLineBytes(0, false, false, 0, 0);
  } catch (...) {
    pM->m_ReadingBackSide = back;
    throw;
  }
  pM->m_ReadingBackSide = back;
  return bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
}

void OxaDriverC::SetupSideRead(SideReadRecordC& record) {
  const uint32_t maximum = pM->m_MaxTransferBytes;
  const uint32_t granularity = std::max<uint32_t>(record.Granularity, 1);
  const bool jpeg = pM->m_Spine.m_lCompression == kCompressionJpeg;
  const int32_t side = pM->m_Spine.m_bFrontSide ? 0 : 1;
  const bool sizeKnown = !TagOn(*this, "TagAutoSize") || pM->m_PageState[side].Size.IsValid();
  if (!jpeg && !StiDevice().IsSimulated() && sizeKnown && record.TotalBytes > 0) {
    const uint32_t total = record.TotalBytes;
    if (maximum < total) {
      record.PieceSize = std::max(maximum / granularity * granularity, granularity);
      record.LastPieceSize = total % record.PieceSize ? total % record.PieceSize : record.PieceSize;
    } else {
      record.PieceSize = record.LastPieceSize = total;
    }
    record.PieceCount = (total + record.PieceSize - 1) / record.PieceSize;
  } else {
    record.LargeTransfer = true;
    const uint32_t limit = std::min(maximum, pM->m_DefaultTransferBytes ? pM->m_DefaultTransferBytes : maximum);
    record.PieceSize = record.LastPieceSize = limit & ~1u;
  }
  record.BytesRead = 0;
}

uint32_t OxaDriverC::AdjustTransferCount(uint32_t count) {
  ScanSpineC& s = pM->m_Spine;
  const int32_t side = s.m_bFrontSide ? 0 : 1;
  if (s.m_EjectFlag || s.m_lCompression == kCompressionJpeg || !TagOn(*this, "TagAutoSize") ||
      pM->m_PageState[side].Size.IsValid()) {
    return count;
  }
  // The width the read-time detection measured, at the resolution it was made for (the margins
  // record beside it holds the sheet's margins, not its width).
  auto lineBytes = [&]() -> uint64_t {
    const DetectedSizeC& detected = pM->m_LastDetectedSize;
    if (!detected.Valid) return 0;
    const SDKRatC f = detected.Width * pM->m_DetectedXResolution;
    const long whole = static_cast<long>(f);
    return whole > 0 ? static_cast<uint64_t>(whole) : 0;
  };
  // Whole lines of the detected width, rounded to whole words.
  auto round = [](uint64_t f, uint32_t n) { return static_cast<uint32_t>((f * (n / f) + 3) / 4 * 4); };
  const SideReadRecordC& record = s.m_SideRead[side];
  if (record.LargeTransfer || record.PieceCount != 0) {
    const uint64_t f = lineBytes();
    return f ? round(f, count) : count;
  }
  DetectSizeForRead();
  const uint64_t f = lineBytes();
  // No detected width: nothing to round to, the count stands.
  if (f == 0) return count;
  const uint32_t r = round(f, count);
  if (count < static_cast<uint64_t>(r) + 4) return r >= 4 ? r - 4 : 0;
  return r + 4;
}

uint32_t OxaDriverC::ReadMessageCapacity() {
  const SideReadRecordC& record = pM->m_Spine.m_SideRead[pM->m_Spine.m_bFrontSide ? 0 : 1];
  return UseLargeTransfer() && record.LargeTransfer && record.LastPieceSize > 0 ? record.LastPieceSize
                                                                                 : kReadMessageBytes;
}

std::unique_ptr<SDKMsgDataBaseC> OxaDriverC::AllocReadMessage(int32_t* error) {
  std::unique_ptr<SDKMsgDataBaseC> message;
  const uint32_t capacity = ReadMessageCapacity();
  if (capacity != kReadMessageBytes) {
    message = SDKMsgDataVarC::Create(capacity);
  } else {
    message.reset(new (std::nothrow) SDKMsgDataC<kReadMessageBytes>());
  }
  if (!message) {
    if (!error) IsisThrow(ZIZ_ERR_NOMEM);
    *error = ZIZ_ERR_NOMEM;
    return nullptr;
  }
  message->SetSize(0);
  return message;
}

bool OxaDriverC::ReadRound(SDKMsgDataBaseC& message, uint32_t byteCount, int32_t& error, uint32_t lineBytes) {
  if (IsTraceLogOn()) {
    WriteTraceLogF("ReadRound  pTemp=0x%08x  trnByteCount=%d  lTransferByteCount=%d",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(&message)), static_cast<int32_t>(byteCount),
                   static_cast<int32_t>(lineBytes));
  }
  error = 0;
  message.SetSize(0);
  // A portion never outgrows its message.
  uint32_t remaining = std::min(byteCount, message.GetCapacity());
  const uint32_t granularity = std::max<uint32_t>(pM->m_TransferGranularity, 1);
  const uint32_t maximum = std::max(pM->m_MaxTransferBytes / granularity * granularity, granularity);
  bool ended = false;
  while (remaining != 0) {
    CheckStopRequest(5);
    const uint32_t piece = remaining < maximum ? remaining : maximum;
    uint8_t* at = message.GetData() + message.GetSize();
    int32_t code = 0;
    if (!ReadImageData(at, piece, &code)) {
      message.SetSize(message.GetSize() + piece);
      remaining -= piece;
      continue;
    }
    error = code;
    if (code == kErrEndOfPage) {
      const uint32_t residue = std::min(pM->m_ShortReadResidue, piece);
      message.SetSize(message.GetSize() + piece - residue);
    }
    ended = true;
    break;
  }
  if (pM->m_Spine.m_lCompression == kCompressionJpeg && (!ended || error == kErrEndOfPage) && !IsScanStateSet(kScanStateJpegSizePatched)) {
    PatchJpegPageSize(message);
  }
  if (ended && error == kErrEndOfPage) {
    if (IsScanStateSet(kScanStateRescanSent) || IsScanStateSet(kScanStateRescanConditions)) {
      SetScanState(0, kScanStateRescanSent | kScanStateRescanConditions);
    }
    CountSideRead();
  }
  return ended;
}

void OxaDriverC::CountSideRead() {
  const int32_t before = TagLong(*this, "TagFeedCount");
  CountPageAfterRead(true, true);
  const int32_t after = TagLong(*this, "TagFeedCount");
  // A side whose sheet is not counted yet (a front whose back follows, a sheet the device keeps
  // until it drops it) belongs to the sheet the count reaches next.
  pM->m_SideSheet[pM->m_Spine.m_bFrontSide ? 0 : 1] = after > before ? after : before + 1;
  if (after > before) ++pM->m_ScanSetup.m_SheetsReadInBatch;
}

void OxaDriverC::PatchJpegPageSize(SDKMsgDataBaseC& message) {
  const bool front = pM->m_Spine.m_bFrontSide;
  PageScanRect rect;
  GetScanRect(&rect, 0, false);
  PlusArea area{};
  ImageTerritoryPLUS_Margin(area, rect, WindowMarginMm(*this), front ? 0 : 1, 0, 0);
  if (!SetJpegImageSize(message.GetData(), message.GetSize(), area[kImageWidthPLUS], area[kImageLengthPLUS])) {
    WriteTraceLog("SetJpegImageSize: no frame header in the first portion");
  }
  // Once a page, found or not: a later portion holds no header.
  SetScanState(kScanStateJpegSizePatched, 0);
}

std::unique_ptr<SDKMsgDataBaseC> OxaDriverC::ReadSidePortion(SideReadRecordC& record, bool& ended, int32_t& error) {
  StartSidePortion(record);
  std::unique_ptr<SDKMsgDataBaseC> message = AllocReadMessage(nullptr);
  if (!message) TraceAndThrow(kUnit, 286, ZIZ_ERR_NOMEM);
  ended = ReadSidePortionInto(record, *message, error);
  return message;
}

void OxaDriverC::StartSidePortion(SideReadRecordC& record) {
  ScanSpineC& s = pM->m_Spine;
  record.Granularity = std::max<uint32_t>(pM->m_TransferGranularity, 1);
  if (!s.m_LineInfoValid && !record.Started) {
    SetupSideRead(record);
    record.Started = true;
  }
}

bool OxaDriverC::ReadSidePortionInto(SideReadRecordC& record, SDKMsgDataBaseC& message, int32_t& error) {
  ScanSpineC& s = pM->m_Spine;
  if (!s.m_LineInfoValid) {
    s.m_LineInfo = ReadTransferByteCalc(message.GetCapacity(), 0, false, false, 0, 0);
    s.m_LineInfoValid = true;
  }
  uint32_t byteCount = s.m_LineInfo.Bytes;
  if (record.LargeTransfer && UseLargeTransfer()) byteCount = record.LastPieceSize;
  byteCount = AdjustTransferCount(byteCount);
  error = 0;
  const bool ended = ReadRound(message, byteCount, error, s.m_LineInfo.PANLineByte);
  record.BytesRead += message.GetSize();
  return ended;
}

void OxaDriverC::ScanReadDataBody(int32_t argument) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("ScanReadData START");
  MeasureAheadonpagescanByScanReadData();
  s.m_EngineArgument = argument;

  // Page-type detection: a window that does not suit the page ends at once, unread, and the data
  // path drops what was queued of it.
  if (AutoColorC* const autoColor = s.m_pAutoColor.get(); autoColor && TagOn(*this, "DetectPageType")) {
    if (!autoColor->PutImageTags(*this)) {
      PageProcessingDone(0);
      WriteTraceLog("ScanReadData ImageSkip Proc END");
      IsisThrow(ZIZ_ERR_ENDZONE);
    }
  }

  // A kept side is replayed from its buffer.
  const int32_t kept = s.m_Replay[0].Pending ? 0 : (s.m_Replay[1].Pending ? 1 : -1);
  if (kept >= 0) {
    std::unique_ptr<SDKMsgDataBaseC> message;
    if (MessageFromPageBuffer(kept, message) > 0) {
      std::unique_ptr<SDKMsgC> item = std::move(message);
      PutBuffer(&ScanQueue(), item);
    }
    if (s.m_Replay[kept].Ended) {
      // The page delivers the kept side, whichever side its window is.
      pM->m_DeliveredSide = kept;
      EndSideFromBuffer(kept == 0, kept == 1);
    }
    WriteTraceLog("ScanReadData END");
    return;
  }

  const int32_t side = s.m_bFrontSide ? 0 : 1;
  SideReadRecordC& record = s.m_SideRead[side];
  bool ended = false;
  int32_t error = 0;
  std::unique_ptr<SDKMsgDataBaseC> message = ReadSidePortion(record, ended, error);
  if (!ended) {
    if (s.m_bDuplex && s.m_bFrontSide) SplitDuplex(message, false, false, true, 0);
    std::unique_ptr<SDKMsgC> item = std::move(message);
    PutBuffer(&ScanQueue(), item);
    WriteTraceLog("ScanReadData END");
    return;
  }
  record.Started = false;
  if (error != kErrEndOfPage) IsisThrow(error);
  record.Reset();
  // The next page's first portion gets its own header patched.
  SetScanState(0, kScanStateJpegSizePatched);
  if (s.m_lCompression == kCompressionNone && s.m_LineInfo.PANLineByte > 0) {
    message->SetSize(message->GetSize() / s.m_LineInfo.PANLineByte * s.m_LineInfo.PANLineByte);
  }
  if (s.m_bDuplex && s.m_bFrontSide) SplitDuplex(message, true, false, true, 0);
  if (message->GetSize() > 0) {
    std::unique_ptr<SDKMsgC> item = std::move(message);
    PutBuffer(&ScanQueue(), item);
  }
  if (s.m_bDuplex && s.m_bFrontSide) {
    if (pM->m_pPageFrontImageBuffer) pM->m_pPageFrontImageBuffer->Buffer().Truncate();
    for (auto* buffer : {pM->m_pPageFrontImageBuffer.get(), pM->m_pPageBackImageBuffer.get()}) {
      if (buffer) buffer->Buffer().SetPointer(0, nullptr, 0);
    }
    if (TagLong(*this, "TagReadPage") == kReadPageFrontOnly) {
      ClearPageImageBuffers(false, true);
    } else if (GetInterleaveKind() != kInterleaveOneSide) {
      s.m_Replay[1].Pending = true;
      s.m_Replay[1].Ended = false;
      s.m_Replay[1].BytesPerLine = BytesPerLine(false);
    }
    ClearPageImageBuffers(true, false);
  }
  pM->m_DeliveredSide = side;
  ++s.m_PagesRead;
  PageProcessingDone(0);
  WriteTraceLog("ScanReadData ZIZ_ERR_ENDZONE");
  IsisThrow(ZIZ_ERR_ENDZONE);
}

void OxaDriverC::PageProcessingDone(int32_t code) {
  ScanSpineC& s = pM->m_Spine;
  SideFlagsC& sides = pM->m_PageProcessingSides;
  if (code == kStageBlankSheetDropped) {
    // The next sheet takes the dropped one's place: it is measured anew, its corners, size and
    // direction its own.
    if (s.m_bFrontSide) {
      sides.ClearFront();
    } else {
      sides.ClearBack();
    }
    for (const int32_t k : {0, 1}) {
      pM->m_DeskewInfo[k] = DESKEW_INFO{};
      pM->m_PageState[k].ClearInfo();
    }
    pM->m_Direction.Clear();
    return;
  }
  if (code != 0) return;
  const int32_t window = TagLong(*this, "Window");
  const bool front = s.m_bFrontSide;
  const int32_t sideWindows = front ? FrontWindows(*this) : BackWindows(*this);
  if (window == 0 || std::abs(window) >= sideWindows) {
    if (front) {
      WriteTraceLog("Front Page Processing Done");
      sides.ClearFront();
    } else {
      WriteTraceLog("Back Page Processing Done");
      sides.ClearBack();
    }
  }
}
