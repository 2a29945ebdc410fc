// FltClip: the scan cut to the area the application asked for.

#include <algorithm>

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"

OxaDriverC::ImagePtr OxaDriverC::FltClip(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image) return image;
  const int32_t validWidth = pTIP->DpiImageSensorValidWidth;
  if (pTIP->IsSkewCorrect() || pTIP->IsAutoSize()) {
    // The size and deskew stages work on the full scan; only the sensor's dead pixels go.
    if (validWidth > 0 && validWidth < image->Width()) image->SetWidth(validWidth);
    return image;
  }
  if ((flags & kWholePage) && pTIP->UpperOffset > 0) image->DeleteLines(0, pTIP->UpperOffset);
  if (pTIP->XPosition > 0) image->CutLeft(std::min(pTIP->XPosition, image->Width()));
  // Never wider than the pixels the line still holds from the first one kept.
  const int32_t start = std::clamp((validWidth - pTIP->ScanPageWidth) / 2, 0, image->Width());
  if (start > 0) image->CutLeft(start);
  if (pTIP->AddScaleWidth > 0) image->SetWidth(std::min(pTIP->AddScaleWidth, image->Width()));
  image->Realign(4, 0);
  // Only the page's first piece holds its top lines.
  if ((flags & kFirstPiece) && pTIP->YPosition > 0) image->DeleteLines(0, pTIP->YPosition);
  if (pTIP->AddScaleLength > 0 && pTIP->AddScaleLength < image->Height()) {
    image->SetHeight(pTIP->AddScaleLength);
    pTIP->ImageLength = pTIP->AddScaleLength;
  }
  return image;
}
