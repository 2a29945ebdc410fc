// The model's size notice arithmetic and page overrides (see SizeNotice.h).
#include "driver/commands/SizeNotice.h"

#include <algorithm>
#include <limits>

#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverTagValues.h"
#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/choices/SDKChoicePtrC.h"
#include "framework/driver/SDKDriverBaseC.h"

namespace {

constexpr int32_t kJpeg = 6;
constexpr int32_t kReadPageJpegBit = 0x4;
constexpr int32_t kHighResolution = 400;
constexpr int32_t kThirdChoice = 2;
constexpr const char kUnit[] = "BrskSizeNotice";
// The one code SizeNotice lets pass when it reads the page: the pages read so far are kept. Any
// other code clears the buffer and is thrown on.
constexpr int32_t kErrEndOfZone = -4522;
constexpr int32_t kWholePageMode = 5;

// Takes 128 bits so that a sum or product can be formed in full first; a value beyond 32 bits
// stops at the nearest end instead of wrapping to the other sign.
int32_t Clamp32(__int128 value) {
  constexpr __int128 kLow = std::numeric_limits<int32_t>::min();
  constexpr __int128 kHigh = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(value, kLow, kHigh));
}

// The rational times a resolution, cut toward zero.
__int128 Times(const SDKRatC& value, int32_t resolution) {
  // A zero denominator counts as a length of 0, which also keeps the division below from failing.
  if (value.m_Den == 0) return 0;
  // Multiplying before dividing keeps the fraction: 827/100 inch at 300 gives 248100 / 100 = 2481,
  // where dividing first would give 8 x 300 = 2400.
  return static_cast<__int128>(value.m_Num) * resolution / value.m_Den;
}

// Zero stands for a value that was not given, so two settings can conflict only when both are
// nonzero.
bool BothCarry(int32_t a, int32_t b) { return a != 0 && b != 0; }

}  // namespace

// With left 1/2, top 1/4, width 8, length 11 and shift 1/10 inch at 300 dpi, left is 150, top 75 +
// 30 = 105, right 150 + 2400 = 2550 and bottom 105 + 3300 = 3405.
SizeNoticeGeometry ComputeSizeNotice(const DetectedArea& area, int32_t x, int32_t y, int32_t pageWidth,
                                     int32_t samplesPerPixel, int32_t bitsPerSample) {
  SizeNoticeGeometry g;
  const __int128 shift = Times(area.VerticalShift, y);
  g.Rect.left = Clamp32(Times(area.Left, x));
  g.Rect.top = Clamp32(Times(area.Top, y) + shift);
  // The size is the detected size at the resolution, as the page flow's window takes it; the right
  // and bottom edges rounded on their own would make the cut a pixel wider than the window now and
  // then, and the cut lines would be read at the window's width.
  g.Rect.right = Clamp32(int64_t{g.Rect.left} + Clamp32(Times(area.Width, x)));
  // Built on the top that already holds the shift, so the shift moves both edges and leaves the
  // length alone. The sum is formed in 64 bits because two 32-bit ends can exceed 32 bits before
  // the clamp.
  g.Rect.bottom = Clamp32(int64_t{g.Rect.top} + Clamp32(Times(area.Length, y)));
  g.PageWidth = pageWidth;
  // Uses the full page width, not the rectangle's, and rounds a partial byte up: 2549 one-bit
  // pixels give 2556 / 8 = 319 bytes. Starting with a 64-bit factor widens the whole product.
  g.LineBytes = (int64_t{bitsPerSample} * samplesPerPixel * pageWidth + 7) / 8;
  g.Length = g.Rect.Height();
  return g;
}

// Four 32-bit factors can need about 124 bits, hence the 128-bit product. Lines are not padded to
// whole bytes here, and a result too large for 64 bits is held at the maximum, so it still
// compares as over the limit.
int64_t RawPageBytes(int32_t bitsPerSample, int32_t samplesPerPixel, int32_t length, int32_t width) {
  const __int128 bits = static_cast<__int128>(bitsPerSample) * samplesPerPixel * length * width;
  const __int128 bytes = bits / 8;
  return bytes > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                       : static_cast<int64_t>(bytes);
}

bool BrskDriverC::CanReSample() {
  if (TagOn(*this, "FilterTextEnhanced")) return false;
  // Shared by the grey case and by colour pages that pass their own two tests; both conditions
  // must hold to refuse the page.
  const auto greyRule = [&] {
    return !(TagLong(*this, "Compression") == kJpeg && (TagLong(*this, "TagReadPage") & kReadPageJpegBit) != 0);
  };
  switch (GetImageType()) {
    case SDK_IMAGE_BINARY: {
      if (const SDKTagBaseC* dither = FindTagByName("Dither")) {
        const SDKChoicePtrC choices = dither->GetChoices();
        // The count is tested first because the third choice is read by its zero-based index 2.
        // Without a Dither tag, or with fewer choices, the decision falls to the text-enhancement
        // mode.
        if (choices.Get() && choices->GetCount() > kThirdChoice &&
            choices->GetLong(kThirdChoice) == dither->GetLong(0)) {
          return false;
        }
      }
      return !IsTextEnhanceMode2();
    }
    case SDK_IMAGE_COLOR:
      // Both directions must reach the limit: 400 x 300 dpi goes on to the size test.
      if (TagDpi(*this, "XResolution") >= kHighResolution && TagDpi(*this, "YResolution") >= kHighResolution &&
          TagOn(*this, "TagAutoSize")) {
        return false;
      }
      // For example, 2480 x 3508 pixels with three 8-bit samples is 26099520 bytes, below the
      // limit of 33554432; 3307 x 4677 pixels is 46400517 and is refused.
      if (RawPageBytes(TagLong(*this, "BitsPerSample"), TagLong(*this, "SamplesPerPixel"),
                       TagLong(*this, "ImageLength"), TagLong(*this, "ImageWidth")) >= kReSampleColourLimit) {
        return false;
      }
      return greyRule();
    case SDK_IMAGE_GRAY: return greyRule();
    default: return true;
  }
}

bool BrskDriverC::IsAutoSizeReSampling() {
  // A full re-read in progress rules out another re-sampling, and CanReSample comes last since it
  // looks up the most tags.
  return TagOn(*this, "TagAutoSize") && !pM->m_ReSampling.IsFull() && CanReSample();
}

bool BrskDriverC::IsBlankSkipReSampling() {
  return TagOn(*this, "TagBlankSkip") && !pM->m_ReSampling.IsFull() && CanReSample();
}

void BrskDriverC::CheckManualFeed(int32_t, int32_t* flag, int32_t) {
  // The flag is only ever raised: for any tag value but 1 the caller's value stays. The other two
  // arguments have no effect.
  if (flag && TagLong(*this, "ManualFeedEx") == 1) *flag = 1;
}

// Merges first, then looks for settings on which the two requests disagree; a disagreement falls
// back to 8 bits per sample without dither or AE mode. The result is built in a local and copied
// last, so out may be the same object as a or b. True is returned in either case.
bool BrskDriverC::MergeHeavyImageChecked(const HEAVY_IMAGE& a, const HEAVY_IMAGE& b, HEAVY_IMAGE& out) {
  HEAVY_IMAGE merged;
  MergeHeavyImages(a, b, merged);
  bool same = true;
  // Depth is compared as bits times samples, so 8 x 3 against 8 x 1 differs, while a zero in
  // either request leaves the comparison out.
  if (BothCarry(a.lBps * a.lSpp, b.lBps * b.lSpp) && a.lBps * a.lSpp != b.lBps * b.lSpp) same = false;
  if (BothCarry(a.lXResolution, b.lXResolution) && a.lXResolution != b.lXResolution) same = false;
  if (BothCarry(a.lYResolution, b.lYResolution) && a.lYResolution != b.lYResolution) same = false;
  if (a.ditherValid && b.ditherValid && a.lDither != b.lDither) same = false;
  if (a.aeValid && b.aeValid && a.AE_mode != b.AE_mode) same = false;
  // Takes the fallback even when the two requests agree on everything.
  if (TagOn(*this, "FilterEnhancedColor")) same = false;
  if (a.positionValid && b.positionValid &&
      (a.lXpos != b.lXpos || a.lYpos != b.lYpos || a.lWidth != b.lWidth || a.lHeight != b.lHeight)) {
    same = false;
  }
  if (!same) {
    merged.lBps = 8;
    merged.ditherValid = 0;
    merged.lDither = 0;
    merged.aeValid = 0;
    merged.AE_mode = 0;
  }
  out = merged;
  return true;
}

void BrskDriverC::MergeHeavyImage(const HEAVY_IMAGE& a, const HEAVY_IMAGE& b, HEAVY_IMAGE& result) {
  MergeHeavyImageChecked(a, b, result);
}

int32_t BrskDriverC::GetDocumentSizeLimits(SDKRatC width[2], SDKRatC length[2]) {
  const SDKAreaLimitsC& limits = Features().m_AreaLimits;
  // Index 0 is the minimum and index 1 the maximum. The minimums are tenths of a millimetre over
  // 254, so 500 means 50.0 mm and 539 means 53.9 mm.
  width[0] = SDKRatC(kMinDocumentWidthNum, kTenthMmPerInch);
  width[1] = limits.m_MaxWidth.m_Inches;
  length[0] = SDKRatC(kMinDocumentLengthNum, kTenthMmPerInch);
  length[1] = limits.m_MaxLength.m_Inches;
  return 0;
}

void BrskDriverC::GetMaxLengthWithMargins(SDKRatC& length) {
  SDKRatC longest = Features().m_AreaLimits.m_MaxLength.m_Inches;
  if (IsDriverStarted()) {
    const VendorInquiryInfo info = GetVendorInquiry(false);
    // The window length counts lines at the base resolution, so the quotient is inches: 8400 / 600
    // = 14. Once the driver is started this replaces the limit from the features.
    if (info.BasicYResolution != 0) longest = SDKRatC(static_cast<long>(info.WindowLength), info.BasicYResolution);
  }
  // Millimetres become tenths over 254: 5 mm is 50/254 inch. It is added twice below, once for
  // each end of the page.
  const SDKRatC margin(static_cast<long>(TagLong(*this, "Marginmm")) * 10, kTenthMmPerInch);
  length = longest + margin + margin;
}

// Converts the current side's detected size to the resolutions in the tags. The argument serves
// only as a gate, where 0 means nothing to do; a record that is not valid is left alone too.
void BrskDriverC::RescaleDetectedSize(int32_t xResolution) {
  DetectedSizeRecord& size = pM->m_PageState[pM->m_ReadingBackSide ? 1 : 0].Size;
  if (!size.IsValid() || xResolution == 0) return;
  const int32_t x = TagDpi(*this, "XResolution");
  const int32_t y = TagDpi(*this, "YResolution");
  // The 64-bit product comes before the division: 2550 pixels at 300 dpi become 200 x 2550 / 300 =
  // 1700 at 200 dpi.
  size.X = static_cast<int32_t>(int64_t{x} * size.X / size.XResolution);
  size.Width = static_cast<int32_t>(int64_t{x} * size.Width / size.XResolution);
  size.Y = static_cast<int32_t>(int64_t{y} * size.Y / size.YResolution);
  size.Length = static_cast<int32_t>(int64_t{y} * size.Length / size.YResolution);
  // Changed only after the four values, since their divisions need the old resolutions; a second
  // call then scales by one.
  size.XResolution = x;
  size.YResolution = y;
  RestoreScanArea(CurrentAreaWindow(), x, y);
}

// ---- The size notice ----

void BrskDriverC::SizeNoticeStep() {
  // The page information goes to the front page buffer; this record serves only a full re-read.
  TIP pageInfo{};
  SizeNotice(nullptr, pageInfo);
}

// Gets the detected size of the side being read, writes its geometry into the page information,
// cuts the kept page to it and marks the record valid. Unless a full re-read is running, the page
// is first read into the buffers if neither holds data.
void BrskDriverC::SizeNotice(const TIP* pageRecord, TIP& pageInfo) {
  DriverMembersC& m = *pM;
  const int32_t side = m.m_ReadingBackSide ? 1 : 0;
  if ((!m.m_ReSampling.IsFull() && TagOn(*this, "TagSpreadSize")) || !TagOn(*this, "TagAutoSize")) {
    WriteTraceLog("ReScan SizeNotice Not AutoSize");
    // The offsets outlive one call, so they are zeroed on the ways out that do no notice;
    // otherwise an earlier page's cut would be applied to this one.
    m.m_DeskewOffsetX = m.m_DeskewOffsetY = 0;
    return;
  }
  if (!ReportsScannedPaperSize()) {
    m.m_DeskewOffsetX = m.m_DeskewOffsetY = 0;
    return;
  }
  // A size already noticed is kept together with the offsets that belong to it, so these are not
  // reset here.
  if (m.m_PageState[side].Size.IsValid()) {
    WriteTraceLog("SizeNotice skip (lpScan->bSizeNotice)");
    return;
  }
  int32_t x = TagDpi(*this, "XResolution");
  int32_t y = TagDpi(*this, "YResolution");
  int32_t samples = TagLong(*this, "SamplesPerPixel", 1);
  int32_t bits = TagLong(*this, "BitsPerSample", 1);
  // A page record's own values take precedence over the tags. Its resolutions are cut to whole
  // dpi, and a zero denominator gives 0, which the test below rejects.
  if (pageRecord) {
    const auto dpi = [](const TipRational& r) { return r.Denominator != 0 ? r.Numerator / r.Denominator : 0; };
    x = dpi(pageRecord->XResolution);
    y = dpi(pageRecord->YResolution);
    samples = pageRecord->SamplesPerPixel;
    bits = pageRecord->BitsPerSample;
  }
  // A page record without resolutions gives no pixels to notice.
  if (x <= 0 || y <= 0) TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
  WriteTraceLog("SizeNotice START");

  TIP* info = &pageInfo;
  if (!m.m_ReSampling.IsFull()) {
    if (m.m_pPageFrontImageBuffer) info = &m.m_pPageFrontImageBuffer->PageParameters();
    const bool held = (m.m_pPageFrontImageBuffer && m.m_pPageFrontImageBuffer->HoldsData()) ||
                      (m.m_pPageBackImageBuffer && m.m_pPageBackImageBuffer->HoldsData());
    if (!held) {
      try {
        ReadPageToBuffers(kWholePageMode);
      } catch (int code) {
        if (code != kErrEndOfZone) {
          ClearPageImageBuffers(side == 0, side == 1);
          throw;
        }
      }
    }
  }
  // Looks again because the record may have become valid while the page was read above.
  if (m.m_PageState[side].Size.IsValid()) {
    WriteTraceLog("ImageScanSizeDetect skip (lpScan->bSizeNotice)");
    return;
  }
  if (IsReSamplingWindow(0)) {
    WriteTraceLog(TagLong(*this, "TagAutoSizeMedthod") == 2 ? "ReScan Front SizeNotice Guide Proc"
                                                             : "ReScan Front SizeNotice ImageDetect Proc");
  } else {
    WriteTraceLog("ReScan Front SizeNotice not m_bReSamplingAutoSizeOnly");
  }
  DetectedSizeRecord& size = ReadSizeNotice(pageRecord, x, y);
  WriteTraceLog("ReScan Front SizeNotice ImageDetect Proc");

  const int32_t pageWidth = GetMaxWidthPixels(x);
  const SizeNoticeGeometry g = ComputeSizeNotice(m.m_DetectedArea[m.m_ReadingBackSide ? 1 : 0], x, y, pageWidth, samples, bits);
  SetPageOffsets(m.m_ReadingBackSide, !m.m_ReadingBackSide);
  FillPageParams(*info, false, 0, true, samples, bits);

  // These fields overwrite what FillPageParams set, so they have to follow it. The page keeps the
  // full device width, while AddScaleWidth gets the document's.
  info->ScanPageWidth = info->ImageWidth = info->TrueImageWidth = g.PageWidth;
  info->TransferWidthSync = static_cast<int32_t>(std::min<int64_t>(g.LineBytes, std::numeric_limits<int32_t>::max()));
  info->ScanPageLength = info->ImageLength = info->TrueImageLength = info->AddScaleLength = g.Length;
  info->XPosition = g.Rect.left;
  info->YPosition = g.Rect.top;
  info->AddScaleWidth = g.Rect.Width();
  info->UpperOffset = info->LowerOffset = 0;
  // The kept page is cut to the document also when the device's corners straighten it: the page
  // then comes as the window the application is told of, and the corners are moved with the cut.
  info->ScannerState &= ~SS_AUTO_SIZE;
  m.m_DeskewOffsetX = m.m_DeskewOffsetY = 0;
  const SentWindowC& sent = m.m_ScanSetup.m_LastWindow;
  // The kept page is cut only when it has the resolutions of the last window sent; otherwise the
  // offsets remain 0.
  if (info->XResolution.Numerator == sent.XResolution && info->YResolution.Numerator == sent.YResolution) {
    PageImageBufferC* const kept = side == 0 ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
    // The size before the call tells whether ReprocessKeptPage changed the buffer; offsets are
    // recorded only if it did.
    const int64_t before = kept ? kept->Buffer().GetSize() : 0;
    ReprocessKeptPage(*info);
    const int64_t unit = GetBaseUnit();
    if (kept && kept->Buffer().GetSize() != before && unit > 0) {
      // Pixels become base units: a left edge of 150 at 300 dpi with a unit of 1200 gives 600. A
      // negative position counts as 0, and x and y were checked to be positive.
      m.m_DeskewOffsetX = static_cast<int32_t>(int64_t{std::max(0, info->XPosition)} * unit / x);
      m.m_DeskewOffsetY = static_cast<int32_t>(int64_t{std::max(0, info->YPosition)} * unit / y);
    }
  }
  // Set again only now, because the cut above has to run with the flag cleared.
  if (TagOn(*this, "OxaDeskew")) info->ScannerState |= SS_AUTO_SIZE;
  // Must come before the rescaling, which skips a record that is not valid.
  size.Valid = 1;
  RescaleDetectedSize(x);
}
