// Tone and smoothing stages: automatic exposure, gamma (brightness, contrast and the user's
// tables), averaging, edge emphasis and the median filter.

#include <algorithm>
#include <cstdio>

#include "driver/OxaClassLib/CHistogram.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/pipeline/PipelineDebug.h"
#include "driver/pipeline/PipelineStages.h"

namespace {

// The library's operation for the band's position (see PipelineStages.h); the image is the
// destination and the source. A last band gets a new image one line taller.
OxaDriverC::ImagePtr RunBanded(OxaCFilter& filter, OxaDriverC::ImagePtr image, uint32_t flags, int32_t samples) {
  // Both flags set means the band is a whole page, neither means a band in the middle. A page cut
  // into bands therefore goes through Start, then Continue for each middle band, then Finish, all
  // on the same filter object, which carries its state from band to band.
  const bool first = flags & kFirstPiece;
  const bool last = flags & kLastPiece;
  // The library reports the lines it wrote in the destination's record; never more than it holds.
  const int32_t height = image->Height();
  if (first && last) {
    filter.Process(*image, *image);
    // The clamp bounds the height by the lines the image had on entry: with 100 lines, a record of
    // 104 gives 100 and a negative one gives 0.
    image->SetHeight(std::clamp(image->Info()->lHeight, 0, height));
    return image;
  }
  if (first) {
    filter.Start(*image, *image);
    // The filter keeps back the lines it cannot finish yet.
    image->SetHeight(std::clamp(image->Info()->lHeight, 0, height));
    return image;
  }
  if (!last) {
    filter.Continue(*image, *image);
    image->SetHeight(std::clamp(image->Info()->lHeight, 0, height));
    return image;
  }
  // Finish can return more lines than this band brought, because earlier calls kept some back. It
  // therefore writes to a separate image, and the clamp below allows height + 1. The samples
  // argument matters only on this path; the others work in place.
  auto finished = std::make_unique<CImageInfo>(image->Width(), height + 1, 8, samples, image->Order());
  finished->SetResolution(image->XRes(), image->YRes());
  filter.Finish(*finished, *image);
  finished->SetHeight(std::clamp(finished->Info()->lHeight, 0, height + 1));
  return finished;
}

// The histogram bits of an image: its own for 8-bit data, 12 for deep data.
int32_t HistogramBits(const CImageInfo& image) { return image.Bps() == 8 ? 8 : 12; }

// Reads the three switches once for a filter index and keeps them in that index's FilterStages
// entry. Later calls return the kept values, so a changed setting has no effect while the entry
// holds them. The reference points into that entry.
const FilterSwitches& PageSwitches(OxaDriverC& driver, int32_t index) {
  std::optional<FilterSwitches>& switches = driver.FilterStages(index).switches;
  if (!switches) {
    switches = FilterSwitches{.gammaCancel = driver.ReadFilterValue("Gamma Cancel", 0),
                              .edgeCancel = driver.ReadFilterValue("Edge Cancel", 0),
                              .median = driver.ReadFilterValue("Median", 0)};
  }
  return *switches;
}

}  // namespace

// Leaves the pixels alone: the result goes into pTIP as EffectivePolarity and Brightness, which
// FltGamma reads when it builds its tables. A failure thrown as an int32_t or a failed allocation
// ends the measurement and the image passes on, with whatever pTIP held at that point.
OxaDriverC::ImagePtr OxaDriverC::FltAutoExposure(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image || !IsWholePage(flags) || !pTIP->IsAutoExposure()) return image;
  // The value 2 leaves the polarity to be judged from the histogram below; other values are taken
  // as they are.
  if (pTIP->NegaPosiPolarity != 2) pTIP->EffectivePolarity = pTIP->NegaPosiPolarity;
  try {
    CImageInfo view(*image);
    // The percentage becomes a factor for CropCenter: 60 gives 0.6, 0 is raised to 1 and gives
    // 0.01, and 100 skips the crop. The crop is applied to view, so the image handed on keeps its
    // size.
    const uint32_t area = std::clamp<uint32_t>(ReadFilterValue("AE Area [%]", 60), 1, 100);
    if (area < 100) view.CropCenter(area / 100.0);
    CHistogram histogram;
    if (!histogram.Count(view, HistogramBits(*image))) OXA_THROW(-4500);
    WriteHistogramFile(pTIP, histogram, "Hist Row File");
    // The polarity has to be settled before the exposure is computed, because SetNegative below
    // depends on it. An effective polarity of 0 is the negative case here and in FltGamma.
    if (pTIP->NegaPosiPolarity == 2) {
      CNPJudge judge;
      pTIP->EffectivePolarity = judge.Judge(histogram) ? 0 : 1;
    }
    // A brightness of -3 asks for a computed one. The result replaces it in pTIP, so other
    // brightness values are left as they were set.
    if (pTIP->Brightness == -3) {
      CAutoExposure exposure;
      exposure.SetNegative(pTIP->GetEffectivePolarity() == 0);
      exposure.SetFaintAdjustment(pTIP->AEFaintAdjustment);
      pTIP->Brightness = exposure.Compute(histogram);
    }
    WriteHistogramFile(pTIP, histogram, "Hist File");
  } catch (int32_t) {
  } catch (const std::bad_alloc&) {
  }
  return image;
}

// The exposure step runs first, even when gamma is cancelled or off, since the tables need its
// brightness and polarity. The tables are built for the first image of a filter index and reused
// afterwards, so later changes in pTIP do not reach a gamma that already exists.
OxaDriverC::ImagePtr OxaDriverC::FltGamma(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list) {
  image = FltAutoExposure(std::move(image), pTIP, flags, list);
  if (!image || PageSwitches(*this, pTIP->nFilterIndex).gammaCancel != 0 || pTIP->IsGammaOff()) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    // Packed 12-bit data is refused here; FltUnpack12 has to turn it into 16-bit words first.
    if (image->Bps() != 8 && image->Bps() != 16) OXA_THROW(-4433);
    // The gamma's levels: 8-bit data, or the significant bits of deep data.
    const int32_t bits = image->Bps() == 8 ? 8 : (pTIP->UsedBitsPerSample == 16 ? 16 : 12);
    std::unique_ptr<CGamma>& gamma = FilterStages(pTIP->nFilterIndex).gamma;
    if (!gamma) {
      // With three samples each channel gets its own user table; otherwise the master table fills
      // all three places.
      const bool colour = pTIP->TrueSamplesPerPixel == 3;
      const uint8_t* master = pTIP->GetGammaMaster();
      gamma = MakeStageObject<CGamma>(bits, colour ? pTIP->GetGammaRed() : master,
                                      colour ? pTIP->GetGammaGreen() : master,
                                      colour ? pTIP->GetGammaBlue() : master, 256);
      const bool negative = pTIP->GetEffectivePolarity() == 0;
      if (!pTIP->IsGammaOnly()) {
        // The low bits carry the depth and the flags are added above them: depth 8 with both
        // IsDetectWaku and IsTextEnhanced gives 0x308. Text enhancement wins over fixed mode, so
        // 0x200 and 0x80 are not set together.
        int32_t mode = pTIP->TrueBitsPerSample;
        if (pTIP->IsDetectWaku()) mode |= 0x100;
        if (pTIP->IsTextEnhanced()) {
          mode |= 0x200;
        } else if (pTIP->IsFixedMode()) {
          mode |= 0x80;
        }
        // Brightness is centred on 128: 128 gives an offset of 0, 160 gives 32 and 100 gives -28.
        gamma->LoadTables(mode, pTIP->GetBrightness() - 128, pTIP->GetContrast(), image->Bpp(), negative);
      } else if (ReadFilterValue("Brightness always enable", 0) != 0) {
        gamma->AddToTables(pTIP->GetBrightness() - 128);
      }
      // In gamma-only mode a negative is inverted only if its polarity was left to be judged (2).
      // A polarity set outright as negative then leaves the user's tables as they are.
      if (negative && (!pTIP->IsGammaOnly() || pTIP->NegaPosiPolarity == 2)) gamma->InvertTables();
      if (ReadFilterValue("GammaDebug", 0) != 0) WriteGammaDump(gamma->Table(0));
    }
    // A cached gamma made for other data cannot map these samples.
    if (gamma->Bits() != bits) OXA_THROW(-4433);
    // The output has 8 bits per sample, so the input's description must be copied before SetBps
    // changes it. For deep data the copy states the significant bits, for example 12, in place of
    // the 16 of the word.
    CImageInfo source(*image);
    if (image->Bps() != 8) source.GetInfo()->lBps = bits;
    image->SetBps(8);
    if (gamma->Process(*image, source) != 0) OXA_THROW(-4433);
    return std::move(image);
  });
}

// Takes no notice of the band flags: each image that arrives is filtered by itself, in place, with
// one filter object kept for the filter index.
OxaDriverC::ImagePtr OxaDriverC::FltAverage(ImagePtr image, CTIP* pTIP, uint32_t, CMultiScanList*) {
  if (!image || !pTIP->IsDetectWaku()) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    std::unique_ptr<CAvgFilter>& average = FilterStages(pTIP->nFilterIndex).average;
    if (!average) average = MakeStageObject<CAvgFilter>(1);
    average->Process(*image, *image);
    return std::move(image);
  });
}

OxaDriverC::ImagePtr OxaDriverC::FltEdge(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image || PageSwitches(*this, pTIP->nFilterIndex).edgeCancel != 0 || pTIP->IsEdgeOff()) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    std::unique_ptr<CEdge>& edge = FilterStages(pTIP->nFilterIndex).edge;
    if (!edge) {
      int32_t mode = pTIP->EdgeEmphasisIntensity;
      // The flags are added to the intensity: an intensity of 2 gives 0x402 for one-bit output and
      // 0xC02 for other depths. The mode is fixed when the filter object is created.
      if (pTIP->IsDetectWaku()) mode += pTIP->TrueBitsPerSample == 1 ? 0x400 : 0xC00;
      edge = MakeStageObject<CEdge>(mode);
    }
    return RunBanded(*edge, std::move(image), flags, pTIP->TrueSamplesPerPixel == 3 ? 3 : 1);
  });
}

// Either the page's setting or the "Median" filter value turns the stage on, whereas the edge and
// gamma switches can only turn theirs off.
OxaDriverC::ImagePtr OxaDriverC::FltMedian(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image || (!pTIP->IsMedian() && PageSwitches(*this, pTIP->nFilterIndex).median == 0)) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    std::unique_ptr<CMedian>& median = FilterStages(pTIP->nFilterIndex).median;
    if (!median) median = MakeStageObject<CMedian>();
    return RunBanded(*median, std::move(image), flags, pTIP->TrueSamplesPerPixel == 3 ? 3 : 1);
  });
}
