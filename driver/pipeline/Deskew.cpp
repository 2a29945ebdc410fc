// FltDeskew: the slanted page straightened, by the device's corner record (the rotation library)
// or by the slant measured on the page (the slant library, and for frame detection the free
// rotation). A deskew that fails is no error: the page is clipped as if deskew had not been asked.
// An error inside the stage returns the page it holds at that moment, without deskew.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/imagelibs/ImageRotate.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/PipelineStages.h"
#include "framework/SDKErrors.h"

using ImagePtr = OxaDriverC::ImagePtr;

namespace {

// The slant library is not re-entrant; the filter thread and a preview or re-scan thread may
// deskew at the same time.
std::mutex g_SlantLibraryLock;

// Columns at the right end painted black, where the sensor's last pixels may show light.
constexpr int32_t kRightColumns = 3;

ImagePtr NewImage(int32_t width, int32_t sync, int32_t height, const CImageInfo& like) {
  ImagePtr image(new (std::nothrow) CImageInfo());
  if (!image) OXA_THROW(ZIZ_ERR_NOMEM);
  image->Create(width, sync, height, like.Bps(), like.Spp(), like.Order());
  image->SetResolution(like.XRes(), like.YRes());
  if (like.IsWhiteIsZero()) {
    image->SetWhiteIsZero(true);
  }
  return image;
}

// The page copied into one of `length` lines, the added lines 0.
ImagePtr Lengthened(const CImageInfo& page, int32_t length) {
  ImagePtr longer = NewImage(page.Width(), page.Sync(), length, page);  // cleared
  std::memcpy(longer->GetPtr(), page.GetPtr(), std::min(page.GetSize(), longer->GetSize()));
  return longer;
}

void PaintRightColumns(CImageInfo& image) {
  const int32_t columns = std::min(kRightColumns, image.Width());
  for (int32_t k = 1; k <= columns; ++k) image.FillColumn(image.Width() - k, 0, image.Height(), 0);
}

}  // namespace

ImagePtr OxaDriverC::FltDeskew(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list) {
  if (!image || !pTIP->IsSkewCorrect()) return image;
  // The page's white-is-zero mark while the library has the page its way.
  bool markChanged = false, savedMark = false;
  ImagePtr output;  // what the slant path builds; deleted on any way out
  bool mirrored = false;
  try {
    if (pTIP->IsUsedImageRot()) {
      WriteTraceLog("IsSkewCorrect && IsUsedImageRot");
      DebugDump(image.get(), "DebugBeforeImageRot");
      const DESKEW_INFO* record = pTIP->lpDeskewInfo;
      if (!record || record->isPrecise == 0) {
        WriteTraceLog("Error:pTIP->lpDeskewInfo->isPrecise == false");
        OXA_THROW(ZIZ_ERR_SOFTWARE);
      }
      const bool fitRight = pTIP->IsFrontSide() && pTIP->IsDeskewMirror();
      CImageRotate rotate(this);
      const int32_t resolution = image->XRes() > 0 ? image->XRes() : pTIP->XResolution.Numerator;
      rotate.SetInfo(*record, resolution, fitRight ? 1 : 0);
      bool failed = false;
      if (pTIP->IsAutoSize()) {
        if (rotate.IpFuncEx(image) != 0) {
          WriteTraceLog("quendl.IpFuncEx failed");
          failed = true;
        }
        pTIP->AddScaleWidth = image->Width();
        pTIP->AddScaleLength = image->Height();
      } else if (rotate.IpFunc(image) == 0) {
        // The window's size, the sheet at its origin (its right end for a folded sheet's front).
        const int32_t trueWidth = pTIP->TrueImageWidth > 0 ? pTIP->TrueImageWidth : image->Width();
        const int32_t trueLength = pTIP->TrueImageLength > 0 ? pTIP->TrueImageLength : image->Height();
        if (fitRight && trueWidth < image->Width()) image->CutLeft(image->Width() - trueWidth);
        pTIP->TrueImageWidth = std::min(trueWidth, image->Width());
        image->SetWidth(pTIP->TrueImageWidth);
        image->Realign(4, 0);
        pTIP->TrueImageLength = std::min(trueLength, image->Height());
        image->SetHeight(pTIP->TrueImageLength);
        DebugDump(image.get(), "DebugAfterImageRot");
      } else {
        WriteTraceLog("quendl.IpFunc failed");
        failed = true;
      }
      if (failed) {
        pTIP->ScannerState &= ~SS_SKEW_CORRECT;
        WriteTraceLog("Deskew failed. Call ClipFirst");
        image = FltClip(std::move(image), pTIP, flags, list);
        if (!image) OXA_THROW(ZIZ_ERR_NOMEM);
        DebugDump(image.get(), "DebugDeskew");
      }
      pTIP->ImageWidth = image->Width();
      pTIP->ImageLength = image->Height();
      DebugDump(image.get(), "DebugAfterImageRot");
      return image;
    }

    // By the slant measured on the page.
    if (!pTIP->IsAutoSize() && pTIP->ImageLength > image->Height()) image = Lengthened(*image, pTIP->ImageLength);
    PaintRightColumns(*image);
    if (pTIP->IsFrontSide() && pTIP->IsDeskewMirror()) mirrored = image->Mirror() != 0;
    const bool whiteIsZero = image->IsWhiteIsZero();
    const bool bits = image->Bps() == 1;
    if (bits) {
      markChanged = true;
      savedMark = whiteIsZero;
      image->SetBlackIsZero(true);
    }
    output = image->CreateCompatible();  // cleared
    if (!output) OXA_THROW(ZIZ_ERR_NOMEM);
    int32_t result = 0, trueWidth = 0, trueLength = 0;
    double slant = 0.0;
    {
      std::lock_guard<std::mutex> lock(g_SlantLibraryLock);
      DebugDump(image.get(), "DebugDeskew");
      CRemSlant remover;
      remover.SetMode(*image, false);
      result = remover.Process(*output, *image);
      trueWidth = remover.GetWidth();
      trueLength = remover.GetHeight();
      slant = remover.GetSlant();
    }
    if (ReadFilterValue("DebugDeskewError", 0) != 0 || result != 0) {
      if (mirrored) image->Mirror();
      mirrored = false;
      output.reset();
      image->SetWhiteIsZero(whiteIsZero);
      markChanged = false;
      pTIP->ScannerState &= ~SS_SKEW_CORRECT;
      image = FltClip(std::move(image), pTIP, flags, list);
      if (!image) OXA_THROW(ZIZ_ERR_NOMEM);
      DebugDump(image.get(), "DebugDeskew");
    } else if (pTIP->IsDetectWaku()) {
      output->SetWhiteIsZero(whiteIsZero);
      DebugDump(output.get(), "DebugDeskew");
      // Frame detection keeps the whole scan, turned about its centre.
      image->SetWhiteIsZero(whiteIsZero);
      markChanged = false;
      ImagePtr turned = output->CreateCompatible();
      if (!turned) OXA_THROW(ZIZ_ERR_NOMEM);
      output.reset();
      CQuendl rotation;
      rotation.SetAngle(slant);
      if (rotation.Process(*turned, *image) != 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
      image = std::move(turned);
      pTIP->ScannerState &= ~SS_SKEW_CORRECT;
      image = FltClip(std::move(image), pTIP, flags, list);
      if (!image) OXA_THROW(ZIZ_ERR_NOMEM);
      if (mirrored) image->Mirror();
      mirrored = false;
      DebugDump(image.get(), "DebugDeskew");
    } else {
      output->SetWhiteIsZero(whiteIsZero);
      DebugDump(output.get(), "DebugDeskew");
      image = std::move(output);
      markChanged = false;
      if (pTIP->IsAutoSize()) {
        pTIP->TrueImageWidth = trueWidth;
        pTIP->TrueImageLength = trueLength;
        WriteTraceLogF("FLTSkewCorrection  TrueWidth=%d, TrueLength=%d", trueWidth, trueLength);
      }
      const int32_t width = pTIP->TrueImageWidth > 0 ? std::min(pTIP->TrueImageWidth, image->Width()) : image->Width();
      image->SetWidth(width);
      image->Realign(4, 0);
      if (pTIP->TrueImageLength > 0) image->SetHeight(std::min(pTIP->TrueImageLength, image->Height()));
      if (pTIP->IsAutoSize()) {
        pTIP->TrueImageWidth = image->Width();
        pTIP->TrueImageLength = image->Height();
      }
      if (mirrored) image->Mirror();
      mirrored = false;
      DebugDump(image.get(), "DebugDeskew");
    }
    pTIP->ImageWidth = image->Width();
    pTIP->ImageLength = image->Height();
  } catch (int32_t) {
  } catch (const std::bad_alloc&) {
    WriteTraceLog("FltDeskew : ZIZ_ERR_NOMEM");
  }
  // An error leaves work undone: the page goes on as it is, its polarity and mirror restored.
  if (image && markChanged) image->SetWhiteIsZero(savedMark);
  if (image && mirrored) image->Mirror();
  return image;
}
