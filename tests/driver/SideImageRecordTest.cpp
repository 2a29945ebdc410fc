// The per-side image record set after SET WINDOW, on a table of windows.

#include <gtest/gtest.h>

#include <limits>

#include "driver/core/SideImageRecord.h"

namespace {

// Feeds scan windows to SideImageRecord::Set and compares the pixel width, length, bytes per line
// and buffer size it derives with figures worked out by hand. One test walks a table of acceptable
// windows, using a new record for each row. The other reuses a single record across refused
// windows, so that leftovers of an earlier success would show, and ends at the largest width that
// still fits.
struct WindowCase {
  const char* name;
  int32_t resolution, extent1, extent2, rotation, bitsPerPixel, composition;
  int32_t width, length, lineBytes;
  int64_t bufferSize;
};

// Units per inch of the extents, and the divisor that turns them into pixels: 10200 x 300 / 1200 =
// 2550.
constexpr int32_t kBase = 1200;
constexpr int32_t kGray = 2;
constexpr int32_t kColor = 5;
constexpr int32_t kLineArt = 0;

// Turns of 90 and 270 swap width and length before the line is sized, so the same sheet needs
// another buffer: (2550 + 16) x 3510 = 9006660 bytes. A turn of 180 changes no size.
TEST(SideImageRecordTest, SizesFromTheWindow) {
  constexpr WindowCase kCases[] = {
      // 2550 pixels, 2551 bytes rounded to even; (3510 + 16) x 2550.
      {.name = "gray A4", .resolution = 300, .extent1 = 10200, .extent2 = 14040, .rotation = 0, .bitsPerPixel = 8,
       .composition = kGray, .width = 2550, .length = 3510, .lineBytes = 2550, .bufferSize = 8991300},
      {.name = "gray turned 90", .resolution = 300, .extent1 = 10200, .extent2 = 14040, .rotation = 90,
       .bitsPerPixel = 8, .composition = kGray, .width = 3510, .length = 2550, .lineBytes = 3510,
       .bufferSize = 9006660},
      {.name = "gray turned 180", .resolution = 300, .extent1 = 10200, .extent2 = 14040, .rotation = 180,
       .bitsPerPixel = 8, .composition = kGray, .width = 2550, .length = 3510, .lineBytes = 2550,
       .bufferSize = 8991300},
      {.name = "gray turned 270", .resolution = 300, .extent1 = 10200, .extent2 = 14040, .rotation = 270,
       .bitsPerPixel = 8, .composition = kGray, .width = 3510, .length = 2550, .lineBytes = 3510,
       .bufferSize = 9006660},
      // (1700 + 7) / 8 = 213, + 1 = 214.
      {.name = "line art", .resolution = 200, .extent1 = 10200, .extent2 = 14040, .rotation = 0, .bitsPerPixel = 1,
       .composition = kLineArt, .width = 1700, .length = 2340, .lineBytes = 214, .bufferSize = 504184},
      // (1696 + 7) / 8 = 212, + 1 = 213, down to 212.
      {.name = "line art even", .resolution = 200, .extent1 = 10176, .extent2 = 1200, .rotation = 0,
       .bitsPerPixel = 1, .composition = kLineArt, .width = 1696, .length = 200, .lineBytes = 212,
       .bufferSize = 45792},
      // 150.125 pixels cut to 150; 450 + 1 down to 450.
      {.name = "colour", .resolution = 150, .extent1 = 1201, .extent2 = 1200, .rotation = 0, .bitsPerPixel = 24,
       .composition = kColor, .width = 150, .length = 150, .lineBytes = 450, .bufferSize = 74700},
      // 101 + 1 = 102.
      {.name = "odd gray width", .resolution = 100, .extent1 = 1212, .extent2 = 1200, .rotation = 0,
       .bitsPerPixel = 8, .composition = kGray, .width = 101, .length = 100, .lineBytes = 102, .bufferSize = 11832},
      // 101 x 3 = 303, + 1 = 304.
      {.name = "odd colour width", .resolution = 100, .extent1 = 1212, .extent2 = 0, .rotation = 0,
       .bitsPerPixel = 24, .composition = kColor, .width = 101, .length = 0, .lineBytes = 304, .bufferSize = 4864},
  };
  for (const WindowCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SideImageRecord record;
    // A refused window ends the whole test here, so the rows after it are not tried.
    ASSERT_TRUE(record.Set(c.resolution, c.extent1, c.extent2, c.rotation, c.bitsPerPixel, c.composition, kBase));
    EXPECT_EQ(record.m_Resolution, c.resolution);
    EXPECT_EQ(record.m_Rotation, c.rotation);
    EXPECT_EQ(record.m_Width, c.width);
    EXPECT_EQ(record.m_Length, c.length);
    EXPECT_EQ(record.m_LineBytes, c.lineBytes);
    // The 16 extra lines are there even when the length is 0: 16 x 304 = 4864.
    EXPECT_EQ(record.m_BufferSize, c.bufferSize);
  }
}

TEST(SideImageRecordTest, ImpossibleWindowsClearTheSizes) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  SideImageRecord record;
  // Fills the record with nonzero sizes first (300 pixels wide), so the zeros below prove that a
  // refusal clears them.
  ASSERT_TRUE(record.Set(300, 1200, 1200, 0, 8, kGray, kBase));
  EXPECT_FALSE(record.Set(300, 1200, 1200, 90, 8, kGray, 0));
  EXPECT_EQ(record.m_Width, 0);
  EXPECT_EQ(record.m_BufferSize, 0);
  // The rotation is stored even when the window is refused; only the sizes are cleared.
  EXPECT_EQ(record.m_Rotation, 90);
  EXPECT_FALSE(record.Set(300, -1200, 1200, 0, 8, kGray, kBase));
  EXPECT_FALSE(record.Set(-300, 1200, 1200, 0, 8, kGray, kBase));
  EXPECT_FALSE(record.Set(1200, kMax, 1200, 0, 24, kColor, kBase)) << "three bytes a pixel overflow";
  EXPECT_EQ(record.m_LineBytes, 0);
  // At one byte a pixel the line itself still fits in 32 bits; the 1 added before rounding does
  // not.
  EXPECT_FALSE(record.Set(1200, kMax, 1200, 0, 8, kGray, kBase)) << "rounding up to even overflows";
  ASSERT_TRUE(record.Set(1200, kMax - 1, kMax, 0, 8, kGray, kBase));
  EXPECT_EQ(record.m_LineBytes, kMax - 1);
  // The sum is widened before adding, as kMax + 16 already exceeds 32 bits.
  EXPECT_EQ(record.m_BufferSize, (int64_t{kMax} + 16) * (kMax - 1));
}

}  // namespace
