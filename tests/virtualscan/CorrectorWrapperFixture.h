#pragma once
// The correcting and output wrappers over the staged image library: a fresh sysroot with the
// library installed, generated pages cut into rasters, and rasters joined back into pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/ImageLibraryFixture.h"

namespace imagelibtest {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageSpec;

class CorrectorWrappers : public ::testing::Test {
 protected:
  void SetUp() override { m_Sysroot.InstallStage(); }
  m470test::TestSysroot m_Sysroot;
};

// The lines of a raster, and its descriptor's geometry.
struct Lines {
  uint32_t width = 0, height = 0, sync = 0, bps = 0, spp = 0;
  std::vector<uint8_t> bytes;

  void Append(COxaImageRaster& raster) {
    if (raster.GetSize() == 0) return;
    const VSImageInfo& info = raster.GetImageInfo();
    width = info.Width, sync = info.Sync, bps = info.Bps, spp = info.Spp;
    height += info.Height;
    const uint8_t* p = raster.GetBuffer();
    bytes.insert(bytes.end(), p, p + ImageLineBytes(info) * info.Height);
  }
};

// A raster of the given lines of `bytes` (lineBytes each) with the page's descriptor.
inline std::unique_ptr<COxaImageRaster> RasterOf(VSImageInfo info, const uint8_t* bytes, uint32_t lines) {
  auto raster = std::make_unique<COxaImageRaster>();
  if (lines == 0) return raster;
  info.Height = lines;
  info.Image = nullptr;
  info.Size = 0;
  if (!raster->CreateImageEx(info)) return nullptr;
  std::memcpy(raster->GetBuffer(), bytes, ImageLineBytes(info) * lines);
  return raster;
}

inline PageSpec SmallPage(DocumentKind kind, PixelFormat format, uint32_t res) {
  PageSpec spec;
  spec.document.kind = kind;
  spec.format = format;
  spec.xres = spec.yres = res;
  spec.paperWidthMm = 50;
  spec.paperLengthMm = 40;
  spec.imageWidth = static_cast<uint32_t>(60 * res / 25.4);
  return spec;
}

}  // namespace imagelibtest
