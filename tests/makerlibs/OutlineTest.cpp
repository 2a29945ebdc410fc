// roruz's outline, mask and gray exports as the driver's holders bind them, on generated sheets.

#include <gtest/gtest.h>

#include <vector>

#include "tests/makerlibs/RorUzFixture.h"

namespace {

using roruztest::Describe;
using roruztest::PageGenerator;
using roruztest::PageSpec;
using roruztest::PixelFormat;

// Adds the outline, mask, release and gray exports to the ones the base fixture binds. A record
// travels through the calls: detect fills it with Found and Box, and release takes what detect
// left in it and sets Found back to 0.
class OutlineTest : public roruztest::RorUzLibrary {
 protected:
  void SetUp() override {
    // The base goes first because it loads m_Library; before that there is nothing to resolve the
    // four names from.
    RorUzLibrary::SetUp();
    detect = m_Library.Resolve<RorUzDetectOutlineFn>("DetectOutline");
    mask = m_Library.Resolve<RorUzImageMaskFn>("ImageMask");
    release = m_Library.Resolve<RorUzReleaseOutlineFn>("ReleaseOutline");
    gray = m_Library.Resolve<RorUzToGrayRectFn>("ToGrayRect");
    ASSERT_TRUE(detect && mask && release && gray);
  }
  // Gives a fresh record for one sheet. Size has to be the struct's own size, since the library
  // refuses a record of another size, and the fields not set here start at zero.
  static RorUzOutlineRecord Record() {
    RorUzOutlineRecord r{};
    r.Size = sizeof r;
    r.Level = 50;
    r.Offset = -800;
    r.Level1 = r.Level2 = 2000;
    return r;
  }
  RorUzDetectOutlineFn* detect = nullptr;
  RorUzImageMaskFn* mask = nullptr;
  RorUzReleaseOutlineFn* release = nullptr;
  RorUzToGrayRectFn* gray = nullptr;
};

TEST_F(OutlineTest, TheOutlinesBoxIsTheSheetsRectangle) {
  // An upright sheet and one turned each way, each in gray, interleaved colour and colour planes,
  // so nine sheets go through the same checks.
  for (double angle : {0.0, 6.0, -3.0}) {
    for (PixelFormat format : {PixelFormat::Gray8, PixelFormat::Rgb8, PixelFormat::Rgb8LineOrder}) {
      SCOPED_TRACE(testing::Message() << angle << " degrees, format " << int(format));
      PageSpec spec;
      spec.angleDegrees = angle;
      spec.paperWidthMm = 120;
      spec.paperLengthMm = 160;
      spec.offsetXmm = 30;
      spec.xres = spec.yres = 150;
      spec.format = format;
      const PageGenerator page(spec);
      std::vector<uint8_t> bytes = page.RenderPage();
      // The descriptor only points into bytes, so the buffer has to stay alive and unresized until
      // the last call that uses it.
      const RorUzImageInfo info = Describe(page, bytes, 0, page.Length());
      RorUzOutlineRecord record = Record();
      ASSERT_EQ(detect(&info, &record), 0);
      const auto& t = page.Truth();
      EXPECT_EQ(record.Found, 1);
      // The tolerances are in pixels: at 150 dpi, 2 pixels are about 0.34 mm. The size is allowed
      // one pixel more than the position, as it depends on two edges.
      EXPECT_NEAR(record.Box.left, t.left, 2);
      EXPECT_NEAR(record.Box.top, t.top, 2);
      EXPECT_NEAR(record.Box.width, t.width, 3);
      EXPECT_NEAR(record.Box.height, t.height, 3);
      release(&record);
      EXPECT_EQ(record.Found, 0);
    }
  }
}

TEST_F(OutlineTest, APageWithoutPaperHasNoOutlineAndIsNotMasked) {
  // One even level over the whole image leaves no edge that could be taken for a sheet.
  std::vector<uint8_t> bytes(64 * 16, 40);
  RorUzImageInfo info{};
  info.StructSize = sizeof info;
  info.Image = bytes.data();
  info.Width = 64, info.Height = 16, info.Sync = 64, info.Size = uint32_t(bytes.size()), info.Bps = 8, info.Spp = 1;
  RorUzOutlineRecord record = Record();
  EXPECT_EQ(detect(&info, &record), kRorUzNoPaper);
  EXPECT_EQ(mask(&info, &record), kRorUzNoPaper);
  // The comparison with the starting bytes shows that a mask call that finds no paper leaves the
  // image as it was.
  EXPECT_EQ(bytes, std::vector<uint8_t>(64 * 16, 40));
  // The same image now gives the record's code instead of kRorUzNoPaper, so the size is checked
  // ahead of the search for paper.
  record.Size = 48;
  EXPECT_EQ(detect(&info, &record), kRorUzBadRecord);
}

// One bit: the backing is a set bit, the paper a clear one; the mask clears the backing.
TEST_F(OutlineTest, AOneBitMaskClearsTheBackingOutsideTheSheet) {
  // 40 pixels of one bit fill 5 bytes and a line takes 8, so each line ends in 3 bytes of padding.
  // A mask that stepped by the width instead of Sync would miss the lines from the second on.
  constexpr uint32_t kW = 40, kH = 6, kSync = 8;
  std::vector<uint8_t> bytes(kSync * kH, 0xFF);
  for (uint32_t y = 1; y < 5; ++y) {
    for (uint32_t x = 10; x < 30; ++x) {
      if (!(x == 20 && y == 2)) bytes[y * kSync + x / 8] &= uint8_t(~(0x80 >> (x % 8)));  // paper, one black dot
    }
  }
  RorUzImageInfo info{};
  info.StructSize = sizeof info;
  info.Image = bytes.data();
  info.Width = kW, info.Height = kH, info.Sync = kSync, info.Size = uint32_t(bytes.size()), info.Bps = 1, info.Spp = 1;
  RorUzOutlineRecord record = Record();
  // No detect call comes before this one, so the mask has to find the outline from a fresh record
  // by itself.
  ASSERT_EQ(mask(&info, &record), 0);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const int bit = (bytes[y * kSync + x / 8] >> (7 - x % 8)) & 1;
      // The dot at (20, 2) is the one bit that may still be set: it lies inside the sheet, so it
      // shows that the mask clears the outside without wiping the paper.
      EXPECT_EQ(bit, x == 20 && y == 2 ? 1 : 0) << x << "," << y;
    }
  }
}

TEST_F(OutlineTest, ToGrayUsesTheDriversWeightsInPlaceAndFromPlanes) {
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  // The weights add up to 65536, so the shift by 16 divides by their sum and drops the fraction:
  // red gives 255 * 19661 >> 16 = 76, from about 76.5, and the mixed pixel gives 1186200 >> 16 =
  // 18. A conversion that rounds would fail on the red pixel.
  const uint8_t expected[] = {76, 150, 28, uint8_t((10 * 19661 + 20 * 38666 + 30 * 7209) >> 16)};
  RorUzToGrayBlock block{sizeof(RorUzToGrayBlock), 0};
  // Side by side, in place.
  std::vector<uint8_t> line(rgb, rgb + 12);
  RorUzImageInfo src{};
  src.StructSize = sizeof src;
  src.Image = line.data();
  src.Width = 4, src.Height = 1, src.Sync = 12, src.Size = 12, src.Bps = 8, src.Spp = 3;
  // The copy keeps the source's pointer, so the gray goes over the colour it is made from. Pixel x
  // is written to byte x and read from byte 3x on, so going left to right never overwrites colour
  // still to be read.
  RorUzImageInfo dst = src;
  dst.Spp = 1;
  ASSERT_EQ(gray(&dst, &src, &block), 0);
  EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + 4), std::vector<uint8_t>(expected, expected + 4));
  // Planes into another image.
  std::vector<uint8_t> planes(12), out(4);
  for (int x = 0; x < 4; ++x) {
    // Each plane is one run of 4 bytes: the green of pixel 2 goes to 1 * 4 + 2 = 6. Sync therefore
    // becomes 4 below, while the size stays 12 for the three planes.
    for (int c = 0; c < 3; ++c) planes[c * 4 + x] = rgb[x * 3 + c];
  }
  src.Image = planes.data();
  src.Sync = 4;
  src.Order = kRorUzLineOrder;
  dst = RorUzImageInfo{};
  dst.StructSize = sizeof dst;
  dst.Image = out.data();
  dst.Width = 4, dst.Height = 1, dst.Sync = 4, dst.Size = 4, dst.Bps = 8, dst.Spp = 1;
  ASSERT_EQ(gray(&dst, &src, &block), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(expected, expected + 4));
  src.Bps = 16;
  EXPECT_EQ(gray(&dst, &src, &block), kRorUzBadImage);
}

}  // namespace
