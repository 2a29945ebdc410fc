// The punch-hole stage and the outline mask: holes filled with the paper around them, and the
// backing outside a sheet's outline whitened (makerlibs/Kestrum, makerlibs/roruz).

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/ImgDeleteHole.h"
#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/PipelineStages.h"

using ImagePtr = OxaDriverC::ImagePtr;

namespace {

constexpr int32_t kDeleteHoleRequestTag = 1891;
constexpr int32_t kHoleLevel = 128;

// A refusal of the hole library leaves the stage with its reason (IpGetLastError: 8 is -4500,
// anything else -4433), or -4433 when it gave none.
void CheckHoleResult(const CImgDeleteHole& hole, int32_t result) {
  if (result >= 0) return;
  hole.CheckError();
  OXA_THROW(ZIZ_ERR_SOFTWARE);
}

int32_t TipRationalInteger(const TipRational& r) { return r.Denominator > 0 ? r.Numerator / r.Denominator : 0; }

// The hole images as the library takes them, bi-level with a set bit for ink. With deskew on the
// device reads every black-and-white image in gray (the page is straightened before it is made
// bi-level), the hole images too: such an image is cut at the hole scan's level here. `made`
// holds the bi-level copy.
CImageInfo* BiLevelHoleImage(CImageInfo* image, OxaDriverC::ImagePtr& made) {
  if (!image || image->Bps() == 1 || image->Bps() != 8 || image->Spp() != 1) return image;
  made = std::make_unique<CImageInfo>(image->Width(), image->Height(), 1, 1, 0);
  if (!made->GetPtr()) OXA_THROW(ZIZ_ERR_NOMEM);
  made->SetResolution(image->XRes(), image->YRes());
  CBinalise binariser(0, kHoleLevel, -1);
  if (binariser.Process(*made, *image) != 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
  // The binariser sets the bit for paper.
  made->MarkWhiteIsZero(false);
  made->SetWhiteIsZero(true);
  return made.get();
}

}  // namespace

ImagePtr OxaDriverC::FltDeleteHole(ImagePtr image, CTIP* pTIP, CMultiScanList* list) {
  if (!image || !pTIP->IsDeleteHole()) return image;
  if (pTIP->IsDeleteHoleAlone()) {
    CImgDeleteHole hole;
    CheckHoleResult(hole, pTIP->IsFixedMode() ? hole.DeleteHoleEx(*image) : hole.DeleteHole(*image));
    return image;
  }
  if (!list) return image;
  ImagePtr frontBits, backBits;
  CImageInfo* front = BiLevelHoleImage(list->GetImage(kDeleteHoleRequestTag, 0), frontBits);
  CImageInfo* back = BiLevelHoleImage(list->GetImage(kDeleteHoleRequestTag, 1), backBits);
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
