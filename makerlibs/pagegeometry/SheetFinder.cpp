/*
 * Runs the edge tracker over a raster and repackages its result as a FoundSheet. Rasters of 8 bits
 * and more are described in place and fed whole; 1-bit ones are first expanded to 8-bit levels and
 * fed in strips from top to bottom. The tracker gets the full page size at construction, and
 * Compute comes after the last Feed.
 */
#include "makerlibs/pagegeometry/SheetFinder.h"

#include <algorithm>
#include <vector>

#include "makerlibs/roruz/EdgeTracker.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/ImageAccess.h"

namespace pagegeometry {

namespace {

constexpr int32_t kStripLines = 32;

RorUzImageInfo Describe(uint8_t* data, int64_t pitch, int32_t width, int32_t height, uint32_t spp, uint32_t order,
                        int32_t xres, int32_t yres) {
  RorUzImageInfo info{};
  info.StructSize = sizeof(RorUzImageInfo);
  info.Image = data;
  info.Width = static_cast<uint32_t>(width);
  info.Height = static_cast<uint32_t>(height);
  info.Sync = static_cast<uint32_t>(pitch);
  // In line order each line holds three planes of `pitch` bytes, so a pitch of 100 and 10 lines
  // give 3000 bytes.
  info.Size = static_cast<uint32_t>(pitch * height * (order == kRorUzLineOrder ? 3 : 1));
  info.Bps = 8;
  info.Spp = spp;
  info.Order = order;
  info.XRes = static_cast<uint32_t>(xres > 0 ? xres : 0);
  info.YRes = static_cast<uint32_t>(yres > 0 ? yres : 0);
  return info;
}

}  // namespace

std::optional<FoundSheet> FindSheet(const Raster& raster, int32_t xres, int32_t yres, bool setBitIsWhite) {
  if (!IsUsable(raster)) return std::nullopt;
  const uint32_t rx = xres > 0 ? static_cast<uint32_t>(xres) : 0, ry = yres > 0 ? static_cast<uint32_t>(yres) : 0;
  try {
    roruz::EdgeTracker tracker(static_cast<uint32_t>(raster.width), static_cast<uint32_t>(raster.height), rx, ry);
    if (raster.bits == 1) {
      // Strips of levels in a buffer kept by the thread from page to page.
      thread_local std::vector<uint8_t> strip;
      strip.resize(static_cast<size_t>(raster.width) * kStripLines);
      for (int32_t y = 0; y < raster.height; y += kStripLines) {
        // The last strip may be short: 70 lines are fed as 32, 32 and 6, so levels left over from
        // earlier strips are not described.
        const int32_t lines = std::min(kStripLines, raster.height - y);
        for (int32_t k = 0; k < lines; ++k) LineLevels(raster, y + k, strip.data() + size_t(k) * raster.width, setBitIsWhite);
        const RorUzImageInfo info = Describe(strip.data(), raster.width, raster.width, lines, 1, 0, xres, yres);
        tracker.Feed(roruz::ImageView(&info));
      }
    } else {
      const bool planar = raster.bits == kPlanarColour;
      const RorUzImageInfo info = Describe(raster.data, raster.pitch, raster.width, raster.height,
                                           raster.bits == 8 ? 1 : 3, planar ? kRorUzLineOrder : 0, xres, yres);
      tracker.Feed(roruz::ImageView(&info));
    }
    const roruz::SideResult side = tracker.Compute(roruz::DeviceMeasure{});
    FoundSheet found;
    found.corners = side.corners;
    found.slant = side.slant;
    found.rect = side.rect;
    // Row by row, not around the outline: IsSheetQuad in Turn.cpp expects this order and swaps the
    // last two itself.
    const RorUzPoint points[4] = {side.corners.leftTop, side.corners.rightTop, side.corners.leftBottom,
                                  side.corners.rightBottom};
    for (int i = 0; i < 4; ++i) found.quad.p[i] = {double(points[i].x), double(points[i].y)};
    return found;
  } catch (const roruz::Failure&) {
    // Only the tracker library's own failure type means no sheet; other exceptions, such as a
    // failed allocation of the strip, go on to the caller.
    return std::nullopt;
  }
}

}  // namespace pagegeometry
