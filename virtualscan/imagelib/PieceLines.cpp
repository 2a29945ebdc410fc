/*
 * Sizes rasters by whole lines, keeping byte size and height in step.
 */
#include "virtualscan/imagelib/PieceLines.h"

bool CutToHeight(COxaImageRaster& piece, uint32_t height) {
  const VSImageInfo& info = piece.GetImageInfo();
  if (height >= info.Height) return true;
  if (height == 0) return piece.SetSize(0);
  // Cutting 100 lines of 7440 bytes to 98 keeps 729120 bytes; a raster holding fewer than that is
  // refused.
  const uint64_t bytes = ImageLineBytes(info) * height;
  if (bytes > piece.GetSize() || !piece.SetSize(static_cast<uint32_t>(bytes))) return false;
  piece.MutableInfo().Height = height;
  return true;
}

bool CreateLines(COxaImageRaster& raster, const VSImageInfo& geometry, uint32_t height) {
  VSImageInfo info = geometry;
  info.StructSize = kVSImageInfoSize;
  info.Image = nullptr;
  info.Size = 0;
  info.Height = height;
  return raster.CreateImageEx(info);
}
