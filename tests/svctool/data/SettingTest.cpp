/*
 * Pins down CSetting: the byte layout of the tagSETTING beneath it, the device limits read from
 * page F0, and the window and line arithmetic built on them. ApplyDeviceInfo has to come first,
 * because the size limits are scaled by the base resolutions it stores. SetResolution then derives
 * the window and bytes per line from those limits, and calls that would divide by a zero
 * resolution throw CSettingError.
 */
#include "svctool/data/Setting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "simulator/Identity.h"

namespace {

// The setting filled from the simulated device's page F0 with a window of 10208 pixels.
CSetting FromDevice(m470sim::OpticalLimits limits = {.windowWidth = 10208}) {
  const std::vector<uint8_t> page = m470sim::VendorPage(limits);
  CSetting s;
  s.ApplyDeviceInfo(page.data(), 30);
  return s;
}

// Inserting or widening a field shifts everything behind it, so code relying on these byte
// positions would read the wrong values.
TEST(Setting, KeepsItsSizeAndFieldPlaces) {
  EXPECT_EQ(sizeof(tagSETTING), 600u);
  EXPECT_EQ(offsetof(tagSETTING, xResolution), 16u);
  EXPECT_EQ(offsetof(tagSETTING, imprintText), 68u);
  EXPECT_EQ(offsetof(tagSETTING, baseXResolution), 146u);
  EXPECT_EQ(offsetof(tagSETTING, gain), 164u);
  EXPECT_EQ(offsetof(tagSETTING, offset), 236u);
  EXPECT_EQ(offsetof(tagSETTING, led), 312u);
  EXPECT_EQ(offsetof(tagSETTING, stopFlag), 572u);
  EXPECT_EQ(offsetof(tagSETTING, batchFlag), 596u);
}

TEST(Setting, DeviceLimitsFromPageF0) {
  const CSetting s = FromDevice({.basicX = 600, .basicY = 400, .windowWidth = 10208, .windowLength = 8400,
                                 .imprinter = true});
  EXPECT_EQ(s.baseXResolution, 600);
  EXPECT_EQ(s.baseYResolution, 400);
  EXPECT_EQ(s.maxWidth, 10208);
  EXPECT_EQ(s.maxLength, 8400);
  EXPECT_EQ(s.optionByte, 0x40) << "the imprinter bit of byte 29";
  CSetting shortPage;
  // One byte short of the option byte at index 29. The ones would leave a nonzero base resolution
  // if the length were checked only after reading had begun.
  const std::vector<uint8_t> page(29, 1);
  EXPECT_THROW(shortPage.ApplyDeviceInfo(page.data(), page.size()), CSettingError);
  EXPECT_EQ(shortPage.baseXResolution, 0);
}

TEST(Setting, ResolutionSetsTheWholeWindow) {
  CSetting s = FromDevice();
  // Depth and samples must be in place before SetResolution, which computes bytesPerLine from
  // them.
  s.bitsPerSample = 8;
  s.samplesPerPixel = 1;
  s.SetResolution(300, 200);
  EXPECT_EQ(s.width, 5104);
  // Each axis scales by its own resolution: 8400 * 200 / 600 = 2800 lines, while the width is
  // halved to 5104.
  EXPECT_EQ(s.length, 8400 * 200 / 600);
  EXPECT_EQ(s.bytesPerLine, 5104);
  EXPECT_EQ(s.GetMaxWidth(), 5104);
  EXPECT_EQ(s.GetMaxLength(), 2800);
}

TEST(Setting, BytesPerLineRoundsToWholeWords) {
  struct Case {
    uint16_t bits, samples;
    int32_t duplex, width, expected;
  };
  const Case cases[] = {
      {12, 1, 0, 5, 8},      // (60 + 15) & ~15 = 64 bits
      {12, 1, 1, 5, 16},     // both sides: 120 -> 128 bits
      {8, 3, 0, 2550, 7650},
      {1, 1, 0, 1, 2},
  };
  for (const Case& c : cases) {
    CSetting s;
    s.bitsPerSample = c.bits;
    s.samplesPerPixel = c.samples;
    s.duplex = c.duplex;
    EXPECT_EQ(s.GetBytesPerLine(c.width), c.expected) << c.bits << "x" << c.samples << " width " << c.width;
    // SetWidth also refreshes bytesPerLine; assigning the field directly would leave the old line
    // size.
    s.SetWidth(c.width);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.bytesPerLine, c.expected);
  }
}

// A setting without the device's limits (never identified, or a device in boot mode) and zero
// resolutions are refused instead of dividing by zero.
TEST(Setting, ZeroResolutionsAreRefused) {
  CSetting unknown;
  unknown.xResolution = unknown.yResolution = 300;
  EXPECT_FALSE(unknown.HasLimits());
  EXPECT_THROW(unknown.GetMaxWidth(), CSettingError);
  EXPECT_THROW(unknown.GetMaxLength(), CSettingError);
  EXPECT_THROW(unknown.SetResolution(300, 300), CSettingError);

  CSetting s = FromDevice();
  s.SetResolution(300, 300);
  EXPECT_TRUE(s.HasLimits());
  EXPECT_THROW(s.SetResolution(0, 300), CSettingError);
  EXPECT_EQ(s.xResolution, 300) << "a refused resolution changes nothing";
  EXPECT_EQ(s.width, 5104);
  // Writing the field bypasses SetResolution's check, so GetMaxWidth has to refuse the zero
  // itself.
  s.xResolution = 0;
  EXPECT_THROW(s.GetMaxWidth(), CSettingError);
}

TEST(Setting, CopyOfAnotherOrZero) {
  CSetting s = FromDevice();
  s.SetResolution(300, 300);
  s.led[kLedGray].front.Red = 700;
  const CSetting copy(&s);
  EXPECT_EQ(copy.width, 5104);
  EXPECT_EQ(copy.led[kLedGray].front.Red, 700);
  // A null source is allowed and gives a zeroed setting.
  const CSetting none(nullptr);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.baseXResolution, 0);
}

}  // namespace
