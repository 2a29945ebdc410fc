// The image functions exported for other programs, called as another program calls them: rasters
// made from descriptors, sRGB, resizing, BMP files, and refusals of bad handles and sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/ImageEntryPoints.h"
#include "virtualscan/image/StretchKernels.h"
#include "platform/registry/Registry.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the exported image functions through handles and descriptors. VSCreateImageRaster fills
// in the caller's descriptor, and the tests then write and read pixels straight through the
// address and line stride it holds, while VSFilter, VSResize and the save functions get the handle
// alone. A result of 1 means done and 0 refused, except that filter mode 2 copies the pixels and
// still returns 0. Released, null and foreign handles are turned down.
VSImageInfo Descriptor(uint32_t width, uint32_t height, uint32_t bps, uint32_t spp) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Height = height;
  info.Bps = bps;
  info.Spp = spp;
  info.XRes = info.YRes = 300;
  return info;
}

// A handle with its descriptor as VSCreateImageRaster wrote it back.
struct Handle {
  VSHANDLE handle = nullptr;
  VSImageInfo info{};
  Handle(uint32_t width, uint32_t height, uint32_t bps, uint32_t spp) : info(Descriptor(width, height, bps, spp)) {
    handle = VSCreateImageRaster(&info);
  }
  // Also runs after a refused creation, when the handle is still null; releasing null has to be
  // harmless.
  ~Handle() { VSReleaseHandle(handle); }
  // A copy would release the same raster and leave the other object with a dead handle and image
  // address.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Steps by Sync and not by the width in bytes, because lines are padded: 100 pixels of 1 bit
  // need 13 bytes but take 16.
  uint8_t* Line(uint32_t y) const { return info.Image + size_t{y} * info.Sync; }
};

class ImageEntryPoints : public ::testing::Test {
 protected:
  static void SetFilterValue(const char* name, uint32_t value) { vstest::SetFilterValue(name, value); }

  m470test::TestSysroot m_Sysroot;
};

TEST_F(ImageEntryPoints, CreateWritesBackAddressSyncAndSize) {
  Handle image(100, 10, 1, 1);
  ASSERT_NE(image.handle, nullptr);
  // The descriptor left Sync unset; 13 bytes of pixels are rounded up to 16, and ten such lines
  // make the 160 of Size.
  EXPECT_EQ(image.info.Sync, 16u);
  EXPECT_EQ(image.info.Size, 160u);
  ASSERT_NE(image.info.Image, nullptr);
  EXPECT_EQ(image.info.StructSize, kVSImageInfoSize);
  for (uint32_t i = 0; i < 160; ++i) ASSERT_EQ(image.info.Image[i], 0) << i;
}

TEST_F(ImageEntryPoints, CreateRefusesBadDescriptors) {
  EXPECT_EQ(VSCreateImageRaster(nullptr), nullptr);
  VSImageInfo info = Descriptor(100, 10, 8, 1);
  // The other fields are valid, so the refusal comes from the structure size alone.
  info.StructSize = 52;
  EXPECT_EQ(VSCreateImageRaster(&info), nullptr);
  info = Descriptor(100, 0, 8, 1);
  EXPECT_EQ(VSCreateImageRaster(&info), nullptr);
  // One line would take 0x7FFFFFFF x 3 = 6442450941 bytes, more than 32 bits can hold; a wrapped
  // product must not pass as a smaller size.
  info = Descriptor(0x7FFFFFFF, 1, 8, 3);
  EXPECT_EQ(VSCreateImageRaster(&info), nullptr);
}

TEST_F(ImageEntryPoints, FilterConvertsColourToSRGBInTheDestination) {
  Handle source(2, 1, 8, 3), destination(2, 1, 8, 3);
  const uint8_t pixels[] = {255, 0, 0, 0, 0, 255};
  std::memcpy(source.Line(0), pixels, sizeof pixels);
  EXPECT_EQ(VSFilter(VS_FILTER_SRGB, destination.handle, source.handle), 1);
  // The first byte is (807 x 255 + 512) / 1024 = 201: factors count in 1024ths and 512 rounds to
  // nearest.
  EXPECT_EQ(Bytes(destination.Line(0), destination.Line(0) + 6), (Bytes{201, 9, 16, 3, 0, 252}));
  EXPECT_EQ(Bytes(source.Line(0), source.Line(0) + 6), Bytes(pixels, pixels + 6));
}

TEST_F(ImageEntryPoints, FilterFollowsTheFilterKeysMatrixAndCancel) {
  Handle source(1, 1, 8, 3), destination(1, 1, 8, 3);
  const uint8_t pixel[] = {100, 50, 200};
  std::memcpy(source.Line(0), pixel, 3);
  // Output R = 2 × G, G = B, B = R − B (clamped at 0).
  const struct {
    const char* name;
    uint32_t value;
  } matrix[] = {{"FeederSRGB00", 0}, {"FeederSRGB01", 2048}, {"FeederSRGB02", 0},
                {"FeederSRGB10", 0}, {"FeederSRGB11", 0},    {"FeederSRGB12", 1024},
                {"FeederSRGB20", 1024}, {"FeederSRGB21", 0}, {"FeederSRGB22", static_cast<uint32_t>(-1024)}};
  // Stored before "CustomSRGB" is set, to show that the matrix values have no effect until that
  // switch is on.
  for (const auto& m : matrix) SetFilterValue(m.name, m.value);
  EXPECT_EQ(VSFilter(VS_FILTER_SRGB, destination.handle, source.handle), 1);
  // "CustomSRGB" still 0: the built-in matrix, (807·100 + 204·50 + 11·200 + 512) / 1024 = 91 ...
  EXPECT_EQ(Bytes(destination.Line(0), destination.Line(0) + 3), (Bytes{91, 49, 201}));
  SetFilterValue("CustomSRGB", 1);
  EXPECT_EQ(VSFilter(VS_FILTER_SRGB, destination.handle, source.handle), 1);
  // R is 2048 x 50 / 1024 = 100, and B is 100 - 200, held at 0. The same handles are used again,
  // so changed values count from the next call.
  EXPECT_EQ(Bytes(destination.Line(0), destination.Line(0) + 3), (Bytes{100, 200, 0}));
  // "CustomSRGB" is still 1 here: cancelling wins over the custom matrix, and the pixel is copied
  // with a result of 1.
  SetFilterValue("CancelSRGB", 1);
  EXPECT_EQ(VSFilter(VS_FILTER_SRGB, destination.handle, source.handle), 1);
  EXPECT_EQ(Bytes(destination.Line(0), destination.Line(0) + 3), Bytes(pixel, pixel + 3));
}

TEST_F(ImageEntryPoints, FilterWithAnotherModeOnlyCopies) {
  Handle source(4, 2, 8, 1), destination(4, 2, 8, 1);
  for (uint32_t i = 0; i < source.info.Size; ++i) source.info.Image[i] = static_cast<uint8_t>(i + 1);
  // The result 0 does not mean an untouched destination here: the pixels are copied all the same.
  EXPECT_EQ(VSFilter(2, destination.handle, source.handle), 0);
  EXPECT_EQ(Bytes(destination.info.Image, destination.info.Image + destination.info.Size),
            Bytes(source.info.Image, source.info.Image + source.info.Size));
  // Gray images pass the sRGB mode unchanged.
  EXPECT_EQ(VSFilter(VS_FILTER_SRGB, destination.handle, source.handle), 1);
  EXPECT_EQ(destination.info.Image[0], 1);
}

TEST_F(ImageEntryPoints, FilterRefusesADestinationSmallerThanTheSource) {
  Handle source(64, 64, 8, 3), destination(8, 8, 8, 3);
  std::memset(source.info.Image, 0x5A, source.info.Size);
  EXPECT_EQ(VSFilter(VS_FILTER_SRGB, destination.handle, source.handle), 0);
  EXPECT_EQ(VSFilter(2, destination.handle, source.handle), 0);
  // New rasters start as zeros, so any other byte would be a write from the refused calls. The
  // source has 64 lines of 192 bytes, the destination 192 bytes in all.
  for (uint32_t i = 0; i < destination.info.Size; ++i) ASSERT_EQ(destination.info.Image[i], 0) << i;
}

TEST_F(ImageEntryPoints, ResizeThroughTheTwoThirdsKernel) {
  Handle source(300, 200, 8, 1), destination(200, 200, 8, 1);
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 300; ++x) source.Line(y)[x] = static_cast<uint8_t>(x * 7 + y);
  }
  ASSERT_EQ(VSResize(destination.handle, source.handle), 1);
  Bytes expected(200);
  for (uint32_t y = 0; y < 200; ++y) {
    // The height stays at 200, so each output line must equal the kernel run on the same source
    // line. The kernel reports success as 0, unlike VSResize.
    ASSERT_EQ(StretchFix2_3Data(expected.data(), 200, source.Line(y), 300, nullptr), 0);
    ASSERT_EQ(Bytes(destination.Line(y), destination.Line(y) + 200), expected) << y;
  }
}

TEST_F(ImageEntryPoints, ResizeAveragesRunsAcrossAndBandsDown) {
  Handle source(300, 300, 8, 1), destination(200, 200, 8, 1);
  // Map 300 to 200 is 1, 0, 1: pixel 0 alone, pixels 1 and 2 together; the same for lines.
  for (uint32_t y = 0; y < 300; ++y) {
    for (uint32_t x = 0; x < 300; ++x) source.Line(y)[x] = static_cast<uint8_t>((x % 3) * 10 + (y % 3) * 100);
  }
  ASSERT_EQ(VSResize(destination.handle, source.handle), 1);
  // Lines: even from line 0 alone, odd from lines 1 and 2; columns the same.
  const uint8_t expected[2][2] = {{0, 15}, {150, 165}};
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 200; ++x) ASSERT_EQ(destination.Line(y)[x], expected[y % 2][x % 2]) << x << "," << y;
  }
}

TEST_F(ImageEntryPoints, ResizeRefusals) {
  Handle gray(30, 20, 8, 1), colour(20, 20, 8, 3), small(20, 10, 8, 1);
  EXPECT_EQ(VSResize(colour.handle, gray.handle), 0);
  EXPECT_EQ(VSResize(nullptr, gray.handle), 0);
  // Source and destination must be different rasters.
  EXPECT_EQ(VSResize(gray.handle, gray.handle), 0);
  int notAHandle = 0;
  EXPECT_EQ(VSResize(small.handle, &notAHandle), 0);
  // The same pair of gray rasters works with two good handles, so the refusal before it was due to
  // the foreign pointer.
  EXPECT_EQ(VSResize(small.handle, gray.handle), 1);
}

TEST_F(ImageEntryPoints, SaveWritesABitmapIntoTheTemporaryFolder) {
  Handle image(10, 2, 1, 1);
  EXPECT_EQ(VSSaveImageRasterA(image.handle, "/some/where/else/ExportOneBit.bmp"), 1);
  // Just the file name of the given path is kept; its folder is replaced by the temporary one.
  const std::filesystem::path file = platform::folders::TempDir() / "ExportOneBit.bmp";
  ASSERT_TRUE(std::filesystem::exists(file));
  // 62 is the 14-byte file header, the 40-byte info header and two 4-byte palette entries; each
  // line of 10 pixels is padded to 4 bytes.
  EXPECT_EQ(std::filesystem::file_size(file), 62u + 2 * 4);
  EXPECT_EQ(VSSaveImageRasterA(image.handle, nullptr), 0);
  EXPECT_EQ(VSSaveImageRasterA(nullptr, "x.bmp"), 0);
  // The wide version refuses even a live handle and must leave no file behind.
  EXPECT_EQ(VSSaveImageRasterW(image.handle, L"wide.bmp"), 0);
  EXPECT_FALSE(std::filesystem::exists(platform::folders::TempDir() / "wide.bmp"));
}

TEST_F(ImageEntryPoints, ReleasedHandlesAreRefused) {
  VSImageInfo info = Descriptor(8, 8, 8, 1);
  VSHANDLE handle = VSCreateImageRaster(&info);
  ASSERT_NE(handle, nullptr);
  // Made while the first handle is still live, so it cannot be given the same value and make the
  // stale handle look valid again.
  Handle other(8, 8, 8, 1);
  VSReleaseHandle(handle);
  // A second release of the same handle must do nothing, like the release of null below.
  VSReleaseHandle(handle);
  VSReleaseHandle(nullptr);
  EXPECT_EQ(VSFilter(2, other.handle, handle), 0);
  EXPECT_EQ(VSResize(other.handle, handle), 0);
  EXPECT_EQ(VSSaveImageRasterA(handle, "gone.bmp"), 0);
}

}  // namespace
