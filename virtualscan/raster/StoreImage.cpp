/*
 * Keeps the completed flag of a stored image in step with its content as bytes leave it.
 */
#include "virtualscan/raster/StoreImage.h"

uint32_t COxaStoreImage::Extract(void* dst, uint32_t len) {
  // Taken before the read, which may shrink the image.
  const uint32_t held = GetSize();
  const uint32_t n = COxaImageRaster::Extract(dst, len);
  if (GetSize() == 0 && len != held) m_Completed = false;
  return n;
}

bool COxaStoreImage::Discard() {
  m_Completed = false;
  return SetSize(0);
}
