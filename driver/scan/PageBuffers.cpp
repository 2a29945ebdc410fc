// A whole sheet read into the page image buffers before it goes on: the size notice needs the
// sheet scanned to its end before the device can say where the document lies. The buffers are
// then replayed by ScanReadData as if read from the device (see ReadData.cpp).
//
// Interleaved duplex data is split as it arrives: the front part into the front buffer, the back
// part into the back buffer. The read ends at the device's end of page; its normal end is a
// thrown ZIZ_ERR_ENDZONE, which the callers swallow.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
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

// A read message over the room a page buffer opened at its end (never queued nor cloned).
class StreamRoomC final : public SDKMsgDataBaseC {
 public:
  StreamRoomC(uint8_t* at, uint32_t capacity) noexcept : SDKMsgDataBaseC(at, capacity, 0) {}
  std::unique_ptr<SDKMsgC> Clone() const override { return nullptr; }
};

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
    const bool kept = ReadSheetSidesToBuffers(true, true);
    if (!kept) {
      ClearPageImageBuffers(true, true);
      TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
    }
    s.m_BlankJudged[0] = s.m_BlankJudged[1] = false;
    s.m_MeasurementsCrossed = false;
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

bool OxaDriverC::ReadSheetSidesToBuffers(bool front, bool back) {
  DriverMembersC& m = *pM;
  bool kept = false;
  for (const int32_t k : {0, 1}) {
    PageImageBufferC* const buffer = k == 0 ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
    if (!(k == 0 ? front : back)) continue;
    if (!buffer) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
    const ReadingSideC reading(m, k);
    // Each side of the new sheet is measured anew, whatever a dropped side left behind.
    m.m_DeskewInfo[k] = DESKEW_INFO{};
    m.m_PageState[k].ClearInfo();
    SetPageOffsets(k == 1, k == 0);
    FillPageParams(buffer->PageParameters(), false, 0, true, 0, 0);
    ReadSideToBuffer(k, *buffer);
    kept = KeepSideRead(k, *buffer) || kept;
    ImageRotDeskewProccess(false);
  }
  return kept;
}

void OxaDriverC::ReadSideToBuffer(int32_t side, PageImageBufferC& target, bool split) {
  ScanSpineC& s = pM->m_Spine;
  SideReadRecordC& record = s.m_SideRead[side];
  CLargeBuffer& stream = target.Buffer();
  for (;;) {
    bool ended = false;
    int32_t error = 0;
    // A side kept whole is read straight into its buffer's memory where it has room for the
    // portion: the bytes are not copied there from a message.
    std::unique_ptr<SDKMsgDataBaseC> message;
    std::optional<StreamRoomC> room;
    if (split) {
      message = ReadSidePortion(record, ended, error);
    } else {
      StartSidePortion(record);
      const uint32_t capacity = ReadMessageCapacity();
      if (uint8_t* const at = stream.Room(capacity)) {
        room.emplace(at, capacity);
      } else {
        message = AllocReadMessage(nullptr);
      }
      ended = ReadSidePortionInto(record, room ? *room : *message, error);
    }
    SDKMsgDataBaseC* const read = room ? &*room : message.get();
    if (ended) {
      record.Started = false;
      if (error != kErrEndOfPage) IsisThrow(error);
      record.Reset();
      SetScanState(0, kScanStateJpegSizePatched);
      if (s.m_lCompression == kCompressionNone && s.m_LineInfo.PANLineByte > 0) {
        read->SetSize(read->GetSize() / s.m_LineInfo.PANLineByte * s.m_LineInfo.PANLineByte);
      }
    }
    if (split) {
      // Both parts go to their buffers; what stays in the message is the front part, kept already.
      SplitDuplex(message, ended, true, true, 0);
    } else {
      if (room) {
        stream.Keep(room->GetSize());
      } else {
        Append(target, *message, __LINE__);
      }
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

// ---- A page through the page filter ----

void OxaDriverC::FreePageParams(TIP& record) {
  record.GammaDataPointer = nullptr;
  record.FrontBackShadingPointer = nullptr;
  record.lpDeskewInfo = nullptr;
  // Never filled by the scan thread; let go of all the same, so that no copy of the record frees
  // what is not its own.
  record.OcrStrPointer = nullptr;
  record.LayoutRecord = nullptr;
}

namespace {

// The filter's own record over the buffer's: the blocks stay the member block's.
class LentTipC {
 public:
  explicit LentTipC(const TIP& record) { static_cast<TIP&>(m_Tip) = record; }
  ~LentTipC() { OxaDriverC::FreePageParams(m_Tip); }
  LentTipC(const LentTipC&) = delete;
  LentTipC& operator=(const LentTipC&) = delete;
  CTIP& Tip() { return m_Tip; }

 private:
  CTIP m_Tip;
};

}  // namespace

uint32_t WritePageLines(CLargeBuffer& stream, const CImageInfo& image, const char* unit) {
  const int32_t width = image.Width();
  const int32_t bps = image.Bps();
  const int32_t spp = image.Spp();
  const auto lineBytes = static_cast<uint32_t>((int64_t{width} * bps * spp + 7) / 8);
  const bool planes = spp == 3 && image.Order() == 1;
  // Only a page of colour planes is rearranged, through one line.
  std::vector<uint8_t> line(planes ? lineBytes : 0);
  const int64_t sampleBytes = std::max(bps / 8, 1);
  for (int32_t y = 0; y < image.Height(); ++y) {
    const uint8_t* source = image.GetPtr() + int64_t{image.LinePitch()} * y;
    if (planes) {
      for (int32_t p = 0; p < 3; ++p) {
        const uint8_t* plane = source + int64_t{p} * image.Sync();
        for (int32_t x = 0; x < width; ++x) {
          std::memcpy(line.data() + (int64_t{x} * 3 + p) * sampleBytes, plane + x * sampleBytes, sampleBytes);
        }
      }
      source = line.data();
    }
    if (!stream.Write(source, lineBytes)) {
      WriteTraceLogF("%s(%d) : lpScanDataPointer->Write throw %d (LastError = %d)", unit, __LINE__, ZIZ_ERR_NOMEM,
                     errno);
      TraceAndThrow(unit, __LINE__, ZIZ_ERR_NOMEM);
    }
  }
  stream.SetPointer(0, nullptr, 0);
  return lineBytes;
}

PixelRect OxaDriverC::ProcessPageBuffer(PageImageBufferC& buffer, TIP& record) {
  if (buffer.IsProcessed()) {
    return {.left = record.XPosition, .top = record.YPosition, .right = record.XPosition + record.ImageWidth,
            .bottom = record.YPosition + record.ImageLength};
  }
  constexpr const char kProcessUnit[] = "ProcessPageBuffer";
  // Hole removal runs here only on the page alone: with the other side it is the pair's.
  if ((record.ScannerState2 & SS2_DELETE_HOLE_ALONE) == 0) record.ScannerState2 &= ~SS2_DELETE_HOLE;
  LentTipC lent(record);
  CTIP& tip = lent.Tip();
  std::unique_ptr<CImageInfo> image = CreateImageInfoFromBuffer(buffer.Buffer(), &tip);
  if (!image) TraceAndThrow(kProcessUnit, __LINE__, ZIZ_ERR_NOMEM);
  if (tip.ImageLength <= 0 || tip.ImageLength > image->Height()) tip.ImageLength = image->Height();
  BeginFilterProcess(&tip);
  try {
    image = PreFilterProcess(std::move(image), &tip, nullptr);
    image = PageFilterProcess(std::move(image), &tip, nullptr, nullptr);
  } catch (...) {
    EndFilterProcess();
    throw;
  }
  EndFilterProcess();
  if (!image) TraceAndThrow(kProcessUnit, __LINE__, ZIZ_ERR_NOMEM);
  CLargeBuffer& stream = buffer.Buffer();
  stream.Clear();
  uint32_t lineBytes = 0;
  try {
    lineBytes = WritePageLines(stream, *image, kProcessUnit);
  } catch (...) {
    WriteTraceLogF("pPage->GetPtr()=0x%08x, pPage->GetSize()=%d", static_cast<unsigned>(reinterpret_cast<uintptr_t>(image->GetPtr())),
                   static_cast<int>(image->GetSize()));
    throw;
  }
  // The record tells the lines the buffer holds now.
  record.ImageWidth = image->Width();
  record.ImageLength = image->Height();
  record.BitsPerSample = image->Bps();
  record.SamplesPerPixel = image->Spp();
  record.TransferWidthSync = static_cast<int32_t>(lineBytes);
  record.PlanarConfiguration = 1;
  record.Compression = 0;
  record.PhotometricInterpretation = image->Spp() == 3 ? 2 : (image->IsWhiteIsZero() ? 0 : 1);
  FreePageParams(record);
  // A cut of the page filter moves the filter's record, never the buffer's: the page is still
  // delivered at the window's place.
  const PixelRect place{.left = tip.XPosition, .top = tip.YPosition, .right = tip.XPosition + image->Width(),
                        .bottom = tip.YPosition + image->Height()};
  buffer.AttachProcessedImage(std::move(image));
  return place;
}
