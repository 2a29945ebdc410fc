#pragma once
// A stored page (or side) image of the driver-side stage. m_Completed is set by its owner when the
// last piece has been added, and cleared by Discard or by an Extract that empties the image with a
// request of another size than it held.

#include "virtualscan/raster/ImageRaster.h"

class COxaStoreImage : public COxaImageRaster {
 public:
  COxaStoreImage() = default;

  uint32_t Extract(void* dst, uint32_t len) override;
  bool Discard();

  bool m_Completed = false;
};
