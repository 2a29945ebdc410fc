/*
 * Moves a window to a multi-level composition and then sets its depth, which is not written when
 * the composition write fails.
 */
#include "virtualscan/cdb/WindowPages.h"

bool COxaWindowData::SetMultiLevel(uint32_t bitsPerPixel) {
  const bool color = GetDataContent(WindowField::ImageComposition) == kCompositionColor;
  return SetDataContent(WindowField::ImageComposition, color ? kCompositionColor : kCompositionGray) &&
         SetDataContent(WindowField::BitsPerPixel, bitsPerPixel);
}
