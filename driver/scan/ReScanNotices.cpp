// The re-scans of the page options: each reads the kept side again with its own request (a
// low-resolution image for the blank test, the size, the direction or the page type) into the
// side's page buffer. That image is the option's, never the application's: the buffer holds it
// without a pending delivery, and the window's own image is re-scanned after it.
#include <algorithm>
#include <memory>
#include <new>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/scan/ReSamplingDecision.h"
#include "driver/scan/ScanSpineState.h"
#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"

namespace {

constexpr const char kUnit[] = "ReSampling";
constexpr int32_t kAutoSizeMethodGuide = 2;
constexpr int32_t kDirectionAttempts = 2;
// Caps the width handed to the direction recognition; the distance between lines stays that of the
// page.
constexpr int32_t kDirectionMaxWidth = 10000;

// RecognizedAngle's choice for a recognised angle.
int32_t AngleChoice(int32_t angle) {
  // An angle of 0, like any value not listed, gives choice 1.
  switch (angle) {
    case 90:
      return 2;
    case 180:
      return 3;
    case 270:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

// Scans the current side with the given request and reads it to its end into that side's page
// buffer, which is created on first use and cleared on each later one. The caller picks the side
// through m_bFrontSide beforehand and decides afterwards whether the image is erased. With
// withSizeNotice set, the size step runs while the image is still in the buffer.
void OxaDriverC::ImageDataReceive(const ScanPageRequest& request, bool withSizeNotice) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  const bool front = s.m_bFrontSide;
  const int32_t side = front ? 0 : 1;
  std::unique_ptr<PageImageBufferC>& slot = front ? m.m_pPageFrontImageBuffer : m.m_pPageBackImageBuffer;
  if (!slot) slot = std::make_unique<PageImageBufferC>();
  PageImageBufferC& buffer = *slot;
  // ReScanAutoColorImageReceive passes this same member in as the request, so the assignment can
  // be onto itself.
  s.m_CurrentRequest = request;
  ScanPageWithMode(&request, 0, -1, false);

  const int32_t bits = request.Mode1 > 0 ? request.Mode1 : TagLong(*this, "BitsPerSample", 1);
  const int32_t samples = request.Mode2 > 0 ? request.Mode2 : TagLong(*this, "SamplesPerPixel", 1);
  const int32_t resolution = request.XResolution;
  // The flag names the side being read for the calls below, so the old value is put back on both
  // the normal and the failing way out.
  const bool back = m.m_ReadingBackSide;
  m.m_ReadingBackSide = !front;
  try {
    buffer.Clear();
    TIP& page = buffer.PageParameters();
    FillPageParams(page, false, resolution, true, samples, bits);
    const int32_t lineBytes = page.TransferWidthSync > 0 ? page.TransferWidthSync : 0;
    // The line width divides the transfer size and the byte total further down, so a page without
    // one has to stop here.
    if (lineBytes <= 0) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_SOFTWARE);
    // Whole lines of the largest transfer, read until the device ends the page.
    const uint32_t granularity = std::max<uint32_t>(m.m_TransferGranularity, 1);
    // With a granularity of 512 and a limit of 65000 the maximum is 126 * 512 = 64512; lines of
    // 1000 bytes then make a piece of 64000. A line longer than the maximum still gets a piece of
    // one whole line.
    const uint32_t maximum = std::max<uint32_t>(m.m_MaxTransferBytes / granularity * granularity, granularity);
    const uint32_t piece = std::max<uint32_t>(maximum / static_cast<uint32_t>(lineBytes), 1) *
                           static_cast<uint32_t>(lineBytes);
    std::vector<uint8_t>& scratch = s.m_ReScanScratch;
    // The scratch only grows and is kept between re-scans, so it may be larger than the piece
    // being read.
    if (scratch.size() < piece) scratch.resize(piece);
    const uint64_t limit = static_cast<uint64_t>(ReScanBufferSize());
    uint64_t total = 0;
    for (;;) {
      CheckStopRequest(5);
      int32_t code = 0;
      uint32_t got = piece;
      const bool ended = ReadImageData(scratch.data(), piece, &code);
      if (ended) {
        // The end of the page arrives as an error code too; any other code is a real failure and
        // is passed on.
        if (code != kErrEndOfPage) TraceAndThrow(kUnit, __LINE__, code);
        // The last read can fall short by the residue: a piece of 64000 with 4000 left over
        // brought 60000 bytes. The min keeps the unsigned subtraction from wrapping when the
        // residue exceeds the piece.
        got = piece - std::min(m.m_ShortReadResidue, piece);
      }
      // Tested before the write, so the page buffer does not grow past ReScanBufferSize.
      if (total + got > limit) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
      if (got > 0) buffer.Buffer().Write(scratch.data(), got);
      total += got;
      if (ended) break;
    }
    SetScanState(0, kScanStateRescanSent | kScanStateRescanConditions);
    buffer.Buffer().SetPointer(0, nullptr, 0);
    // The length comes from the bytes that arrived, and an incomplete last line is not counted:
    // 10500 bytes at 1000 a line are 10 lines.
    page.ImageLength = static_cast<int32_t>(std::min<uint64_t>(total / static_cast<uint64_t>(lineBytes), INT32_MAX));
    buffer.SetHoldsData(total > 0);
    s.m_Replay[side].Pending = false;
    s.m_Replay[side].Ended = false;
    // ReScanDirectionNotice takes its line distance from here.
    s.m_Replay[side].BytesPerLine = static_cast<uint32_t>(lineBytes);
    if (withSizeNotice && TagOn(*this, "TagAutoSize")) {
      if (m.m_PageState[side].Size.IsValid()) {
        WriteTraceLog("ImageDataReceive skip (lpScan->bSizeNotice)");
      } else {
        SizeNoticeStep();
      }
    }
  } catch (...) {
    // A half-read page must not pass for a whole one, so this side's buffer is cleared before the
    // error goes on; the other side's is left alone.
    m.m_ReadingBackSide = back;
    ClearPageImageBuffers(front, !front);
    throw;
  }
  m.m_ReadingBackSide = back;
}

// Returns false only when the blank-skip bit is off; true says the re-scan was made, even if it
// brought no data. Unlike the other re-scans here it does not erase the image on success.
bool OxaDriverC::ReScanBlankSkipCodeNotice(CMultiScanList*) {
  if ((TagLong(*this, "TagReadPage") & kReadPageBlankSkip) == 0) return false;
  WriteTraceLog("ReScanBlankSkipCodeNotice START");
  DriverMembersC& m = *pM;
  const bool front = m.m_Spine.m_bFrontSide;
  ImageDataReceiveNoNotice(BlankTestRequest());
  // The blank test judges the side as the page filter makes it (straightened and cut as the
  // page is); its own image of the sheet is made from these lines.
  PageImageBufferC* const buffer = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!buffer || !buffer->HoldsData()) return true;
  try {
    const PixelRect place = ProcessPageBuffer(*buffer, buffer->PageParameters());
    // The sheet has been read whole for the test: where its page lies is known from it when the
    // device has not told the side's size yet.
    if (TagOn(*this, "TagAutoSize") && !m.m_PageState[front ? 0 : 1].Size.IsValid()) {
      const TIP& page = buffer->PageParameters();
      // A zero denominator becomes resolution 0, which TakeDetectedSizeFromImage turns away
      // without recording a size.
      const auto dpi = [](const TipRational& r) { return r.Denominator != 0 ? r.Numerator / r.Denominator : 0; };
      TakeDetectedSizeFromImage(place, dpi(page.XResolution), dpi(page.YResolution));
    }
  } catch (...) {
    ClearPageImageBuffers(front, !front);
    throw;
  }
  // The page record is read again after ProcessPageBuffer, so that the line distance matches the
  // processed lines and not the ones received.
  m.m_Spine.m_Replay[front ? 0 : 1].BytesPerLine = static_cast<uint32_t>(buffer->PageParameters().TransferWidthSync);
  return true;
}

// Turns the page's rectangle, in pixels of the scan, into the side's size record and detected
// area. Once the record is valid, ReScanSizeNotice skips its own re-scan for this side. An empty
// rectangle or a missing resolution leaves both untouched.
void OxaDriverC::TakeDetectedSizeFromImage(const PixelRect& place, int32_t xResolution, int32_t yResolution) {
  DriverMembersC& m = *pM;
  if (xResolution <= 0 || yResolution <= 0 || place.Width() <= 0 || place.Height() <= 0) return;
  const bool front = m.m_Spine.m_bFrontSide;
  const int32_t side = front ? 0 : 1;
  const int64_t marginMm = TagLong(*this, "Marginmm");
  // Dividing by 25.4 in whole numbers: 5 mm at 300 dpi is 15000 / 254 = 59 pixels, rounded down.
  // The 64-bit product keeps large values from overflowing.
  const int64_t marginX = marginMm * xResolution * 10 / 254;
  const int64_t marginY = marginMm * yResolution * 10 / 254;
  // Each edge moves out by the margin; the left and top stop at the scan's edge, the right and
  // bottom keep their full margin.
  const int64_t left = std::max<int64_t>(place.left - marginX, 0);
  const int64_t top = std::max<int64_t>(place.top - marginY, 0);
  const int64_t right = int64_t{place.right} + marginX;
  const int64_t bottom = int64_t{place.bottom} + marginY;
  // Width and length are taken after the left and top have stopped at 0: with a margin of 59,
  // edges at 40 and 2500 become 0 and 2559, a width of 2559 and not 2578.
  const auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); };
  DetectedSizeRecord& size = m.m_PageState[side].Size;
  size = DetectedSizeRecord{.X = narrow(left),
                            .Y = narrow(top),
                            .Width = narrow(right - left),
                            .Length = narrow(bottom - top),
                            .XResolution = xResolution,
                            .YResolution = yResolution,
                            .Valid = 1,
                            .Extended = TagLong(*this, "TagAutoSizeMedthod") == kAutoSizeMethodGuide ? uint8_t{1}
                                                                                                   : uint8_t{0}};
  DetectedArea& area = m.m_DetectedArea[side];
  area.Left = SDKRatC(size.X, xResolution);
  area.Top = SDKRatC(size.Y, yResolution);
  area.Width = SDKRatC(size.Width, xResolution);
  area.Length = SDKRatC(size.Length, yResolution);
  // The rescale and the area it restores are the reading side's.
  struct ReadingSideC {
    // Holds the flag by reference and restores it when the function is left, also when
    // RescaleDetectedSize throws.
    bool& flag;
    bool saved;
    ~ReadingSideC() { flag = saved; }
  } const reading{m.m_ReadingBackSide, m.m_ReadingBackSide};
  m.m_ReadingBackSide = !front;
  RescaleDetectedSize(xResolution);
}

// Makes a scan for the sheet's size alone, and only while the side's size is unknown. The size is
// taken inside ImageDataReceive, so the image can be erased straight after, on success and on
// failure alike. True means that the scan was made.
bool OxaDriverC::ReScanSizeNotice(CMultiScanList*, int32_t argument) {
  DriverMembersC& m = *pM;
  if (!TagOn(*this, "TagAutoSize")) {
    WriteTraceLog("ReScan SizeNotice Not AutoSize");
    return false;
  }
  const bool front = m.m_Spine.m_bFrontSide;
  if (m.m_PageState[front ? 0 : 1].Size.IsValid()) {
    WriteTraceLog("ReScanSizeNotice skip (lpScanArea->bSizeNotice)");
    return false;
  }
  ScanPageRequest request;
  if (TagLong(*this, "TagAutoSizeMedthod") == kAutoSizeMethodGuide) {
    // The guide method scans only when the caller passes a non-zero argument.
    if (argument == 0) return false;
    request = RequestFromParam(*GetDefaultMultiScanParam());
  } else {
    CDetectWidth filter;
    // The words are copied into the request, so the filter can go out of scope before the scan.
    request = RequestFromParam(filter.GetMultiScanParam());
  }
  WriteTraceLog("ReScanSizeNotice START");
  try {
    ImageDataReceive(request, true);
  } catch (...) {
    DataErase(false, front, !front);
    throw;
  }
  DataErase(false, front, !front);
  return true;
}

// Runs until m_Direction is marked valid, then does nothing. The side is scanned with the filter's
// request, the recognition tries it at most twice, and the outcome goes to the RecognizedAngle
// tag.
bool OxaDriverC::ReScanDirectionNotice(CMultiScanList*) {
  DriverMembersC& m = *pM;
  if (!TagOn(*this, "RecognizeDirection") || m.m_Direction.Valid) return false;
  WriteTraceLog("ReScanDirectionNotice");
  const bool front = m.m_Spine.m_bFrontSide;
  ScanPageRequest request;
  {
    CRecognizeDirection filter;
    request = RequestFromParam(filter.GetMultiScanParam());
  }
  // The tag's own value stands as the choice when no data came or neither attempt recognised an
  // angle.
  int32_t choice = TagLong(*this, "RecognizeDirection");
  try {
    ImageDataReceiveNoNotice(request);
    PageImageBufferC* const buffer = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
    if (buffer && buffer->HoldsData()) {
      const TIP& page = buffer->PageParameters();
      const int32_t sync = static_cast<int32_t>(m.m_Spine.m_Replay[front ? 0 : 1].BytesPerLine);
      const int32_t width = std::min(page.ImageWidth, kDirectionMaxWidth);
      int32_t lines = page.ImageLength;
      std::unique_ptr<CImageInfo> image;
      try {
        image = std::make_unique<CImageInfo>(width, sync, lines, page.BitsPerSample, page.SamplesPerPixel, 0);
      } catch (const std::bad_alloc&) {
        TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
      }
      image->SetResolution(request.XResolution, request.YResolution);
      // The device's page keeps the polarity the page record gives it.
      image->MarkWhiteIsZero(page.PhotometricInterpretation == 0);
      buffer->Buffer().SetPointer(0, nullptr, 0);
      buffer->Buffer().Read(image->GetPtr(), static_cast<uint32_t>(int64_t{sync} * lines));
      // A page of 3000 lines is tried with 3000, then with 1500. The test on lines skips an empty
      // page.
      for (int32_t attempt = 0; attempt < kDirectionAttempts && lines > 0; ++attempt) {
        int32_t angle = 0;
        const int32_t result = RunDirectionRecognition(*image, &angle);
        WriteTraceLogF("CRecognizeDirection return %d (direction=%d)", result, angle);
        if (result == 0) {
          choice = AngleChoice(angle);
          m.m_Direction.Recognised = 1;
          m.m_Direction.Angle = angle;
          break;
        }
        // The second try on the upper half.
        lines /= 2;
        image->SetHeight(lines);
      }
    }
  } catch (...) {
    DataErase(false, front, !front);
    throw;
  }
  DataErase(false, front, !front);
  // Written whether or not an angle was recognised; m_Direction.Recognised tells the two apart. An
  // exception leaves before this point, so Valid stays unset and a later call can try again.
  if (SDKTagBaseC* tag = FindTagByName("RecognizedAngle")) SetLongForWindows(tag, 0, choice, kAllWindows);
  m.m_Direction.Valid = 1;
  return true;
}

// Works only while m_pAutoColor is set, and repeats the request held in m_CurrentRequest instead
// of building its own. AutoColorProc has to run between the receive and the erase, while the
// side's buffer is filled.
bool OxaDriverC::ReScanAutoColorImageReceive(CMultiScanList*) {
  DriverMembersC& m = *pM;
  if (!m.m_Spine.m_pAutoColor) return false;
  WriteTraceLog("ReScanAutoColorImageReceive START");
  WriteTraceLog("ReScanPatchCodeNotice Start");
  const bool front = m.m_Spine.m_bFrontSide;
  // A size still unknown is taken from this same scan, which saves one made for the size alone.
  const bool sizePending = TagOn(*this, "TagAutoSize") && !m.m_PageState[front ? 0 : 1].Size.IsValid();
  try {
    ImageDataReceive(m.m_Spine.m_CurrentRequest, sizePending);
    AutoColorProc();
  } catch (...) {
    DataErase(false, front, !front);
    throw;
  }
  DataErase(false, front, !front);
  return true;
}
