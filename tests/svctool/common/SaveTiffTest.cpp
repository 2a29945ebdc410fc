/*
 * Checks that 16-bit gray and colour images are saved as uncompressed TIFF files, and that a
 * refused save leaves nothing behind. Synthetic pixels whose values encode their position go
 * through SaveTiff; the result is then read back by libtiff as an independent reader, or byte by
 * byte where the exact header layout matters. Several saves in a row show that one file's header
 * does not leak into the next. The last test covers bad dimensions and what already stands at the
 * target path.
 */
#include "svctool/common/SaveTiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The zeros remain when a file cannot be opened, so a failed read shows up as wrong fields in the
// comparison.
struct TiffFields {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, unit = 0;
  float xres = 0, yres = 0;
  std::vector<std::vector<uint8_t>> rows;
};

TiffFields ReadBack(const fs::path& path) {
  TiffFields f;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return f;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &f.compression);
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &f.unit);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f.xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f.yres);
  // libtiff gives the bytes of one decoded row, and the same buffer is reused for each row and
  // copied into the result.
  std::vector<uint8_t> row(TIFFScanlineSize(tif));
  for (uint32_t y = 0; y < f.height; ++y) {
    // Stopping at the first bad row leaves fewer rows than the height, which the caller checks
    // before it indexes them.
    if (TIFFReadScanline(tif, row.data(), y) != 1) break;
    f.rows.push_back(row);
  }
  TIFFClose(tif);
  return f;
}

class SaveTiffTest : public ::testing::Test {
 protected:
  fs::path Path(const char* name) const { return m_Sysroot.Root() / name; }
  m470test::TestSysroot m_Sysroot;
};

// A 16-bit source with rows `stride` bytes apart: sample (x, y, c) = 1000 y + 10 x + c.
std::vector<uint8_t> Source(uint32_t width, uint32_t height, uint32_t spp, uint32_t stride) {
  // Bytes past the end of a row keep the filler 0xEE, so padding that slipped into the file would
  // differ from the expected samples.
  std::vector<uint8_t> bytes(size_t{stride} * height, 0xEE);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < spp; ++c) {
        // With 3 samples per pixel and a stride of 36, sample (2, 1, 1) lies at 36 + 2 * (2 * 3 +
        // 1) = 50 and holds 1000 + 20 + 1 = 1021.
        wire::StoreLE16(&bytes[y * stride + 2 * (x * spp + c)], static_cast<uint16_t>(1000 * y + 10 * x + c));
      }
    }
  }
  return bytes;
}

TEST_F(SaveTiffTest, GrayAndColourReadBackByLibtiff) {
  struct Case {
    const char* name;
    int type;
    uint32_t spp;
    uint16_t photometric;
  };
  const Case cases[] = {{"gray.tif", kTiffGray16, 1, PHOTOMETRIC_MINISBLACK},
                        {"colour.tif", kTiffColour48, 3, PHOTOMETRIC_RGB}};
  const uint32_t width = 5, height = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gray rows are 10 bytes at a stride of 16, colour rows 30 bytes at a stride of 36.
    const uint32_t stride = width * 2 * c.spp + 6;  // the source has more than a row's bytes per line
    const auto source = Source(width, height, c.spp, stride);
    ASSERT_EQ(SaveTiff(Path(c.name), source, width, height, stride, 300, c.type), 0);
    const TiffFields f = ReadBack(Path(c.name));
    EXPECT_EQ(f.width, width);
    EXPECT_EQ(f.height, height);
    EXPECT_EQ(f.bits, 16);
    EXPECT_EQ(f.samples, c.spp);
    EXPECT_EQ(f.photometric, c.photometric);
    EXPECT_EQ(f.compression, COMPRESSION_NONE);
    EXPECT_EQ(f.unit, RESUNIT_INCH);
    EXPECT_FLOAT_EQ(f.xres, 300);
    EXPECT_FLOAT_EQ(f.yres, 300);
    ASSERT_EQ(f.rows.size(), height);
    for (uint32_t y = 0; y < height; ++y) {
      // Just the row's samples, without the 6 bytes of padding that follow them in the source.
      const std::vector<uint8_t> expected(source.begin() + y * stride, source.begin() + y * stride + width * 2 * c.spp);
      EXPECT_EQ(f.rows[y], expected) << "row " << y;
    }
    // Gray gives 256 + 3 * 10 = 286 bytes and colour 256 + 3 * 30 = 346, so the padding is not in
    // the file.
    EXPECT_EQ(fs::file_size(Path(c.name)), 256u + height * width * 2 * c.spp) << "header, then the one strip";
  }
}

// The order gray, colour, gray matters: the second save has to add the colour fields and the third
// must not inherit them.
TEST_F(SaveTiffTest, ColourAfterGrayHasItsOwnHeader) {
  const auto gray = Source(2, 2, 1, 4);
  const auto colour = Source(2, 2, 3, 12);
  ASSERT_EQ(SaveTiff(Path("a.tif"), gray, 2, 2, 4, 300, kTiffGray16), 0);
  ASSERT_EQ(SaveTiff(Path("b.tif"), colour, 2, 2, 12, 300, kTiffColour48), 0);
  // 0x10000 + 200 does not fit in 16 bits; what is left after the cut is 200.
  ASSERT_EQ(SaveTiff(Path("c.tif"), gray, 2, 2, 4, 0x10000 + 200, kTiffGray16), 0);
  const std::string b = ReadWhole(Path("b.tif"));
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  // BitsPerSample: the fourth entry; SHORT, count 3, the values at 224.
  EXPECT_EQ(wire::LoadLE16(p + 10 + 3 * 12), 258);
  EXPECT_EQ(wire::LoadLE32(p + 10 + 3 * 12 + 4), 3u);
  // Three SHORT values need 6 bytes and do not fit the entry's four-byte value field, so the field
  // holds their offset.
  EXPECT_EQ(wire::LoadLE32(p + 10 + 3 * 12 + 8), 224u);
  EXPECT_EQ(wire::LoadLE16(p + 224), 16);
  EXPECT_EQ(wire::LoadLE16(p + 226), 16);
  EXPECT_EQ(wire::LoadLE16(p + 228), 16);
  // Each resolution is a fraction of two 32-bit numbers, here 300 / 1, one at 160 and the other at
  // 168.
  EXPECT_EQ(wire::LoadLE32(p + 160), 300u);
  EXPECT_EQ(wire::LoadLE32(p + 164), 1u);
  EXPECT_EQ(wire::LoadLE32(p + 168), 300u);
  EXPECT_EQ(wire::LoadLE32(p + 172), 1u);
  const std::string c = ReadWhole(Path("c.tif"));
  const auto* q = reinterpret_cast<const uint8_t*>(c.data());
  EXPECT_EQ(wire::LoadLE32(q + 10 + 3 * 12 + 4), 1u) << "gray again: one value";
  // A single SHORT fits in the entry, so the value itself stands where the colour file has an
  // offset.
  EXPECT_EQ(wire::LoadLE16(q + 10 + 3 * 12 + 8), 16);
  EXPECT_EQ(wire::LoadLE16(q + 224), 0) << "nothing of the colour file carried over";
  EXPECT_EQ(wire::LoadLE32(q + 160), 200u) << "the resolution's low 16 bits";
}

TEST_F(SaveTiffTest, RefusesWhatItCannotWriteWholeAndCreatesNothing) {
  const auto gray = Source(4, 2, 1, 8);
  struct Case {
    const char* what;
    uint32_t width, height, stride;
    int type;
  };
  // The source holds 4 x 2 gray samples, 16 bytes in rows of 8. A stride of 6 is less than a row,
  // three rows would need 24 bytes, and a colour row of 4 pixels would need 24 bytes where the
  // stride gives 8.
  const Case cases[] = {
      {"a type that is neither gray nor colour", 4, 2, 8, 24},
      {"a stride shorter than a row", 4, 2, 6, kTiffGray16},
      {"rows past the source", 4, 3, 8, kTiffGray16},
      {"colour rows from a gray source", 4, 2, 8, kTiffColour48},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaveTiff(Path("x.tif"), gray, c.width, c.height, c.stride, 300, c.type), -1) << c.what;
  }
  // Checked once after all the cases: not one of the refused saves may have created the file.
  EXPECT_FALSE(fs::exists(Path("x.tif")));
  // A link at the path is replaced, never written through; a folder there is refused.
  std::ofstream(Path("victim")) << "keep";
  fs::create_symlink(Path("victim"), Path("link.tif"));
  ASSERT_EQ(SaveTiff(Path("link.tif"), gray, 4, 2, 8, 300, kTiffGray16), 0);
  EXPECT_FALSE(fs::is_symlink(Path("link.tif")));
  EXPECT_EQ(ReadWhole(Path("victim")), "keep");
  fs::create_directory(Path("folder.tif"));
  EXPECT_EQ(SaveTiff(Path("folder.tif"), gray, 4, 2, 8, 300, kTiffGray16), -1);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(m_Sysroot.Root())) left.push_back(e.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder.tif", "link.tif", "victim"})) << "no temporary file left";
}

}  // namespace
