#pragma once
// Rasters for the image library's wrappers: pieces of generated pages, and plain gray pieces with
// a paper rectangle drawn on the backing.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "simulator/pages/PageGenerator.h"
#include "virtualscan/raster/ImageRaster.h"

namespace imagelibtest {

using m470sim::pages::PageGenerator;
using m470sim::pages::PixelFormat;

inline VSImageInfo PageInfo(const PageGenerator& page, uint32_t lines) {
  const PixelFormat f = page.Spec().format;
  const bool colour = f != PixelFormat::Gray8 && f != PixelFormat::Gray16;
  const bool wide = f == PixelFormat::Gray16 || f == PixelFormat::Rgb16LineOrder;
  const bool planes = f == PixelFormat::Rgb8LineOrder || f == PixelFormat::Rgb16LineOrder;
  VSImageInfo info = EmptyImageInfo();
  info.Width = page.Width();
  info.Height = lines;
  info.Bps = wide ? 16 : 8;
  info.Spp = colour ? 3 : 1;
  info.Order = planes ? LINE_ORDER : PIXEL_ORDER;
  info.Sync = planes ? page.LineBytes() / 3 : page.LineBytes();
  info.XRes = page.Spec().xres;
  info.YRes = page.Spec().yres;
  return info;
}

// Lines [first, first + count) of the page as a memory raster.
inline std::unique_ptr<COxaImageRaster> PieceOf(const PageGenerator& page, const std::vector<uint8_t>& bytes,
                                                uint32_t first, uint32_t count) {
  auto raster = std::make_unique<COxaImageRaster>();
  if (count == 0) return raster;
  if (!raster->CreateImageEx(PageInfo(page, count))) return nullptr;
  std::memcpy(raster->GetBuffer(), bytes.data() + size_t{first} * page.LineBytes(), size_t{count} * page.LineBytes());
  return raster;
}

// A gray piece of width x lines on the backing with paper over [x0, x1) x [y0, y1).
inline std::unique_ptr<COxaImageRaster> GrayPiece(uint32_t width, uint32_t lines, uint32_t x0, uint32_t x1,
                                                  uint32_t y0, uint32_t y1, uint32_t dpi) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = info.Sync = width;
  info.Height = lines;
  info.Bps = 8;
  info.Spp = 1;
  info.XRes = info.YRes = dpi;
  auto raster = std::make_unique<COxaImageRaster>();
  if (!raster->CreateImageEx(info)) return nullptr;
  uint8_t* p = raster->GetBuffer();
  for (uint32_t y = 0; y < lines; ++y) {
    for (uint32_t x = 0; x < width; ++x) p[size_t{y} * width + x] = x >= x0 && x < x1 && y >= y0 && y < y1 ? 230 : 40;
  }
  return raster;
}

}  // namespace imagelibtest
