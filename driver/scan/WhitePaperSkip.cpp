// The blank test of a sheet read whole into the page buffers: its dark dots against the slice's
// threshold. A blank sheet is thrown away on the device (when it keeps the sheet) and in the
// driver; a sheet that is not blank stays in its buffer, rewound, for delivery.
#include <array>
#include <functional>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/imagelibs/ImgDeleteHole.h"
#include "driver/scan/BlankSkipImage.h"
#include "driver/scan/BlankSkipLevel.h"
#include "driver/scan/ScanSpineState.h"
#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"

namespace {

constexpr const char kUnit[] = "WhitePaperSkip";
constexpr uint32_t kScanStateBlankTested = 0x2000;
constexpr int32_t kBlankEdge = 0;
// The sheet's edge and its shadow, left out of the count: 5 mm, in 100-dpi pixels.
constexpr int32_t kSheetBorder = 20;
// Compression values of raw lines ("none" and its TIFF number).
constexpr int32_t kCompressionNone = 0;
constexpr int32_t kCompressionTiffNone = 1;
constexpr int32_t kBlankLevel = 128;
constexpr int32_t kPlaceFlatbed = 1;

}  // namespace

int32_t OxaDriverC::WhitePaperSkip() {
  DriverMembersC& m = *pM;
  WriteTraceLog("WhitePaperSkip");
  const PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
  const PageImageBufferC* const back = m.m_pPageBackImageBuffer.get();
  const bool frontHeld = front && front->HoldsData();
  if (!frontHeld && !(back && back->HoldsData())) {
    WriteTraceLogF("WhitePaperSkip return (%s, %d)", __FILE__, __LINE__);
    return 0;
  }
  if (!IsKeptSideBlank(frontHeld ? 0 : 1)) return 0;
  // The device drops its copy unless hole removal still needs both sides of the sheet.
  if (!TagOn(*this, "TagDeleteHole") || TagLong(*this, "DocumentPlace") == kPlaceFlatbed) {
    DropKeptSide(m.m_Spine.m_bFrontSide);
  }
  DataErase(false, frontHeld, !frontHeld);
  return 1;
}

bool OxaDriverC::IsKeptSideBlank(int32_t side, bool rawLines) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  PageImageBufferC* const buffer = side == 0 ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!buffer || !buffer->HoldsData()) return false;
  // The threshold as set: on the two-sided scan its tag is not offered (nor its per-mille view),
  // and reads its disabled 0, which would skip nothing.
  const SDKTagBaseC* const sliceTag = FindTagByName("BlankSkipSliceNew");
  const int32_t slice = !sliceTag                 ? 0
                        : sliceTag->IsAvailable() ? sliceTag->GetLong(0)
                                                  : (IsDuplexScan(*this) ? sliceTag->GetLongRaw(0) : 0);
  SetScanState(kScanStateBlankTested, 0);
  if (slice == 0) return false;
  const int32_t threshold = BlankSkipThreshold(s.m_BlankSkipParams, slice);

  // The sheet as the blank test sees it: at 100 dpi, without the backing around it.
  // The back of a two-sided sheet is read with the front's window; its own record stays empty.
  const PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get();
  const TIP& page = buffer->PageParameters().ImageWidth > 0 || !front
                        ? buffer->PageParameters()
                        : const_cast<PageImageBufferC*>(front)->PageParameters();
  const auto dpi = [](const TipRational& r) { return r.Denominator > 0 ? r.Numerator / r.Denominator : 0; };
  KeptPageLayoutC layout;
  layout.width = page.ImageWidth;
  layout.lineBytes = s.m_Replay[side].BytesPerLine;
  layout.bitsPerSample = page.BitsPerSample;
  layout.samplesPerPixel = page.SamplesPerPixel;
  layout.planes = page.SamplesPerPixel > 1 && page.PlanarConfiguration == 2;
  layout.whiteIsZero = page.PhotometricInterpretation == 0;
  // With automatic size the device sends the sheet cut to the size it found while the record still
  // gives the width scanned: the kept lines hold the narrower page, and their width is what they hold.
  const int64_t bitsPerPixel = int64_t{layout.bitsPerSample} * layout.samplesPerPixel;
  if (bitsPerPixel > 0 && layout.width > layout.lineBytes * 8 / bitsPerPixel) {
    layout.width = static_cast<int32_t>(layout.lineBytes * 8 / bitsPerPixel);
  }
  layout.xResolution = dpi(page.XResolution);
  layout.yResolution = dpi(page.YResolution);
  // The device made the page with the window's tone: the ink level moves with it, else brightness
  // alone would make print paper, or contrast paper print.
  if (layout.bitsPerSample == 8) {
    const std::array<WindowToneC, 2>& tones = m.m_ScanSetup.m_WindowTone;
    // The back of a two-sided sheet read with the front's window has no window of its own.
    const WindowToneC& tone = side == 1 && tones[1].Brightness == 0 && tones[1].Composition == 0 ? tones[0] : tones[side];
    layout.inkLevel = BlankLevelUnderTone(kBlankLevel, tone, layout.samplesPerPixel);
    if (layout.inkLevel != kBlankLevel) {
      WriteTraceLogF("WhitePaperSkip: ink below %d under the window's brightness %d and contrast %d", layout.inkLevel,
                     static_cast<int>(tone.Brightness), static_cast<int>(tone.Contrast));
    }
  }
  BlankImageWorkC& work = s.m_BlankSkipParams.Work;
  BlankImageResult made = BlankImageResult::Unreadable;
  // With hole removal on, the punched holes of the delivered page are filled with paper: the test
  // sees the sheet so, else a punched blank sheet is kept for its holes.
  std::function<void(BlankImageWorkC&)> fillHoles;
  if (TagOn(*this, "TagDeleteHole")) {
    fillHoles = [](BlankImageWorkC& w) {
      CImgDeleteHole holes(BlankImageWorkC::kResolution, BlankImageWorkC::kResolution);
      if (holes.IsUnavailable()) return;
      CImageInfo image(w.width, w.width, w.height, 8, 1, 0, w.gray.data(), static_cast<uint32_t>(w.gray.size()));
      image.SetResolution(BlankImageWorkC::kResolution, BlankImageWorkC::kResolution);
      image.MarkWhiteIsZero(false);
      if (holes.DeleteHole(image) != 0) WriteTraceLog("WhitePaperSkip: the holes were not looked for");
    };
  }
  if (rawLines || s.m_lCompression == kCompressionNone || s.m_lCompression == kCompressionTiffNone) {
    try {
      made = MakeBlankTestImage(buffer->Buffer(), layout, kSheetBorder, work, fillHoles);
    } catch (...) {
      WriteTraceLog("WhitePaperSkip Read Error");
      s.m_BlankSkipParams.HardwareResult = false;
      throw;
    }
  }
  s.m_BlankSkipParams.HardwareResult = false;
  if (made == BlankImageResult::Unreadable) {
    WriteTraceLogF("WhitePaperSkip: the kept lines do not hold the page (width %d, %d bytes a line, %d x %d bits, "
                   "%d x %d dpi, compression %d, %lld bytes); not blank",
                   layout.width, static_cast<int>(layout.lineBytes), layout.bitsPerSample, layout.samplesPerPixel,
                   layout.xResolution, layout.yResolution, static_cast<int>(s.m_lCompression),
                   static_cast<long long>(buffer->Buffer().GetSize()));
    return false;
  }
  if (made == BlankImageResult::NoPaper) {
    WriteTraceLog("WhitePaperSkip: no paper on the backing; not blank");
    return false;
  }
  CImageInfo image(work.width, work.width, work.height, 8, 1, 0, work.gray.data(),
                   static_cast<uint32_t>(work.gray.size()));
  image.SetResolution(BlankImageWorkC::kResolution, BlankImageWorkC::kResolution);
  image.MarkWhiteIsZero(false);
  return IsBlankPage(&image, kBlankEdge, kBlankLevel, threshold);
}
