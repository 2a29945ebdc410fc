/*
 * Packs an image's lines in place and logs a failure before handing it to the caller.
 */
#include "virtualscan/image/Packing.h"

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ImageRaster.h"

bool Packing1(COxaImageRaster& image) {
  if (image.GetSize() == 0) return true;
  if (image.PackLines()) return true;
  COxaLog::GetInstance()->WriteLine("COxaFilter::Packing1 image.SetPack1() failed!");
  return false;
}
