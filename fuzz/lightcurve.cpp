// The light-curve cache file lies in the user's application-data folder, where anything may be put:
// the reader loads a file whole or not at all, and a loaded curve corrects a shading line only
// inside both lines.
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "virtualscan/calibration/LightCurve.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

COxaImageRaster Line(uint32_t width, uint32_t spp, uint16_t level) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Height = 1;
  info.Bps = 16;
  info.Spp = spp;
  info.Order = spp == 3 ? LINE_ORDER : PIXEL_ORDER;
  info.Sync = 2 * width;
  info.XRes = 300;
  COxaImageRaster r;
  r.CreateImageEx(info);
  std::vector<uint16_t> v(r.GetSize() / 2, level);
  std::memcpy(r.GetBuffer(), v.data(), r.GetSize());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  CLightCurveAdjustData curve;
  const bool loaded = curve.LoadBytes({data, size});
  fuzz::Check(loaded || curve.Curves().empty());
  for (const CLightCurve& c : curve.Curves()) {
    fuzz::Check(c.values.size() == uint64_t{c.header.wSpp == 3 ? 3u : 1u} * c.header.dwCount);
    // No entry holds more values than the file had bytes.
    fuzz::Check(c.values.size() <= size);
  }
  for (const uint32_t spp : {1u, 3u}) {
    for (uint32_t side = 0; side < 2; ++side) {
      COxaImageRaster black = Line(7, spp, 100), white = Line(9, spp, 3000);
      curve.AdjustData(black, white, side, spp == 1 ? 2 : 0, 0);
      curve.AdjustData(black, white, side, 0, 1);
    }
  }
  return 0;
}
