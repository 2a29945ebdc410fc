// Packing an image's lines to their least whole-byte length, for every layout the chains meet.
#include <gtest/gtest.h>

#include <vector>

#include "virtualscan/image/Packing.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

// Gives each layout two image lines with padding at their ends, packs them in place with Packing1
// and checks that the padding is gone. Sync is the line length before packing and packedSync the
// least whole-byte length after it. The filling r * 16 + i is different for each byte as long as
// sync is at most 16, so a byte taken from the padding or from another row shows.
struct PackCase {
  const char* what;
  uint32_t width, bps, spp, order, sync, packedSync;
};

TEST(Packing, LinesPackToTheirLeastLength) {
  // The 1-bit case rounds up: 10 pixels need 10 bits, so 2 bytes.
  const PackCase cases[] = {
      {.what = "gray", .width = 5, .bps = 8, .spp = 1, .order = PIXEL_ORDER, .sync = 8, .packedSync = 5},
      {.what = "colour", .width = 5, .bps = 8, .spp = 3, .order = PIXEL_ORDER, .sync = 16, .packedSync = 15},
      {.what = "colour planes", .width = 5, .bps = 8, .spp = 3, .order = LINE_ORDER, .sync = 8, .packedSync = 5},
      {.what = "1-bit", .width = 10, .bps = 1, .spp = 1, .order = PIXEL_ORDER, .sync = 4, .packedSync = 2},
      {.what = "16-bit", .width = 3, .bps = 16, .spp = 1, .order = PIXEL_ORDER, .sync = 8, .packedSync = 6},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.what);
    VSImageInfo info = EmptyImageInfo();
    info.Width = c.width;
    info.Height = 2;
    info.Bps = c.bps;
    info.Spp = c.spp;
    info.Order = c.order;
    info.Sync = c.sync;
    COxaImageRaster image;
    ASSERT_TRUE(image.CreateImageEx(info));
    // In LINE_ORDER each colour has a row of its own, so 2 lines make 6 rows: 48 bytes go in and
    // 30 are expected.
    const uint32_t rows = 2 * (c.order == LINE_ORDER ? 3 : 1);
    std::vector<uint8_t> bytes(size_t{rows} * c.sync), expected;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t i = 0; i < c.sync; ++i) bytes[r * c.sync + i] = static_cast<uint8_t>(r * 16 + i);
      for (uint32_t i = 0; i < c.packedSync; ++i) expected.push_back(static_cast<uint8_t>(r * 16 + i));
    }
    image.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(Packing1(image));
    EXPECT_EQ(image.Info().Sync, c.packedSync);
    ASSERT_EQ(image.GetSize(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(image.GetBuffer(), image.GetBuffer() + image.GetSize()), expected);
  }
  COxaImageRaster empty;
  EXPECT_TRUE(Packing1(empty));
}

}  // namespace
