// Clipping, packing and inversion against a plain reference that copies pixel by pixel, over
// gray, planar colour, pixel colour and 1-bit images with padded lines.
#include <gtest/gtest.h>

#include <random>

#include "BufferFixtures.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

// Runs the line operations over four image layouts and compares each result with one cut out of
// the source bytes by simple row copies. A Layout gives the shape, MakeImage fills it with
// repeatable random bytes, RasterOf loads it into a raster, and after the operation Bytes reads
// the raster back for comparison with Rows. The later tests cover descriptors that do not agree
// with their buffer, and inversion.
struct Layout {
  const char* name;
  uint32_t bps, spp, order;
  uint32_t width, height, sync;
};

// Each layout has padding at the end of its lines: 13 bytes in 16, 9 in 12 for each plane, 7 x 3 =
// 21 in 24, and 20 bits, or 3 bytes, in 4.
const Layout kLayouts[] = {
    {.name = "gray", .bps = 8, .spp = 1, .order = PIXEL_ORDER, .width = 13, .height = 5, .sync = 16},
    {.name = "planar colour", .bps = 8, .spp = 3, .order = LINE_ORDER, .width = 9, .height = 4, .sync = 12},
    {.name = "pixel colour", .bps = 8, .spp = 3, .order = PIXEL_ORDER, .width = 7, .height = 6, .sync = 24},
    {.name = "bilevel", .bps = 1, .spp = 1, .order = PIXEL_ORDER, .width = 20, .height = 3, .sync = 4},
};

struct Image {
  VSImageInfo info;
  std::vector<uint8_t> bytes;
};

// The fixed seed makes a failure repeatable. Padding bytes are random too, so padding that slips
// into a result shows up in the comparison.
Image MakeImage(const Layout& l, uint32_t seed) {
  Image image{EmptyImageInfo(), {}};
  image.info.Width = l.width;
  image.info.Height = l.height;
  image.info.Sync = l.sync;
  image.info.Bps = l.bps;
  image.info.Spp = l.spp;
  image.info.Order = l.order;
  // ImageLineBytes counts all planes of a line, so the planar layout gets 3 x 12 = 36 bytes a
  // line.
  image.bytes.resize(ImageLineBytes(image.info) * l.height);
  std::mt19937 random(seed);
  for (auto& b : image.bytes) b = static_cast<uint8_t>(random());
  return image;
}

std::unique_ptr<COxaImageRaster> RasterOf(const Image& image) {
  auto raster = std::make_unique<COxaImageRaster>();
  EXPECT_TRUE(raster->CreateImageEx(image.info));
  raster->Write(image.bytes.data(), static_cast<uint32_t>(image.bytes.size()));
  return raster;
}

// The vector is shrunk to what Read returned, so a short read fails the comparison by its length
// instead of being hidden by zeros.
std::vector<uint8_t> Bytes(COxaImageRaster& raster) {
  std::vector<uint8_t> bytes(raster.GetSize());
  raster.Seek(0, rst::OXA_SEEK_SET);
  bytes.resize(raster.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

// Bytes of the image as rows of `rows` × `keep` bytes, row r taken from source offset
// r × stride + start.
std::vector<uint8_t> Rows(const std::vector<uint8_t>& src, uint32_t rows, uint32_t stride, uint32_t start, uint32_t keep) {
  std::vector<uint8_t> out;
  for (uint32_t r = 0; r < rows; ++r) {
    // No bounds are checked here: the caller must make sure that the last row, start and keep
    // included, lies inside src.
    out.insert(out.end(), src.begin() + r * stride + start, src.begin() + r * stride + start + keep);
  }
  return out;
}

// In plane order each image line is three rows of Sync bytes, so row counts are the height times
// this number.
uint32_t Planes(const Layout& l) { return l.spp == 3 && l.order == LINE_ORDER ? 3 : 1; }
// Bytes of one pixel in one (plane) line.
uint32_t PixelBytes(const Layout& l) { return l.order == LINE_ORDER ? l.bps / 8 : l.spp * l.bps / 8; }

TEST(LineOps, ClipHorizontalKeepsTheColumnsAsAPlainCopyWould) {
  for (const Layout& l : kLayouts) {
    for (uint32_t x = 0; x <= 3; ++x) {
      // The third width reaches the right edge exactly, the largest clip still allowed.
      for (uint32_t w : {1u, 2u, l.width - x}) {
        SCOPED_TRACE(std::string(l.name) + " x=" + std::to_string(x) + " w=" + std::to_string(w));
        const Image image = MakeImage(l, x * 31 + w);
        auto raster = RasterOf(image);
        ASSERT_TRUE(raster->ClipHorizontal(x, w));
        // This must come before PixelBytes is used, which would give 1 / 8 = 0 for these images.
        if (l.bps == 1) {
          EXPECT_EQ(raster->Info().Width, l.width);  // 1-bit images are left as they are
          EXPECT_EQ(Bytes(*raster), image.bytes);
          continue;
        }
        // For pixel colour with x = 2 and w = 2, a row keeps 6 bytes from offset 6, and the new
        // Sync is 6: clipping drops the padding too.
        const uint32_t keep = w * PixelBytes(l);
        EXPECT_EQ(raster->Info().Width, w);
        EXPECT_EQ(raster->Info().Sync, keep);
        EXPECT_EQ(raster->Info().Height, l.height);
        EXPECT_EQ(raster->Info().Size, keep * l.height * Planes(l));
        EXPECT_EQ(Bytes(*raster), Rows(image.bytes, l.height * Planes(l), l.sync, x * PixelBytes(l), keep));
      }
    }
  }
}

TEST(LineOps, ClipHorizontalPastTheWidthFails) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const Image image = MakeImage(l, 1);
    auto raster = RasterOf(image);
    EXPECT_FALSE(raster->ClipHorizontal(1, l.width));
    // A clip of no columns still fails when it starts beyond the width, and the image must stay as
    // it was.
    EXPECT_FALSE(raster->ClipHorizontal(l.width + 1, 0));
    EXPECT_EQ(Bytes(*raster), image.bytes);
  }
}

TEST(LineOps, ClipVerticalKeepsTheLines) {
  for (const Layout& l : kLayouts) {
    for (uint32_t y = 0; y < l.height; ++y) {
      // A height of 0 is allowed and must leave no bytes; y + h reaches the full height at most.
      for (uint32_t h = 0; y + h <= l.height; ++h) {
        SCOPED_TRACE(std::string(l.name) + " y=" + std::to_string(y) + " h=" + std::to_string(h));
        const Image image = MakeImage(l, y * 7 + h);
        auto raster = RasterOf(image);
        ASSERT_TRUE(raster->ClipVertical(y, h));
        // The whole line with all planes is the unit here, so clipping from y = 1 in the planar
        // image skips 36 bytes, not 12.
        const uint32_t line = static_cast<uint32_t>(ImageLineBytes(image.info));
        EXPECT_EQ(raster->Info().Height, h);
        EXPECT_EQ(Bytes(*raster), Rows(image.bytes, h, line, y * line, line));
      }
    }
    auto raster = RasterOf(MakeImage(l, 0));
    EXPECT_FALSE(raster->ClipVertical(1, l.height));
  }
}

TEST(LineOps, PackLinesDropsThePadding) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const Image image = MakeImage(l, 5);
    auto raster = RasterOf(image);
    ASSERT_TRUE(raster->PackLines());
    // Bits are rounded up to whole bytes: 20 pixels of 1 bit give (20 + 7) / 8 = 3. Planar lines
    // count one sample a pixel, because each plane is packed by itself.
    const uint32_t packed = (l.bps * l.width * (l.spp == 3 && l.order == PIXEL_ORDER ? 3 : 1) + 7) / 8;
    EXPECT_EQ(raster->Info().Sync, packed);
    EXPECT_EQ(Bytes(*raster), Rows(image.bytes, l.height * Planes(l), l.sync, 0, packed));
  }
}

// Packing to 17 bytes would run into the next 16-byte line, so the call has to fail before any
// byte is moved.
TEST(LineOps, PackLinesRefusesLinesShorterThanTheirPixels) {
  Image image = MakeImage(kLayouts[0], 1);
  auto raster = RasterOf(image);
  raster->MutableInfo().Width = 17;  // 17 pixels do not fit 16-byte lines
  EXPECT_FALSE(raster->PackLines());
  EXPECT_EQ(Bytes(*raster), image.bytes);
}

TEST(LineOps, ADescriptorClaimingMoreLinesThanTheBufferHoldsIsRefused) {
  auto raster = RasterOf(MakeImage(kLayouts[0], 1));
  // The buffer now holds a single 16-byte line while the descriptor is set to claim five.
  // ClipVertical(2, 3) fits the claimed height, so only a check against the buffer size can refuse
  // it.
  ASSERT_TRUE(raster->SetSize(16));
  raster->MutableInfo().Height = 5;
  EXPECT_FALSE(raster->ClipHorizontal(1, 3));
  EXPECT_FALSE(raster->ClipVertical(2, 3));
  EXPECT_FALSE(raster->PackLines());
}

// Running through each length from 0 to 139 covers the empty buffer and tails of many sizes, where
// a loop working on several bytes at a time could stop early or run over.
TEST(LineOps, InvertComplementsEveryByteWhateverTheLength) {
  for (uint32_t n = 0; n < 140; ++n) {
    SCOPED_TRACE(n);
    COxaImageRaster raster;
    // The bytes come as two pieces, n / 2 and the rest, so the inversion has to cover both; for n
    // = 5 these are 2 and 3 bytes.
    std::unique_ptr<rst::COxaBufferBase> bytes = vstest::List({n / 2, n - n / 2}, 3);
    raster.PutContent(bytes);
    ASSERT_TRUE(raster.Invert());
    auto expected = vstest::Pattern(n, 3);
    for (auto& b : expected) b = static_cast<uint8_t>(~b);
    EXPECT_EQ(Bytes(raster), expected);
  }
}

}  // namespace
