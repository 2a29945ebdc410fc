/*
 * Compares encoded scan-mode, drop-out, window and adjust pages with literal bytes, then decodes
 * them to confirm that the fields survive. The 20-byte scan-mode and drop-out pages share one
 * frame, told apart by the code in byte 4, so a decoder has to check the code as well as the
 * length. Window and adjust pages have their own sizes, 52 and 32 bytes. Multi-byte values are
 * big-endian, and a span one byte short is refused for the scan-mode, window and adjust pages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "wire/ScanSettingsPages.h"

namespace {

using ::testing::ElementsAreArray;

TEST(ScanSettingsPagesTest, ScanModePageGolden) {
  const auto page = wire::EncodeScanMode(
      {.scanSide = 3, .bothScanMode = 1, .platen = true, .autoSize = true, .batch = true, .maximumDocuments = 0x0102});
  // Byte 5 holds the length of what follows it, 20 - 6 = 14. The three flags share byte 10 as
  // 0x70, and the document limit fills bytes 12 and 13.
  EXPECT_THAT(page, ElementsAreArray<uint8_t>({0, 0, 0, 0, 0x32, 14, 3, 1, 0, 0, 0x70, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 0}));
  const auto back = wire::DecodeScanMode(page);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->platen && back->autoSize && back->batch);
  EXPECT_FALSE(back->multiFeed);

  // Renewal bit does not change the code; a short or other page has no scan-mode fields.
  auto renewed = page;
  // The top bit of byte 4 is a separate flag, so it must be masked off before the code is
  // compared: 0xB2 still reads as 0x32.
  renewed[4] |= 0x80;
  EXPECT_EQ(wire::ScanModePageCode(renewed), 0x32);
  EXPECT_FALSE(wire::DecodeScanMode(std::span(page).first(19)));
  EXPECT_FALSE(wire::DecodeScanMode(wire::MakeScanModePage(0x36)));
  // Four bytes end just before the code at index 4, so there is no code to return.
  EXPECT_FALSE(wire::ScanModePageCode(std::span(page).first(4)));
}

TEST(ScanSettingsPagesTest, DropOutColoursSitAtElevenToFourteen) {
  auto page = wire::MakeScanModePage(wire::kScanModePageDropOut);
  page[11] = 1;
  page[12] = 2;
  page[13] = 3;
  page[14] = 4;
  const auto colors = wire::DecodeDropOut(page);
  ASSERT_TRUE(colors);
  EXPECT_EQ(colors->frontDropOut, 1);
  EXPECT_EQ(colors->backDropOut, 2);
  EXPECT_EQ(colors->frontEmphasis, 3);
  EXPECT_EQ(colors->backEmphasis, 4);
  // Comparing the whole page also covers the frame bytes, which the encoder has to fill in by
  // itself.
  EXPECT_EQ(wire::EncodeDropOut(*colors), page);
}

TEST(ScanSettingsPagesTest, WindowPageGolden) {
  const auto page = wire::EncodeWindow({.identifier = 1,
                                        .xResolution = 600,
                                        .yResolution = 300,
                                        .ulx = 0x01020304,
                                        .uly = 0x05060708,
                                        .width = 10208,
                                        .length = 0x0A0B0C0D,
                                        .composition = 5,
                                        .bitsPerPixel = 12,
                                        .rgbFormat = 1});
  // Starting from zeros means that the bytes not set below are checked to be 0 as well.
  std::array<uint8_t, 52> golden{};
  // The length counts what follows the 8-byte header: 52 - 8 = 44.
  golden[7] = 44;
  golden[8] = 1;
  golden[10] = 0x02, golden[11] = 0x58;
  golden[12] = 0x01, golden[13] = 0x2C;
  golden[14] = 1, golden[15] = 2, golden[16] = 3, golden[17] = 4;
  golden[18] = 5, golden[19] = 6, golden[20] = 7, golden[21] = 8;
  // Width is a four-byte field at 22, so 10208 (0x27E0) leaves bytes 22 and 23 at 0.
  golden[24] = 0x27, golden[25] = 0xE0;
  golden[26] = 0x0A, golden[27] = 0x0B, golden[28] = 0x0C, golden[29] = 0x0D;
  golden[33] = 5;
  golden[34] = 12;
  // The RGB format lives in the high half of byte 37, so a value of 1 appears as 0x10.
  golden[37] = 0x10;
  EXPECT_EQ(page, golden);
  const auto w = wire::DecodeWindow(page);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->width, 10208u);
  EXPECT_EQ(w->rgbFormat, 1);
  EXPECT_FALSE(wire::DecodeWindow(std::span(page).first(51)));
}

TEST(ScanSettingsPagesTest, AdjustPageGolden) {
  wire::AdjustFields fields;
  fields.front = {.gain = 1, .offset = 2, .leds = {0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E}};
  fields.back = {.gain = 0x11, .offset = 0x12, .leds = {0x1314, 0x1516, 0x1718, 0x191A, 0x1B1C, 0x1D1E}};
  const auto page = wire::EncodeAdjust(fields);
  // Front and back take 16 bytes each: gain at 0, offset at 2, each followed by a zero byte, then
  // six big-endian LED words from 4.
  EXPECT_THAT(page, ElementsAreArray<uint8_t>({1,    0,    2,    0,    3,    4,    5,    6,    7,    8,    9,
                                               10,   11,   12,   13,   14,   0x11, 0,    0x12, 0,    0x13, 0x14,
                                               0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E}));
  const auto back = wire::DecodeAdjust(page);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->back.leds[5], 0x1D1E);
  EXPECT_EQ(back->front.offset, 2);
  EXPECT_FALSE(wire::DecodeAdjust(std::span(page).first(31)));
}

}  // namespace
