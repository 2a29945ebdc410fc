// The light-curve cache file as the batch filter reads it: entries of every value width and both
// plane orders, the entry a white line picks, the correction of the worked example, and files that
// lie about their counts, sizes and extents, which load nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "virtualscan/calibration/LightCurve.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

// Builds light-curve files in memory entry by entry, loads them and applies the curves to 16-bit
// white lines. An Entry's defaults describe one sound gray curve, so a test names just the fields
// it changes, and File turns the entries into bytes in header order. The correction tests then
// pass a black and a white raster to AdjustData, which rewrites the white one in place when an
// entry fits. With the default 512 / 1024 curve, a white of 3000 over a black of 1000 becomes
// 2000.
struct Entry {
  uint16_t size = 32, side = 0, spp = 1, bps = 16;
  uint32_t scale = 1024, count = 4;
  uint32_t planeBytes = 0;  // 0: count x bps / 8
  uint32_t dataSize = 0;    // 0: spp planes
  uint16_t resolution = 300, order = 1;
  uint32_t flags = 1;
  uint8_t dropout = 0, emphasis = 0;
  uint32_t value = 512;
  int32_t dataSlack = 0;  // bytes of data fewer than the header says
};

// Writes the lowest byte first, so Put(b, 512, 2) appends 0x00 and then 0x02.
void Put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The stamp is written highest byte first, unlike the other numbers. A negative count means the
// true number of entries; another value lets a test claim more entries than the file holds.
std::vector<uint8_t> File(const std::vector<Entry>& entries, uint32_t stamp = 0x01020304, int64_t count = -1) {
  std::vector<uint8_t> b = {static_cast<uint8_t>(stamp >> 24), static_cast<uint8_t>(stamp >> 16),
                            static_cast<uint8_t>(stamp >> 8), static_cast<uint8_t>(stamp)};
  Put(b, 0, 4);
  Put(b, count < 0 ? entries.size() : static_cast<uint64_t>(count), 4);
  for (const Entry& e : entries) {
    // Four values of 16 bits give a plane of 8 bytes. An explicit planeBytes or dataSize overrides
    // the computed one, so the header can disagree with the data that follows.
    const uint32_t plane = e.planeBytes ? e.planeBytes : e.count * e.bps / 8;
    const uint32_t data = e.dataSize ? e.dataSize : plane * (e.spp == 3 ? 3 : 1);
    Put(b, e.size, 2);
    Put(b, e.side, 2);
    Put(b, e.spp, 2);
    Put(b, e.bps, 2);
    Put(b, e.scale, 4);
    Put(b, e.count, 4);
    Put(b, plane, 4);
    Put(b, data, 4);
    Put(b, e.resolution, 2);
    Put(b, e.order, 2);
    Put(b, e.flags, 4);
    // The fields above add up to 32 bytes. Only headers of 34 or more carry the two extra bytes,
    // so an entry of size 33 claims a byte that is not written.
    if (e.size >= 34) {
      b.push_back(e.dropout);
      b.push_back(e.emphasis);
    }
    // The loop runs on the data size, not the value count, so the entry claiming 0xFFFFFFF0 values
    // with a dataSize of 8 writes just four 16-bit values.
    for (int64_t i = 0; i < static_cast<int64_t>(data) - e.dataSlack; i += e.bps / 8) Put(b, e.value, e.bps / 8);
  }
  return b;
}

// The number of samples must be a multiple of spp. Colour is laid out in planes with Sync for one
// plane: 12 samples give a width of 4, a Sync of 8 and 24 bytes in all, which is what the memcpy
// fills.
COxaImageRaster Line16(std::vector<uint16_t> samples, uint32_t spp, uint32_t xres) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = static_cast<uint32_t>(samples.size()) / spp;
  info.Height = 1;
  info.Bps = 16;
  info.Spp = spp;
  info.Order = spp == 3 ? LINE_ORDER : PIXEL_ORDER;
  info.Sync = 2 * info.Width;
  info.XRes = xres;
  COxaImageRaster r;
  EXPECT_TRUE(r.CreateImageEx(info));
  std::memcpy(r.GetBuffer(), samples.data(), samples.size() * 2);
  return r;
}

std::vector<uint16_t> Samples(COxaImageRaster& r) {
  const auto* v = reinterpret_cast<const uint16_t*>(r.GetBuffer());
  return {v, v + r.GetSize() / 2};
}

// Whatever the width in the file, values are widened to 32 bits and the header is rewritten to
// match: 4 values make a plane of 16 bytes, and three planes make 48.
TEST(LightCurveFile, EntriesOfEveryWidthLoadAsWords) {
  for (const uint16_t bps : {8, 16, 32}) {
    SCOPED_TRACE(bps);
    CLightCurveAdjustData curve;
    ASSERT_TRUE(curve.LoadBytes(File({{.bps = bps, .value = 200}, {.size = 34, .spp = 3, .bps = bps, .value = 7}})));
    ASSERT_EQ(curve.Curves().size(), 2u);
    EXPECT_EQ(curve.Curves()[0].values, std::vector<uint32_t>(4, 200));
    EXPECT_EQ(curve.Curves()[1].values.size(), 12u);
    EXPECT_EQ(curve.Curves()[1].header.wBps, 32);
    EXPECT_EQ(curve.Curves()[1].header.dwPlaneBytes, 16u);
    EXPECT_EQ(curve.Curves()[1].header.dwDataSize, 48u);
  }
}

TEST(LightCurveFile, UnsoundFilesLoadNothing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> hugeCount = File({{}}, 1, 0x7FFFFFFF);
  // Each case breaks one rule. Four 16-bit values need 8 bytes where dataSize says 6; with
  // planeBytes of 100 the second plane would start beyond 24 bytes of data; and 0xFFFFFFF0 values
  // times their width no longer fits 32 bits.
  const Case cases[] = {
      {"11 bytes", std::vector<uint8_t>(11, 0)},
      {"header of 33 bytes", File({{.size = 33}})},
      {"24 bits per value", File({{.bps = 24}})},
      {"two samples per pixel", File({{.spp = 2}})},
      {"a count beyond the file", hugeCount},
      {"data shorter than its size", File({{.dataSlack = 2}})},
      {"values past the data", File({{.count = 4, .dataSize = 6}})},
      {"planes past the data", File({{.spp = 3, .count = 4, .planeBytes = 100, .dataSize = 24}})},
      {"a value count near 2^32", File({{.count = 0xFFFFFFF0u, .dataSize = 8}})},
      {"the second entry cut", [] {
         // The first entry is sound and only the second is cut, so this shows that entries already
         // read are not kept when a later one fails.
         auto b = File({{}, {}});
         b.resize(b.size() - 3);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLightCurveAdjustData curve;
    EXPECT_FALSE(curve.LoadBytes(c.bytes));
    EXPECT_TRUE(curve.Curves().empty());
  }
}

// The first sample is 1000 + 2000 x 512 / 1024 = 2000. The second, 900, lies below its black of
// 1000 and is raised to the black value.
TEST(LightCurveFile, TheWorkedCorrection) {
  CLightCurveAdjustData curve;
  ASSERT_TRUE(curve.LoadBytes(File({{.count = 2, .value = 512}})));
  COxaImageRaster black = Line16({1000, 1000}, 1, 300);
  COxaImageRaster white = Line16({3000, 900}, 1, 300);
  ASSERT_TRUE(curve.AdjustData(black, white, 0, 0, 0));
  EXPECT_EQ(Samples(white), (std::vector<uint16_t>{2000, 1000}));
}

// The default entry is for side 0, 300 dpi and gray, and each case changes either the entry or the
// request. A gray line with a drop-out colour takes a colour entry, while one without refuses an
// entry marked for drop-out.
TEST(LightCurveFile, TheWhiteLinePicksItsEntry) {
  struct Case {
    const char* name;
    Entry entry;
    uint32_t side, spp, xres, dropout, emphasis;
    bool used;
  };
  const Case cases[] = {
      {"gray 300", {}, 0, 1, 300, 0, 0, true},
      {"other side", {}, 1, 1, 300, 0, 0, false},
      {"other resolution", {}, 0, 1, 600, 0, 0, false},
      {"not usable", {.flags = 2}, 0, 1, 300, 0, 0, false},
      {"gray wants no drop-out entry", {.size = 34, .dropout = 1}, 0, 1, 300, 0, 0, false},
      {"drop-out takes a colour entry", {.spp = 3}, 0, 1, 300, 2, 0, true},
      {"emphasis wants an emphasis entry", {}, 0, 1, 300, 0, 1, false},
      {"emphasis entry", {.size = 34, .emphasis = 1}, 0, 1, 300, 0, 1, true},
      {"colour", {.spp = 3}, 0, 3, 300, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLightCurveAdjustData curve;
    ASSERT_TRUE(curve.LoadBytes(File({c.entry})));
    COxaImageRaster black = Line16(std::vector<uint16_t>(4 * c.spp, 1000), c.spp, c.xres);
    COxaImageRaster white = Line16(std::vector<uint16_t>(4 * c.spp, 3000), c.spp, c.xres);
    EXPECT_EQ(curve.AdjustData(black, white, c.side, c.dropout, c.emphasis), c.used);
    // The first sample shows whether the curve was applied: 2000 if so, and the untouched 3000 if
    // AdjustData returned false.
    EXPECT_EQ(Samples(white)[0], c.used ? 2000 : 3000);
  }
}

TEST(LightCurveFile, ABlackLineShorterThanTheWhiteBoundsTheCorrection) {
  CLightCurveAdjustData curve;
  ASSERT_TRUE(curve.LoadBytes(File({{.count = 8}})));
  COxaImageRaster black = Line16({1000, 1000}, 1, 300);
  COxaImageRaster white = Line16({3000, 3000, 3000, 3000}, 1, 300);
  ASSERT_TRUE(curve.AdjustData(black, white, 0, 0, 0));
  EXPECT_EQ(Samples(white), (std::vector<uint16_t>{2000, 2000, 3000, 3000}));
}

}  // namespace
