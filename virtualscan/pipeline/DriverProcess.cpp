/*
 * Answers the driver's page reads from the messages that the edit stage queues. The read methods
 * pump that queue themselves: dispatching a message runs its On... handler, which stores pixels,
 * flags or result pages in the members that the waiting method then tests again. A normal page
 * gathers in m_ImageRaster and is read from there. With re-sampling, a side's original gathers in
 * m_ResamplingImageRaster, and m_ImageRaster holds the re-sampled copy, so MakeResampledImage has
 * to succeed before ReadImage can answer. Failures are left as a sense page in the DRIVER slot and
 * reported by code. Abort drains a batch and resets the page state for the next one.
 */
#include "virtualscan/pipeline/DriverProcess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/pipeline/NumberedDump.h"

namespace {

using ReadPagePtr = COxaTagPtrMsg<COxaReadData>;

// Margins and positions lie in the pages as unsigned words but can be negative: 0xFFFFFFE2 is read
// as -30.
int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

const char* SideName(uint32_t side) { return side == BACK ? "BACK" : "FRONT"; }

}  // namespace

COxaDriverProcess::COxaDriverProcess(COxaSetting& setting, COxaVSBase& scanner, COxaQueue& editedImage,
                                     std::unique_ptr<COxaFilter> resamplingFilter)
    : COxaProcess(editedImage, m_NullQueue),
      m_ScanSetting(setting),
      m_Scanner(scanner),
      m_ResamplingFilter(std::move(resamplingFilter)) {
  m_FilterKey.Open(GetVScanKeyName() + "\\Filter");
  // Read once here, so that raw_ReadImage does not go to the registry on every read.
  m_DumpReads = m_FilterKey.GetDWord("DebugVSRawBinary", 0) != 0;
  m_ImageRaster.SetType(rst::LISTBUFFER);
  m_ImageRaster.SetTypeFixed(true);
  for (COxaImageRaster& buffer : m_ImageBuffer) buffer.SetType(rst::LISTBUFFER);
}

COxaDriverProcess::~COxaDriverProcess() = default;

// With re-sampling the side being asked about is the one in the settings, because messages for the
// other side may already have moved m_Side on. Without it, the side of the latest side message is
// the one being read.
uint32_t COxaDriverProcess::AnswerSide() const {
  return m_ScanSetting.IsReSampling() ? (m_ScanSetting.m_CurrentSide == BACK ? BACK : FRONT) : m_Side;
}

int32_t COxaDriverProcess::Report(int32_t code) { return m_Scanner.NotifyError(code); }

// Chooses between two kinds of failure by the sign of the first word of the sense page: 0xFFFFEC7C
// is -4996 and is reported as that code, while a word that is not negative means a real sense
// page, which the driver is told to fetch.
int32_t COxaDriverProcess::ReportError() {
  // A failure that came without the device's sense carries its own code beside the page.
  const int32_t failure = Signed(m_Scanner.GetSensePage(DRIVER).GetWord());
  return Report(failure < 0 ? failure : kVsSenseForDriver);
}

// The preset is a member function that fills a fresh sense page. The page is stored before the
// code is reported, so that it is already there when the driver reacts to the code and asks for
// it.
int32_t COxaDriverProcess::ReportSense(bool (COxaRequestSenseData::*preset)()) {
  COxaRequestSenseData sense;
  (sense.*preset)();
  m_Scanner.SetSensePage(DRIVER, sense);
  return Report(kVsSenseForDriver);
}

bool COxaDriverProcess::IsPageReady(uint32_t side) const {
  // The side test keeps the index inside the two-element array; any other side falls through to
  // the common raster.
  if (m_ScanSetting.IsReSampling() && side < 2 && m_ResamplingImageRaster[side].m_Completed) return true;
  return m_ImageRaster.m_Completed;
}

// ---- messages ----

void COxaDriverProcess::OnImageStart(OxaMsgPtr) {
  for (uint32_t side = FRONT; side <= BACK; ++side) {
    m_ResamplingImageRaster[side].SetType(rst::LISTBUFFER);
    m_ImageBuffer[side].SetType(rst::LISTBUFFER);
  }
  // A storing failure in an earlier page must not fail the reads of this one.
  m_Error = false;
}

// Takes the piece out of its message and appends it to the page. A normal piece goes straight to
// the raster the driver reads. A re-sampling piece goes to the buffer of the side it arrived for,
// from where ReceiveResamplingImage or OnImageDone passes it on. A message without a piece is
// ignored.
void COxaDriverProcess::OnImageData(OxaMsgPtr msg) {
  Log().WriteLine("COxaDriverProcess::OnImageData start");
  auto* image = static_cast<COxaImgMsg*>(msg.get());
  std::unique_ptr<COxaImageRaster> piece = image->Release();
  if (!piece) return;
  bool stored;
  if (!m_ScanSetting.IsReSampling()) {
    Log().WriteLine("Normal Scan");
    stored = m_ImageRaster.PutContent(piece);
  } else {
    Log().WriteLine("Resampling Scan");
    if (!m_ScanSetting.m_ComplexedDuplex) {
      Log().WriteLine("COxaDriverProcess::OnImageData m_ScanSetting.IsComplexedDuplexImageScanner() Failed");
      return;
    }
    const uint32_t side = m_Side == BACK ? BACK : FRONT;
    if (side == BACK) m_ImageBuffer[BACK].Seek(0, rst::OXA_SEEK_SET);
    Log().WriteLine(side == BACK ? "m_ImageBuffer[BACK].Put(image)" : "m_ImageBuffer[FRONT].Put(image)");
    stored = m_ImageBuffer[side].PutContent(piece);
    Log().Write("resampling trace : side = %s, length = %d", m_ScanSetting.m_CurrentSide == BACK ? "back" : "front",
                m_ImageBuffer[side].Info().Height);
  }
  // A handler has no result to return, so the failure is left as a sense page and a flag for the
  // read that is pumping to find and report.
  if (!stored) {
    Log().WriteLine("COxaDriverProcess::OnImageData memory error");
    COxaRequestSenseData sense;
    sense.SetSystemResourceFailure();
    m_Scanner.SetSensePage(DRIVER, sense);
    m_Error = true;
  }
  Log().WriteLine("COxaDriverProcess::OnImageData end");
}

void COxaDriverProcess::OnImageDone(OxaMsgPtr) {
  const uint32_t side = m_Side == BACK ? BACK : FRONT;
  if (m_ScanSetting.IsReSampling()) {
    // The buffer can be empty here because ReceiveResamplingImage has already passed the front's
    // pieces on one by one; then only the completed flag is needed.
    if (m_ImageBuffer[side].GetSize() != 0) m_ResamplingImageRaster[side].Attach(m_ImageBuffer[side]);
    m_ResamplingImageRaster[side].m_Completed = true;
  } else {
    m_ImageRaster.m_Completed = true;
  }
  // Drops what is left of the previous page, so a reader waits for the new results instead of
  // getting old ones. It also means that a page's auto-size and margin results have to be queued
  // after its done message. The colour results are not touched here; they last until the next
  // front begins.
  m_AutoSizeResult[side].reset();
  m_MarginResult.reset();
}

void COxaDriverProcess::OnBatchDone(OxaMsgPtr) {
  m_BatchDone = true;
  // Pixels still held are dropped, so this message should not be pumped while the driver has page
  // data left to read. raw_ReadImage stops pumping at a completed page and so does not run into it
  // early.
  if (!m_ImageRaster.SetSize(0) || !m_ResamplingImageRaster[FRONT].Discard() ||
      !m_ResamplingImageRaster[BACK].Discard()) {
    Log().WriteLine("error : COxaDriverProcess::OnBatchDone(COxaMsg *pMsg)");
  }
  m_ImageRaster.m_Completed = false;
}

void COxaDriverProcess::OnError(OxaMsgPtr msg) {
  auto* error = static_cast<COxaErrorMsg*>(msg.get());
  m_Scanner.SetSensePage(DRIVER, error->GetSense());
}

// Files a result page under the side that is current when it arrives, so the side message has to
// come before the results of that side. A newer page replaces the one held, and messages with
// another payload are ignored.
void COxaDriverProcess::OnPointer(OxaMsgPtr msg) {
  auto* tag = dynamic_cast<ReadPagePtr*>(msg.get());
  if (!tag) return;
  const uint32_t side = m_Side == BACK ? BACK : FRONT;
  switch (tag->GetTagID()) {
    case OXA_AUTO_SIZE_RESULT:
      m_AutoSizeResult[side] = tag->Release();
      // The new page still has the device's position; ReadAutoSize has to shift it once.
      m_AutoSizeMoved[side] = false;
      break;
    case OXA_MARGIN_RESULT: m_MarginResult = tag->Release(); break;
    case OXA_DETECT_COLOR_OR_GRAY_RESULT: m_ColorOrGrayResult[side] = tag->Release(); break;
    default: break;
  }
}

void COxaDriverProcess::OnTagLong(OxaMsgPtr msg) {
  auto* tag = static_cast<COxaTagLongMsg*>(msg.get());
  if (tag->GetTagID() != OXA_SCAN_SIDE) return;
  // A front begins a new sheet, so the colour results of both sides go. A back leaves them alone,
  // because ReadColorOrGray answers with front and back together.
  if (tag->GetLong() == FRONT) {
    m_Side = FRONT;
    m_ColorOrGrayResult[FRONT].reset();
    m_ColorOrGrayResult[BACK].reset();
  } else if (tag->GetLong() == BACK) {
    m_Side = BACK;
  }
}

// ---- answers ----

int32_t COxaDriverProcess::ReadImage(uint8_t* data, uint32_t len) {
  // Nothing is pumped for a re-sampled page. Both the original and the re-sampled raster must be
  // complete already, otherwise the driver has asked out of order.
  if (m_ScanSetting.IsReSampling()) {
    const uint32_t side = m_ScanSetting.m_CurrentSide == BACK ? BACK : FRONT;
    if (!m_ResamplingImageRaster[side].m_Completed || !m_ImageRaster.m_Completed) {
      return ReportSense(&COxaRequestSenseData::SetCommandSequenceError);
    }
  }
  return raw_ReadImage(data, len);
}

// Pumps until the request can be filled, the page is complete or the batch ends, then hands out
// what there is. A short read tells the driver the page is over, with the missing byte count in
// the sense. For a page of 100000 bytes read in blocks of 65536, the first read returns 0 and the
// second gets 34464 bytes with 31072 reported missing.
int32_t COxaDriverProcess::raw_ReadImage(uint8_t* data, uint32_t len) {
  while (m_ImageRaster.GetSize() < len && !IsEnd() && !m_ImageRaster.m_Completed) DispatchMessage();
  // Tested before any bytes are taken out, so pixels that arrived ahead of the error are not
  // passed off as a good read.
  if (IsError()) return ReportError();
  if (IsBatchDone()) {
    Log().WriteLine("COxaDriverProcess::raw_ReadImage ---> IsEnd() error");
    return ReportSense(&COxaRequestSenseData::SetCommandSequenceError);
  }
  const uint32_t read = m_ImageRaster.Extract(data, len);
  Log().Write("COxaDriverProcess::raw_ReadImage, ReadSize : %d, DataLen : %d", read, len);
  if (m_DumpReads) WriteNumberedDump("DebugVSRawBinary", ".rusk", data, read);
  // A read that takes exactly the last bytes still counts as full; the driver learns of the page
  // end from the next read, which gets 0 bytes and the whole length as missing.
  if (read == len) return 0;
  COxaRequestSenseData sense;
  if (!sense.SetInformationBytes(len - read)) {
    Log().WriteLine("COxaDriverProcess::raw_ReadImage !m_SenseData.SetInformationBytes(dwDataLen - dwReadSize)");
    return kVsInvalid;
  }
  m_Scanner.SetSensePage(DRIVER, sense);
  Log().Write("Information Bytes is %d", len - read);
  return Report(kVsSenseForDriver);
}

// Copies no more than the page holds, so the tail of a longer driver buffer stays as it was.
// ReadColorOrGray and ReadPaperSize therefore size their pages to at least the requested length.
int32_t COxaDriverProcess::CopyPage(const COxaReadData& page, uint8_t* data, uint32_t len) {
  std::memcpy(data, page.Data(), std::min(len, page.GetSize()));
  return 0;
}

int32_t COxaDriverProcess::ReadAutoSize(uint8_t* data, uint32_t len) {
  if (!m_ScanSetting.IsAutoSize(DRIVER)) {
    std::memset(data, 0, len);
    return 0;
  }
  const uint32_t side = AnswerSide();
  // The margin is needed as well, since the position is corrected by it. The wait can also end
  // through an error or the end of the batch, so both pages are tested again below.
  PumpUntil([&] { return m_AutoSizeResult[side] && m_MarginResult; });
  if (IsError()) return ReportError();
  if (IsBatchDone() || !m_AutoSizeResult[side] || !m_MarginResult) {
    return ReportSense(&COxaRequestSenseData::SetMediumNotPresent);
  }
  const int32_t top = Signed(m_MarginResult->GetDataContent(ReadDataField::TopMargin));
  // Widened to 64 bits because the smallest 32-bit value has no positive counterpart in 32 bits.
  m_ScanSetting.m_ScannerTopOffset = static_cast<uint32_t>(std::abs(int64_t{top}));
  COxaReadData& page = *m_AutoSizeResult[side];
  // Moves the upper edge from the device's origin to the driver's: uly 120 with a top margin of 30
  // becomes 90, with -30 it becomes 150. The page stays held and the driver may read it twice, so
  // the flag stops a second shift, which would turn 90 into 60.
  if (!m_AutoSizeMoved[side]) {
    const int32_t uly = Signed(page.GetDataContent(ReadDataField::ULY));
    Log().Write("marginY is %d", top);
    Log().Write("uly is %d", uly);
    page.SetDataContent(ReadDataField::ULY, static_cast<uint32_t>(uly - top));
    Log().Write("new uly is %d", uly - top);
    m_AutoSizeMoved[side] = true;
  }
  return CopyPage(page, data, len);
}

int32_t COxaDriverProcess::ReadMargin(uint8_t* data, uint32_t len) {
  PumpUntil([&] { return m_MarginResult != nullptr; });
  if (IsError()) return ReportError();
  if (IsBatchDone() || !m_MarginResult) return ReportSense(&COxaRequestSenseData::SetMediumNotPresent);
  return CopyPage(*m_MarginResult, data, len);
}

int32_t COxaDriverProcess::ReadColorOrGray(uint8_t* data, uint32_t len) {
  // Without the detection no result ever comes: waiting for one would eat the rest of the batch.
  if (!m_ScanSetting.IsDetectColorOrGray()) {
    std::memset(data, 0, len);
    return 0;
  }
  // Waits only for the side being asked about, but the answer also carries the other side's fields
  // when that result is already held.
  const uint32_t side = AnswerSide();
  PumpUntil([&] { return m_ColorOrGrayResult[side] != nullptr; });
  if (IsError()) return ReportSense(&COxaRequestSenseData::SetMediumNotPresent);
  COxaReadData page;
  page.SetSize(std::max(len, COxaReadData::kColorOrGrayPageSize));
  if (const auto& front = m_ColorOrGrayResult[FRONT]) {
    page.SetDataContent(ReadDataField::DCGResultFront, front->GetDataContent(ReadDataField::DCGResultFront));
    page.SetDataContent(ReadDataField::DCGColorLinesFront, front->GetDataContent(ReadDataField::DCGColorLinesFront));
  }
  if (const auto& back = m_ColorOrGrayResult[BACK]) {
    page.SetDataContent(ReadDataField::DCGResultBack, back->GetDataContent(ReadDataField::DCGResultBack));
    page.SetDataContent(ReadDataField::DCGColorLinesBack, back->GetDataContent(ReadDataField::DCGColorLinesBack));
  }
  return CopyPage(page, data, len);
}

// Returns 0 as soon as there is a page to read: one already complete, an image start, or any
// pixels in a raster. It does not wait for the whole page. When the queue ends first, an error
// takes precedence over the plain answer that no further page follows.
int32_t COxaDriverProcess::WaitNextPage() {
  if (m_ImageRaster.m_Completed) return 0;
  while (!IsEnd()) {
    const uint32_t id = DispatchMessage();
    if (id == OXA_MSG_IMAGE_START || m_ImageRaster.GetSize() != 0 || m_ResamplingImageRaster[FRONT].GetSize() != 0 ||
        m_ResamplingImageRaster[BACK].GetSize() != 0) {
      return 0;
    }
  }
  if (IsError()) return ReportError();
  if (!IsBatchDone()) return Report(kVsSenseForDriver);
  return Report(kVsNoFurtherPage);
}

// Returns only once the batch is marked done, so the batch has to queue its end even after a
// failure. The state is reset after that, because messages taken before the end still belong to
// the old batch.
void COxaDriverProcess::Abort() {
  Log().WriteLine("--abort start--");
  // The batch's own end, also after an error: what is left of it must not reach the next batch.
  while (!IsBatchDone()) PopUntilBatchDone();
  for (auto& page : m_AutoSizeResult) page.reset();
  for (auto& page : m_ColorOrGrayResult) page.reset();
  m_MarginResult.reset();
  m_Side = FRONT;
  for (COxaStoreImage& raster : m_ResamplingImageRaster) {
    raster.m_Completed = false;
    raster.SetSize(0);
  }
  m_ImageRaster.m_Completed = false;
  m_ImageRaster.SetSize(0);
  // The abort may have come in the middle of a front; the next batch's first piece must be treated
  // as a first piece again.
  m_ResamplingStatus = FIRST_IMAGE;
  Log().WriteLine("--abort end--");
}

// A first byte other than 0 selects the back; missing or empty data means the front. Only a page
// kept for re-sampling can be discarded, so a side without one is refused. The re-sampled copy is
// dropped along with the original.
int32_t COxaDriverProcess::Discard(const uint8_t* data, uint32_t len) {
  const uint32_t side = data && len > 0 && data[0] != 0 ? BACK : FRONT;
  Log().Write("COxaDriverProcess::Discard(%s) start", SideName(side));
  if (m_ResamplingImageRaster[side].GetSize() == 0) {
    Log().WriteLine("COxaDriverProcess::Discard m_ResamplingImageRaster[side].GetSize()==0");
    return kVsInvalid;
  }
  if (!m_ResamplingImageRaster[side].Discard()) {
    Log().WriteLine("COxaDriverProcess::Discard m_ResamplingImageRaster[side].Discard() failed.");
    return kVsInvalid;
  }
  if (!m_ImageRaster.Discard()) {
    Log().WriteLine("COxaDriverProcess::Discard m_ImageRaster.Discard() failed.");
    return kVsInvalid;
  }
  Log().WriteLine("COxaDriverProcess::Discard end");
  return 0;
}

// Fills m_ImageRaster with the current side cut out for the driver. A front that is still arriving
// is re-sampled piece by piece while it is received. A back, or a page that is already complete,
// is re-sampled in one go from the kept original, so the same page can be cut out again.
int32_t COxaDriverProcess::MakeResampledImage() {
  const uint32_t side = m_ScanSetting.m_CurrentSide == BACK ? BACK : FRONT;
  if (!m_ResamplingFilter) return kVsInvalid;
  if (!m_ResamplingImageRaster[side].m_Completed) {
    const int32_t result = ReceiveResamplingImage(side);
    if (result != 0) Log().Write("error :ReceiveResamplingImage Failed(%s)", SideName(side));
    // The front was re-sampled piece by piece as it came; the back is re-sampled whole below.
    if (result != 0 || side == FRONT) return result;
  }
  COxaImageRaster result;
  if (!result.SetType(rst::LISTBUFFER)) {
    Log().WriteLine("COxaDriverProcess::MakeResampledImage() tmp.SetType(LISTBUFFER) failed.");
    return kVsInvalid;
  }
  if (const int32_t r = m_ResamplingFilter->Resample(m_ResamplingImageRaster[side], result); r != 0) {
    Log().WriteLine("error :m_ResamplingFilter->Resample Failed");
    return r;
  }
  // The previous result is given up only after the new one has been made, so a failing filter
  // leaves it in place.
  if (!m_ImageRaster.Discard()) {
    Log().WriteLine("error :COxaDriverProcess::MakeResampledImage() m_ImageRaster.Discard() failed.");
    return kVsInvalid;
  }
  if (!m_ImageRaster.Attach(result)) return kVsInvalid;
  m_ImageRaster.m_Completed = true;
  return 0;
}

// Pumps one message per round until the side is complete. The front is re-sampled as it comes,
// with the original kept beside the result; the back is only collected.
int32_t COxaDriverProcess::ReceiveResamplingImage(uint32_t side) {
  for (;;) {
    // Tested before the end of the queue, so a page that did complete is delivered even if the
    // batch is over or has failed by then.
    if (m_ResamplingImageRaster[side].m_Completed) {
      if (side == BACK) return 0;
      COxaImageRaster last;
      // The empty raster marked LAST_IMAGE collects whatever lines the filter still holds back
      // from earlier pieces; they have to be appended before the page counts as complete.
      if (const int32_t r = m_ResamplingFilter->Resample(last, LAST_IMAGE); r != 0) {
        Log().WriteLine("error :m_ResamplingFilter->Resample Failed");
        return r;
      }
      if (last.GetSize() != 0 && !m_ImageRaster.PutContent(last)) {
        Log().WriteLine("COxaDriverProcess::ReceiveResamplingImage m_ImageRaster.PutContent(tmp) in second time Failed");
        return kVsInvalid;
      }
      m_ImageRaster.m_Completed = true;
      // The next sheet's front starts a page of its own: its first piece sets up the cut-out again.
      m_ResamplingStatus = FIRST_IMAGE;
      return 0;
    }
    if (IsEnd()) {
      if (!IsError()) return ReportSense(&COxaRequestSenseData::SetCommandSequenceError);
      return ReportError();
    }
    // The size before the message shows whether it brought front pixels. A piece for the back
    // lands in the other buffer, leaves this size unchanged and is skipped.
    const uint32_t front0 = m_ImageBuffer[FRONT].GetSize();
    if (DispatchMessage() != OXA_MSG_IMAGE) continue;
    if (side == BACK) continue;  // the back is re-sampled whole once it has arrived
    if (m_ImageBuffer[FRONT].GetSize() == front0) continue;
    // The filter rewrites the raster it is given, so it works on a copy and the original goes on
    // to the kept page.
    COxaImageRaster piece(m_ImageBuffer[FRONT]);
    // A constructor cannot return a failure, so a copy of a different size is the sign that
    // copying failed.
    if (piece.GetSize() != m_ImageBuffer[FRONT].GetSize()) {
      Log().WriteLine("error :COxaImageRaster::Copy Failed");
      return Report(kVsUnexpected);
    }
    if (const int32_t r = m_ResamplingFilter->Resample(piece, m_ResamplingStatus); r != 0) {
      Log().WriteLine("error :m_ResamplingFilter->Resample Failed");
      return r;
    }
    m_ResamplingStatus = MIDLE_IMAGE;
    Log().Write("COxaFilter::Resample(piece) width = %d, height=%d", piece.Info().Width, piece.Info().Height);
    if (!m_ResamplingImageRaster[FRONT].PutContent(m_ImageBuffer[FRONT])) {
      Log().WriteLine(
          "COxaDriverProcess::ReceiveResamplingImage m_ResamplingImageRaster[FRONT].PutContent(m_ImageBuffer[FRONT]) "
          "Failed");
      return kVsInvalid;
    }
    if (piece.GetSize() != 0 && !m_ImageRaster.PutContent(piece)) {
      Log().WriteLine("COxaDriverProcess::ReceiveResamplingImage m_ImageRaster.PutContent(tmp) Failed");
      return kVsInvalid;
    }
  }
}

// ---- the M-470's results ----

void COxaBriskoDriverProcess::OnImageStart(OxaMsgPtr msg) {
  // The length is counted per image, piece by piece, and read by ReadPaperSize.
  m_TotalLength = 0;
  COxaDriverProcess::OnImageStart(std::move(msg));
}

void COxaBriskoDriverProcess::OnImageData(OxaMsgPtr msg) {
  if (const COxaImageRaster* piece = static_cast<COxaImgMsg*>(msg.get())->Get()) {
    const VSImageInfo& info = piece->Info();
    // Lines become a length through the resolution along the page; without a unit the page keeps its
    // bytes and only its length goes unknown.
    try {
      if (info.YRes != 0) {
        // For 3300 lines at 300 dpi and 1200 units to the inch this adds 13200. The product is
        // taken in 64 bits so that it cannot overflow before the division.
        m_TotalLength += static_cast<uint32_t>(uint64_t{info.Height} * m_ScanSetting.GetMUD() / info.YRes);
      }
    } catch (int) {
    }
  }
  // Has to come last, because the base takes the piece out of the message.
  COxaDriverProcess::OnImageData(std::move(msg));
}

void COxaBriskoDriverProcess::OnImageDone(OxaMsgPtr msg) {
  // Follows the base's rule for its own results: those of the page before go now, and the new ones
  // are expected after this message.
  m_SlantResult[m_Side == BACK ? BACK : FRONT].reset();
  m_PaperSizeResult.reset();
  COxaDriverProcess::OnImageDone(std::move(msg));
}

void COxaBriskoDriverProcess::OnPointer(OxaMsgPtr msg) {
  auto* tag = dynamic_cast<ReadPagePtr*>(msg.get());
  const uint32_t side = m_Side == BACK ? BACK : FRONT;
  if (tag && tag->GetTagID() == OXA_DETECT_SLANT_RESULT) {
    m_SlantResult[side] = tag->Release();
    m_SlantMoved[side] = false;
    return;
  }
  if (tag && tag->GetTagID() == OXA_PAPER_SIZE_RESULT) {
    m_PaperSizeResult = tag->Release();
    return;
  }
  // The message is still whole here: the two tags above are handled only after their test, and
  // everything else is left to the base.
  COxaDriverProcess::OnPointer(std::move(msg));
}

int32_t COxaBriskoDriverProcess::ReadDeskewResult(uint8_t* data, uint32_t len) {
  if (!m_ScanSetting.IsDeskewDetect(DRIVER)) {
    std::memset(data, 0, len);
    return 0;
  }
  const uint32_t side = AnswerSide();
  // The corners count from the device's origin, so they cannot be answered without the margins
  // either.
  PumpUntil([&] { return m_SlantResult[side] && m_MarginResult; });
  if (IsError()) return ReportError();
  if (IsBatchDone() || !m_SlantResult[side] || !m_MarginResult) {
    return ReportSense(&COxaRequestSenseData::SetMediumNotPresent);
  }
  const int32_t left = Signed(m_MarginResult->GetDataContent(ReadDataField::LeftMargin));
  const int32_t top = Signed(m_MarginResult->GetDataContent(ReadDataField::TopMargin));
  m_ScanSetting.m_ScannerTopOffset = static_cast<uint32_t>(std::abs(int64_t{top}));
  COxaReadData& page = *m_SlantResult[side];
  static constexpr ReadDataField kCorners[] = {ReadDataField::LeftTopX,    ReadDataField::LeftTopY,
                                               ReadDataField::RightTopX,   ReadDataField::RightTopY,
                                               ReadDataField::LeftBottomX, ReadDataField::LeftBottomY,
                                               ReadDataField::RightBottomX, ReadDataField::RightBottomY};
  auto trace = [&] {
    int32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = Signed(page.GetDataContent(kCorners[i]));
    Log().Write("leftTopX=%d,leftTopY=%d,rightTopX=%d,rightTopY=%d,leftBottomX=%d,leftBottomY=%d,rightBottomX=%d,"
                "rightBottomY=%d",
                v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  };
  // Shifts the four corners once per result page, as ReadAutoSize does with its edge. Even entries
  // are X and move by the left margin, odd ones are Y and move by the top: with left 20 and top
  // -30, the corner (120, 200) becomes (100, 230).
  if (!m_SlantMoved[side]) {
    trace();
    for (int i = 0; i < 8; ++i) {
      const int32_t by = i % 2 == 0 ? left : top;
      page.SetDataContent(kCorners[i], static_cast<uint32_t>(Signed(page.GetDataContent(kCorners[i])) - by));
    }
    trace();
    m_SlantMoved[side] = true;
  }
  return CopyPage(page, data, len);
}

int32_t COxaBriskoDriverProcess::ReadPaperSize(uint8_t* data, uint32_t len) {
  if (!m_ScanSetting.IsAutoSize(DRIVER)) {
    std::memset(data, 0, len);
    return 0;
  }
  // OnImageDone clears both results, so once they are back for this page its pieces have been
  // counted and m_TotalLength is final.
  PumpUntil([&] { return m_PaperSizeResult && m_MarginResult; });
  if (IsError()) return ReportError();
  if (IsBatchDone() || !m_PaperSizeResult || !m_MarginResult) {
    return ReportSense(&COxaRequestSenseData::SetMediumNotPresent);
  }
  const uint32_t mud = m_ScanSetting.GetMUD();
  // The low 16 bits are the divisor below, so they are what must not be zero; 0x10000 would pass a
  // plain test for zero.
  if ((mud & 0xFFFF) == 0) return kVsInvalid;
  COxaReadData page;
  page.SetSize(std::max(len, COxaReadData::kSizePageSize));
  const int32_t top = Signed(m_MarginResult->GetDataContent(ReadDataField::TopMargin));
  page.SetDataContent(ReadDataField::ULX, 0);
  // An upper edge of 0 shifted by the margin, as in ReadAutoSize: a top margin of -30 gives 30.
  page.SetDataContent(ReadDataField::ULY, static_cast<uint32_t>(-top));
  const uint64_t width = m_ScanSetting.Window(DRIVER, FRONT).GetDataContent(WindowField::Width);
  // A unit that fits in 16 bits cancels out: a width of 10200 at 1200 units stays 10200.
  page.SetDataContent(ReadDataField::Width, static_cast<uint32_t>(width * mud / (mud & 0xFFFF)));
  page.SetDataContent(ReadDataField::Length, m_TotalLength);
  return CopyPage(page, data, len);
}

void COxaBriskoDriverProcess::Abort() {
  // The base drains the batch first; clearing the own results afterwards leaves none behind from
  // messages handled on the way.
  COxaDriverProcess::Abort();
  Log().WriteLine("--abort Brisko start--");
  for (auto& page : m_SlantResult) page.reset();
  m_PaperSizeResult.reset();
  Log().WriteLine("--abort Brisko end--");
}
