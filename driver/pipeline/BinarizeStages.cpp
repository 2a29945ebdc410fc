// Binarisation and dot erase: FltBinarize (gray to black and white with the binariser the page's
// settings pick), FltBinFilter (smoothing and dot erase of the 1-bit page) and FltIsolateErase
// (specks by the isolated-dot library).
//
// Polarity: every binariser leaves its page with a set bit for ink (white-is-zero): CLumet and
// CMirvaneEx turn their libraries' output that way themselves; the library behind CBinalise writes
// a set bit for paper, so its page is flipped here. The photometric setting then decides what
// leaves the stage.

#include <algorithm>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/FilterStageCache.h"
#include "driver/pipeline/PipelineStages.h"
#include "makerlibs/lumlib32/LumLib32.h"

using ImagePtr = OxaDriverC::ImagePtr;

namespace {

// The library's operation for the band's position (PipelineStages.h).
int32_t RunByPosition(OxaCFilter& filter, CImageInfo& destination, CImageInfo& source, uint32_t flags) {
  const bool first = flags & kFirstPiece, last = flags & kLastPiece;
  if (first && last) return filter.Process(destination, source);
  if (first) return filter.Start(destination, source);
  if (last) return filter.Finish(destination, source);
  return filter.Continue(destination, source);
}

// A 1-bit image of the source's width and resolution with room for `lines` lines (at least one, so
// that a library always gets a buffer to write into) and the source's white-is-zero mark.
std::unique_ptr<CImageInfo> MakeBitImage(const CImageInfo& source, int32_t lines, int32_t samples, int32_t order) {
  auto image = MakeStageObject<CImageInfo>(source.Width(), std::max(lines, 1), 1, samples, order);
  image->SetResolution(source.XRes(), source.YRes());
  image->MarkWhiteIsZero(source.IsWhiteIsZero());
  return image;
}

// The lines a library wrote into the destination's record, never more than it had room for.
void KeepWrittenLines(CImageInfo& image, int32_t room) {
  image.SetHeight(std::clamp(image.Info()->lHeight, 0, room));
}

}  // namespace

int32_t OxaDriverC::GetTableBinaParams(QvrnParameters* params, int32_t version, int32_t, int32_t, int32_t, bool) {
  if (version != 1 || params == nullptr) return 0;
  *params = QvrnParameters{};
  return 1;
}

ImagePtr OxaDriverC::FltBinarize(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*, int32_t selector) {
  if (!image || pTIP->TrueBitsPerSample != 1) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    if (image->Bpp() == 1) {
      if (pTIP->PhotometricInterpretation == 0) image->SetWhiteIsZero(true);
      return std::move(image);
    }
    if (image->Bps() != 8 || image->Spp() != 1) return std::move(image);
    FilterStageSlots& slots = FilterStages(pTIP->nFilterIndex);
    std::unique_ptr<OxaCFilter>& binariser = selector == 0 ? slots.binariser : slots.binariserSecond;
    // CLumet reads lines of 4-byte pitch whatever the band's own.
    if (pTIP->IsTextEnhanced()) image->Realign(4, 0);
    if (!binariser) {
      if (pTIP->IsTextEnhanced()) {
        switch (pTIP->TextEnhancedMode) {
          case 0: {
            auto lumet = MakeStageObject<CLumet>();
            GetTableBinaParams(&lumet->Params(), 1, 8, pTIP->GetDropout(), pTIP->GetColorEmphasis(),
                               pTIP->IsFrontSide());
            binariser = std::move(lumet);
            break;
          }
          case 1: {
            auto mirvane = MakeStageObject<CMirvaneEx>();
            mirvane->m_Brightness = pTIP->Brightness2;
            binariser = std::move(mirvane);
            break;
          }
          case 3: binariser = MakeStageObject<CBinalise>(8, pTIP->GetBrightness2(), pTIP->GetContrast2()); break;
          default:
            // A mode this model has no binariser for: the page fails, without a box on this thread.
            OxaClassLib::WriteTraceF("No Code Here %s : %d", __FILE__, __LINE__);
            OXA_THROW(-4433);
        }
      } else if (pTIP->IsFixedMode()) {
        binariser = MakeStageObject<CBinalise>(1, 128, -1);
      } else if (pTIP->IsDetectWaku()) {
        binariser = MakeStageObject<CBinalise>(0, 128, -1);
      } else {
        binariser = MakeStageObject<CBinalise>(0, 255 - pTIP->GetBrightness(), -1);
      }
    }
    // A page's first band begins a new job, also after a page that failed before its last band.
    if (auto* lumet = dynamic_cast<CLumet*>(binariser.get()); lumet && (flags & kFirstPiece)) lumet->EndJob();
    auto binarised = MakeStageObject<CImageInfo>(image->Width(), image->Height(), 1, pTIP->TrueSamplesPerPixel, 1);
    binarised->SetResolution(image->XRes(), image->YRes());
    const int32_t result = RunByPosition(*binariser, *binarised, *image, flags);
    if (dynamic_cast<CLumet*>(binariser.get())) {
      if (result == 0) OXA_THROW(-4433);
      binarised->MarkWhiteIsZero(true);
    } else if (dynamic_cast<CMirvaneEx*>(binariser.get())) {
      if (result < 0) OXA_THROW(-4433);
      binarised->MarkWhiteIsZero(true);
    } else {
      if (result != 0) OXA_THROW(-4433);
      binarised->SetWhiteIsZero(true);
    }
    if (pTIP->PhotometricInterpretation != 0) binarised->SetWhiteIsZero(false);
    return binarised;
  });
}

ImagePtr OxaDriverC::FltBinFilter(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image || image->Bpp() != 1) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    if (pTIP->IsSmoothing() || pTIP->IsDotErase() || pTIP->IsState2Bit2()) {
      std::unique_ptr<CBinFilter>& filter = FilterStages(pTIP->nFilterIndex).binFilter;
      if (!filter) {
        int32_t mode = pTIP->IsSmoothing() ? 3 : 0;
        if (pTIP->IsDotErase() && GetGomiEraseMode() == 1) mode += 0xC;
        if (pTIP->IsState2Bit2()) mode += 0x300;
        if (mode != 0) filter = MakeStageObject<CBinFilter>(mode);
      }
      if (filter) {
        const int32_t room = image->Height() + ((flags & kLastPiece) && !(flags & kFirstPiece) ? 1 : 0);
        auto filtered = MakeBitImage(*image, room, image->Spp(), image->Order());
        RunByPosition(*filter, *filtered, *image, flags);
        KeepWrittenLines(*filtered, room);
        image = std::move(filtered);
      }
    }
    // A negative page: also when no filter ran.
    if (pTIP->TransparencyType == 1) image->Invert();
    return std::move(image);
  });
}

ImagePtr OxaDriverC::FltIsolateErase(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image || image->Bpp() != 1 || !pTIP->IsDotErase() || GetGomiEraseMode() != 2) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    std::unique_ptr<CIsolateEraseEx>& erase = FilterStages(pTIP->nFilterIndex).isolateErase;
    if (!erase) erase = MakeStageObject<CIsolateEraseEx>();
    int32_t lines = image->Height();
    if (!IsWholePage(flags)) {
      // The library first tells how many lines the band yields, without taking it.
      CImageInfo query;
      lines = RunByPosition(*erase, query, *image, flags);
      if (lines < 0) OXA_THROW(-4433);
    }
    auto erased = MakeBitImage(*image, lines, image->Spp(), image->Order());
    RunByPosition(*erase, *erased, *image, flags);
    KeepWrittenLines(*erased, lines);
    return erased;
  });
}
