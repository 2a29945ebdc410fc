// The frame header of a JPEG page's first portion gets the window's size; streams that do not
// hold a complete header before their first scan are left byte for byte as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/pipeline/JpegStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kStart = {0xFF, 0xD8};
// APP0 with two bytes of payload, DHT with one, then SOF0: precision 8, height 0, width 0,
// one component.
const Bytes kApp0 = {0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB};
const Bytes kTable = {0xFF, 0xC4, 0x00, 0x03, 0x11};
const Bytes kFrame = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x11, 0x00};
const Bytes kScan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(JpegSizePatch, TheFirstFrameHeaderGetsHeightThenWidth) {
  struct Case {
    const char* what;
    Bytes stream;
    size_t frameAt;  // where the SOF marker starts
  };
  const Case cases[] = {
      {"frame at once", Join({kStart, kFrame, kScan}), 2},
      {"after an application segment and a table", Join({kStart, kApp0, kTable, kFrame, kScan}), 13},
      {"after fill bytes", Join({kStart, {0xFF, 0xFF}, kFrame}), 4},
      {"the portion ends with the header", Join({kStart, kFrame}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = c.stream;
    ASSERT_EQ(SetJpegImageSize(data.data(), static_cast<uint32_t>(data.size()), 1700, 0x0898), 1);
    Bytes expected = c.stream;
    expected[c.frameAt + 5] = 0x08;  // height 2200
    expected[c.frameAt + 6] = 0x98;
    expected[c.frameAt + 7] = 0x06;  // width 1700
    expected[c.frameAt + 8] = 0xA4;
    EXPECT_EQ(data, expected);
  }
}

TEST(JpegSizePatch, WhatHoldsNoCompleteHeaderIsLeftAlone) {
  Bytes cutFrame = Join({kStart, kFrame});
  cutFrame.resize(cutFrame.size() - 6);
  Bytes longLength = Join({kStart, kApp0, kFrame});
  longLength[5] = 0xFF;  // APP0 claims more bytes than the portion has
  Bytes shortLength = Join({kStart, kApp0, kFrame});
  shortLength[5] = 0x01;  // a length below its own two bytes
  Bytes shortFrame = Join({kStart, kFrame});
  shortFrame[5] = 0x05;  // a frame header too short for its size fields
  struct Case {
    const char* what;
    Bytes stream;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {"no start of image", Join({kApp0, kFrame}), 100, 100},
      {"a scan before any frame", Join({kStart, kScan, kFrame}), 100, 100},
      {"a cut frame header", cutFrame, 100, 100},
      {"a segment longer than the portion", longLength, 100, 100},
      {"a segment length below two", shortLength, 100, 100},
      {"a frame header without its size", shortFrame, 100, 100},
      {"bytes that are no marker", Join({kStart, {0x12, 0x34, 0x56, 0x78}, kFrame}), 100, 100},
      {"only the start", kStart, 100, 100},
      {"a progressive frame only", Join({kStart, {0xFF, 0xC2, 0x00, 0x0B, 0x08, 0, 0, 0, 0, 1, 1, 0x11, 0}}), 100,
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = c.stream;
    EXPECT_EQ(SetJpegImageSize(data.data(), static_cast<uint32_t>(data.size()), c.width, c.height), 0);
    EXPECT_EQ(data, c.stream);
  }
  EXPECT_EQ(SetJpegImageSize(nullptr, 100, 1, 1), 0);
}

// A size the header cannot hold (not positive, or beyond its 16 bits) is left as it was; the other
// is still written.
TEST(JpegSizePatch, OnlyTheSizesTheHeaderCanHoldAreWritten) {
  struct Case {
    const char* what;
    int32_t width;
    int32_t height;
    bool widthWritten;
    bool heightWritten;
  };
  const Case cases[] = {
      {"a width beyond 16 bits", 65536, 100, false, true},
      {"a height beyond 16 bits", 100, 65536, true, false},
      {"no width", 0, 100, false, true},
      {"a negative height", 100, -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = Join({kStart, kFrame});
    EXPECT_EQ(SetJpegImageSize(data.data(), static_cast<uint32_t>(data.size()), c.width, c.height), 1);
    EXPECT_EQ(data[2 + 8], c.widthWritten ? 100 : 0);
    EXPECT_EQ(data[2 + 6], c.heightWritten ? 100 : 0);
  }
}

}  // namespace
