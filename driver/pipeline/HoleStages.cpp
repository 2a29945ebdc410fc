// The punch-hole stage and the outline mask: holes filled with the paper around them, and the
// backing outside a sheet's outline whitened (makerlibs/Kestrum, makerlibs/roruz).

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/ImgDeleteHole.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/PipelineStages.h"

using ImagePtr = OxaDriverC::ImagePtr;

namespace {

constexpr int32_t kDeleteHoleRequestTag = 1891;

// A refusal of the hole library leaves the stage with its reason (IpGetLastError: 8 is -4500,
// anything else -4433), or -4433 when it gave none.
void CheckHoleResult(const CImgDeleteHole& hole, int32_t result) {
  if (result >= 0) return;
  hole.CheckError();
  OXA_THROW(ZIZ_ERR_SOFTWARE);
}

int32_t TipRationalInteger(const TipRational& r) { return r.Denominator > 0 ? r.Numerator / r.Denominator : 0; }

}  // namespace

ImagePtr OxaDriverC::FltDeleteHole(ImagePtr image, CTIP* pTIP, CMultiScanList* list) {
  if (!image || !pTIP->IsDeleteHole()) return image;
  if (pTIP->IsDeleteHoleAlone()) {
    CImgDeleteHole hole;
    CheckHoleResult(hole, pTIP->IsFixedMode() ? hole.DeleteHoleEx(*image) : hole.DeleteHole(*image));
    return image;
  }
  if (!list) return image;
  CImageInfo* front = list->GetImage(kDeleteHoleRequestTag, 0);
  CImageInfo* back = list->GetImage(kDeleteHoleRequestTag, 1);
  if (!front && !back) return image;
  CImgDeleteHole hole;
  if (front && back) {
    // The other side's image confirms the holes; this side's image is the mask.
    const bool frontSide = pTIP->IsFrontSide();
    CheckHoleResult(hole, hole.DeleteHoleWithPair(*image, frontSide ? *back : *front, frontSide ? *front : *back));
  } else {
    CheckHoleResult(hole, hole.Process(*image, front ? *front : *back));
  }
  return image;
}

ImagePtr OxaDriverC::FltMask(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image || !IsWholePage(flags) || pTIP->CropDetect == 0) return image;
  return RunGuardedStage(image, [&] {
    // The library reads 1-bit data white-is-zero.
    const bool turned = image->Bpp() == 1 && !image->IsWhiteIsZero();
    if (turned) image->SetWhiteIsZero(true);
    if (image->XRes() <= 0 || image->YRes() <= 0) {
      image->SetResolution(TipRationalInteger(pTIP->XResolution), TipRationalInteger(pTIP->YResolution));
    }
    auto outline = MakeStageObject<CDetectOutline>();
    outline->SetMask(GetMaskLevel(), GetMaskOffset());
    int32_t first = 0, second = 0;
    GetSizeDetectLevels(first, second);
    outline->SetSizeLevels(first, second);
    if (outline->Detect(*image->GetInfo())) outline->Mask(*image->GetInfo());
    if (turned) image->SetWhiteIsZero(false);
    return std::move(image);
  });
}
