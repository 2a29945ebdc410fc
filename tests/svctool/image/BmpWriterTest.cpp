/*
 * Checks the two bitmap writers, CImage::SaveBmp and the free function save_bmp, by writing files
 * into a temporary root and comparing them byte by byte. Each layout test fills pixel memory,
 * saves, reads the whole file back, decodes its headers with Head and compares palette and rows
 * with Slice. The writers differ on purpose in the expectations: SaveBmp reorders colour to blue,
 * green, red and fills in the image size, while save_bmp keeps the colour bytes as given, inverts
 * 1-bit data and stores a resolution. The refusal tests list the folder through the fixture to see
 * that a failed save leaves no file behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "svctool/image/Image.h"
#include "svctool/image/SaveBmp.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads through stream buffer iterators, which do not skip white space, so bytes such as 0x0A and
// 0x20 survive. A file that cannot be opened gives an empty vector.
Bytes ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fields of the two headers a reader of bitmaps looks at.
struct BmpHead {
  uint32_t fileSize, offset, infoSize;
  int32_t width, height;
  uint16_t planes, bitCount;
  uint32_t compression, imageSize, xppm, yppm, used, important;
};

// Reads at fixed offsets: the file header takes bytes 0 to 13 and the 40-byte info header starts
// at 14, so the fields end at byte 54. The caller must pass at least 54 bytes, as nothing is
// checked here.
BmpHead Head(const Bytes& f) {
  const uint8_t* p = f.data();
  return {wire::LoadLE32(p + 2),  wire::LoadLE32(p + 10), wire::LoadLE32(p + 14),
          static_cast<int32_t>(wire::LoadLE32(p + 18)), static_cast<int32_t>(wire::LoadLE32(p + 22)),
          wire::LoadLE16(p + 26), wire::LoadLE16(p + 28), wire::LoadLE32(p + 30), wire::LoadLE32(p + 34),
          wire::LoadLE32(p + 38), wire::LoadLE32(p + 42), wire::LoadLE32(p + 46), wire::LoadLE32(p + 50)};
}

// The range at to at + n must lie inside the file bytes; callers compare the file size first where
// a short file is possible.
Bytes Slice(const Bytes& f, size_t at, size_t n) { return Bytes(f.begin() + at, f.begin() + at + n); }

class BmpWriter : public ::testing::Test {
 protected:
  fs::path Path(const char* name) const { return m_Sysroot.Root() / name; }
  // Sorted because a directory iterator gives no fixed order. Links are listed under their own
  // names, so a leftover temporary file would show up as an extra entry.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_Sysroot.Root())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  m470test::TestSysroot m_Sysroot;
};

TEST_F(BmpWriter, ImagePlanarColourRowsAreBottomUpBlueGreenRed) {
  CImage image;
  ASSERT_TRUE(image.Create(3, 3, 2, 8, 3, 1));  // each line: red plane, green plane, blue plane
  const Bytes lines = {'r', 'R', 0x01, 'g', 'G', 0x02, 'b', 'B', 0x03,   // line 0
                       10, 11, 12, 20, 21, 22, 30, 31, 32};             // line 1
  std::copy(lines.begin(), lines.end(), image.data);
  ASSERT_TRUE(image.SaveBmp(Path("planar.bmp")));
  const Bytes f = ReadWhole(Path("planar.bmp"));
  const BmpHead h = Head(f);
  EXPECT_EQ(h.offset, 54u) << "no palette";
  EXPECT_EQ(h.bitCount, 24);
  // A row of 3 pixels is 9 bytes, padded to 12 because bitmap rows end on a multiple of 4; two
  // rows make 24.
  EXPECT_EQ(h.imageSize, 24u);
  EXPECT_EQ(h.fileSize, 54u + 24u);
  ASSERT_EQ(f.size(), 78u);
  EXPECT_EQ(Slice(f, 54, 12), (Bytes{30, 20, 10, 31, 21, 11, 32, 22, 12, 0, 0, 0})) << "the last line first";
  EXPECT_EQ(Slice(f, 66, 12), (Bytes{'b', 'g', 'r', 'B', 'G', 'R', 3, 2, 1, 0, 0, 0}));
}

TEST_F(BmpWriter, ImagePalettesAndInterleavedColour) {
  struct Case {
    const char* name;
    uint32_t width, bpl, bits, spp, order;
    bool invert;
    uint32_t entries;
    Bytes firstEntries;  // the first two palette entries
    Bytes line;          // one line of the image
    Bytes row;           // its row in the file
  };
  // Inverting swaps the palette and leaves the pixel bytes alone, as the first two cases show. The
  // 16 gray entries step by 255 / 15 = 17. In the gray case the line has 6 bytes for 5 pixels, so
  // the sixth byte is dropped and the row is padded with zeros to 8.
  const Case cases[] = {
      {"one.bmp", 9, 2, 1, 1, 1, false, 2, {0, 0, 0, 0, 255, 255, 255, 0}, {0xC0, 0x80}, {0xC0, 0x80, 0, 0}},
      {"inverted.bmp", 9, 2, 1, 1, 1, true, 2, {255, 255, 255, 0, 0, 0, 0, 0}, {0xC0, 0x80}, {0xC0, 0x80, 0, 0}},
      {"four.bmp", 3, 2, 4, 1, 1, false, 16, {0, 0, 0, 0, 17, 17, 17, 0}, {0x12, 0x30}, {0x12, 0x30, 0, 0}},
      {"gray.bmp", 5, 6, 8, 1, 1, false, 256, {0, 0, 0, 0, 1, 1, 1, 0}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 0, 0, 0}},
      {"rgb.bmp", 2, 6, 8, 3, 0, false, 0, {}, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImage image;
    ASSERT_TRUE(image.Create(c.width, c.bpl, 1, c.bits, c.spp, c.order));
    std::copy(c.line.begin(), c.line.end(), image.data);
    image.SetInvert(c.invert);
    ASSERT_TRUE(image.SaveBmp(Path(c.name)));
    const Bytes f = ReadWhole(Path(c.name));
    const BmpHead h = Head(f);
    // Pixels follow the palette of 4 bytes an entry: 62 for 2 entries, 118 for 16, 1078 for 256,
    // and 54 for colour without a palette.
    EXPECT_EQ(h.offset, 54 + 4 * c.entries);
    EXPECT_EQ(h.used, c.entries);
    EXPECT_EQ(h.important, c.entries);
    EXPECT_EQ(h.xppm, 0u);
    EXPECT_EQ(h.bitCount, c.bits * c.spp);
    if (c.entries) {
      EXPECT_EQ(Slice(f, 54, 8), c.firstEntries);
    }
    ASSERT_EQ(f.size(), h.offset + c.row.size());
    EXPECT_EQ(Slice(f, h.offset, c.row.size()), c.row);
  }
}

TEST_F(BmpWriter, ImageNeverReadsPastItsMemoryNorWritesThroughALink) {
  CImage image;
  ASSERT_TRUE(image.Create(4, 4, 2, 8, 1, 1));
  std::ofstream(Path("victim")) << "keep";
  fs::create_symlink(Path("victim"), Path("link.bmp"));

  struct Case {
    const char* what;
    uint32_t width, height, bits, spp;
  };
  // The memory stays at 2 lines of 4 bytes. Three lines would need 12 of its 8 bytes, and a width
  // of 5 overruns the 4-byte line. Two 16-bit samples would fit the line, so that case is refused
  // for the sample size itself.
  const Case cases[] = {
      {"more lines than the memory", 4, 3, 8, 1},
      {"a line wider than its bytes", 5, 2, 8, 1},
      {"16-bit samples", 2, 2, 16, 1},
      {"three 4-bit samples", 4, 2, 4, 3},
  };
  for (const Case& c : cases) {
    // The header fields are public and can be changed without touching the memory behind them, so
    // SaveBmp has to check them against what is really allocated.
    image.width = c.width;
    image.height = c.height;
    image.bitsPerSample = c.bits;
    image.samplesPerPixel = c.spp;
    EXPECT_FALSE(image.SaveBmp(Path("link.bmp"))) << c.what;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.bmp", "victim"})) << "nothing written, nothing left";
  image.width = 4;
  image.height = 2;
  image.bitsPerSample = 8;
  image.samplesPerPixel = 1;
  // With the header put right the save succeeds and replaces the link itself by a regular file.
  // Writing through the link would have changed the victim, which must still say "keep".
  ASSERT_TRUE(image.SaveBmp(Path("link.bmp")));
  EXPECT_FALSE(fs::is_symlink(Path("link.bmp")));
  EXPECT_EQ(ReadWhole(Path("victim")), (Bytes{'k', 'e', 'e', 'p'}));
  ASSERT_TRUE(image.SaveBmp(Path("new/folder/a.bmp"))) << "the folder is made";
}

TEST_F(BmpWriter, SaveBmpLayouts) {
  struct Case {
    const char* name;
    int type;
    uint32_t width, height, resolution, sync;
    Bytes data;
    uint32_t offset, fileSize, used, ppm;
    Bytes rows;  // the bytes after the palette
  };
  // The sync value is the distance in bytes between input rows: gray rows are 5 pixels with a sync
  // of 6, and the 0xEE filler must not reach the file. In the 1-bit case 0x00 becomes 0xFF and
  // 0x80 becomes 0x7F, the last row first. Resolution turns from dots per inch into dots per
  // metre: 300 / 0.0254 is about 11811.
  const Case cases[] = {
      {"one.bmp", 1, 1, 2, 300, 1, {0x80, 0x00}, 62, 70, 2, 11811,
       {0xFF, 0, 0, 0, 0x7F, 0, 0, 0}},
      {"gray.bmp", 8, 5, 2, 600, 6, {1, 2, 3, 4, 5, 0xEE, 6, 7, 8, 9, 10, 0xEE}, 1078, 1078 + 16, 256, 23622,
       {6, 7, 8, 9, 10, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}},
      {"rgb.bmp", 24, 2, 1, 200, 6, {1, 2, 3, 4, 5, 6}, 54, 62, 0, 7874, {1, 2, 3, 4, 5, 6, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(save_bmp(Path(c.name), c.data, c.width, c.height, c.resolution, c.type, c.sync), 0);
    const Bytes f = ReadWhole(Path(c.name));
    ASSERT_EQ(f.size(), c.fileSize);
    const BmpHead h = Head(f);
    EXPECT_EQ(h.fileSize, c.fileSize);
    EXPECT_EQ(h.offset, c.offset);
    EXPECT_EQ(h.infoSize, 40u);
    EXPECT_EQ(h.width, static_cast<int32_t>(c.width));
    EXPECT_EQ(h.height, static_cast<int32_t>(c.height));
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, c.type);
    EXPECT_EQ(h.compression, 0u);
    // An uncompressed bitmap may leave the image size 0, and this writer does, unlike
    // CImage::SaveBmp. Readers of these files must work the size out from width, height and depth.
    EXPECT_EQ(h.imageSize, 0u);
    EXPECT_EQ(h.xppm, c.ppm);
    EXPECT_EQ(h.yppm, c.ppm);
    EXPECT_EQ(h.used, c.used);
    EXPECT_EQ(h.important, 0u);
    EXPECT_EQ(Slice(f, c.offset, f.size() - c.offset), c.rows);
    if (c.type == 8) {
      // Entry 200 of the gray palette holds 200 in blue, green and red and a zero in the fourth
      // byte, so a pixel value is its own brightness.
      EXPECT_EQ(Slice(f, 54 + 4 * 200, 4), (Bytes{200, 200, 200, 0}));
    }
  }
}

TEST_F(BmpWriter, SaveBmpRefusalsCreateNothing) {
  const Bytes data(16, 0x55);
  struct Case {
    const char* what;
    int type;
    uint32_t width, height, sync;
  };
  // Each case has one thing wrong for the 16 data bytes: type 16 is not supported though its 2
  // rows of 4 bytes would fit, 5 rows of 4 bytes need 20, and 2 colour pixels need 6 bytes where
  // the sync gives 5.
  const Case cases[] = {
      {"an unknown type", 16, 2, 2, 4},
      {"rows past the data", 8, 4, 5, 4},
      {"a sync shorter than a row", 24, 2, 2, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save_bmp(Path("x.bmp"), data, c.width, c.height, 300, c.type, c.sync), -1) << c.what;
  }
  EXPECT_TRUE(Names().empty());
  std::ofstream(Path("old.bmp")) << "old";
  // Parameters must be refused before the target is touched, or a bad call would cost the user an
  // existing file.
  EXPECT_EQ(save_bmp(Path("old.bmp"), data, 2, 2, 300, 16, 4), -1);
  EXPECT_EQ(ReadWhole(Path("old.bmp")), (Bytes{'o', 'l', 'd'})) << "an old file stays as it was";
}

}  // namespace
