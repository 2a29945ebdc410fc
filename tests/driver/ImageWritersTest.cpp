// The image record's BMP and TIFF files, read back with a BMP reader of the test's own and with
// libtiff, compared pixel by pixel with what was written.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "tests/driver/ClassLibTestSupport.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Both readers index without a bounds check, so the caller has to know the file is long enough;
// ReadBmp does so with its 54-byte test. The low byte comes first: 0x2C 0x01 reads as 0x012C,
// which is 300.
uint32_t Le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
// Le16 already returns an unsigned 32-bit value, so moving the high half up by 16 cannot run into
// a sign bit.
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

struct Bmp {
  int32_t width = 0, height = 0, bitCount = 0;
  // Stays empty for a 24-bit file, whose pixels hold their colours directly.
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<Bytes> rows;        // top row first, each (bitCount x width + 7) / 8 bytes
};

// Reads an uncompressed bottom-up BMP and checks its headers on the way.
Bmp ReadBmp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bmp bmp;
  EXPECT_GE(file.size(), 54u);
  // A gtest ASSERT needs a function that returns void, so the size check is an EXPECT and this
  // return keeps the header reads below inside the file. The caller then fails on the missing
  // rows.
  if (file.size() < 54) return bmp;
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Le32(file, 2), file.size());
  EXPECT_EQ(Le32(file, 14), 40u);
  bmp.width = static_cast<int32_t>(Le32(file, 18));
  // A positive height means the bottom line is stored first. A negative one, which marks a
  // top-down file, would leave rows empty because the loop below never starts.
  bmp.height = static_cast<int32_t>(Le32(file, 22));
  EXPECT_EQ(Le16(file, 26), 1u);
  bmp.bitCount = static_cast<int32_t>(Le16(file, 28));
  EXPECT_EQ(Le32(file, 30), 0u) << "no compression";
  const uint32_t colours = Le32(file, 46);
  EXPECT_EQ(Le32(file, 50), colours);
  const uint32_t offset = Le32(file, 10);
  // The pixels must follow the palette directly: 256 colours of 4 bytes put them at 54 + 1024 =
  // 1078, and no palette puts them at 54.
  EXPECT_EQ(offset, 54 + 4 * colours);
  for (uint32_t i = 0; i < colours; ++i) {
    const size_t at = 54 + 4 * i;
    // A palette entry is stored as blue, green, red and a spare byte, so the third byte becomes
    // the top colour byte of 0x00RRGGBB.
    bmp.palette.push_back(uint32_t{file[at + 2]} << 16 | uint32_t{file[at + 1]} << 8 | file[at]);
  }
  // BMP lines are padded to a multiple of 4 bytes. 13 pixels of 24 bits are 312 bits, so (312 +
  // 31) / 32 = 10 words or 40 bytes, of which 39 are used; 13 pixels of 1 bit use 2 bytes out of
  // 4.
  const size_t stride = (static_cast<size_t>(bmp.bitCount) * bmp.width + 31) / 32 * 4;
  EXPECT_EQ(Le32(file, 34), stride * bmp.height);
  EXPECT_EQ(file.size(), offset + stride * bmp.height);
  const size_t used = (static_cast<size_t>(bmp.bitCount) * bmp.width + 7) / 8;
  // Going from the last stored line to the first puts the top line of the picture at rows[0], so a
  // test can index rows and image lines with the same y.
  for (int32_t r = bmp.height - 1; r >= 0; --r) {
    const size_t at = offset + static_cast<size_t>(r) * stride;
    // The first line visited lies at the very end of the file, so a file cut short gives no rows,
    // and the row count asserted by the tests catches it.
    if (at + stride > file.size()) break;
    bmp.rows.emplace_back(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + used));
    for (size_t pad = used; pad < stride; ++pad) EXPECT_EQ(file[at + pad], 0) << "row padding";
  }
  return bmp;
}

struct Tiff {
  // TIFFGetField stores through untyped variadic pointers, so the compiler cannot check these
  // types. They must keep libtiff's widths: 32 bits for the dimensions, 16 bits for the short
  // tags, float for the resolutions.
  uint32_t width = 0, height = 0;
  uint16_t bps = 0, spp = 0, photometric = 0, planar = 0, unit = 0, compression = 0;
  float xres = 0, yres = 0;
  std::vector<Bytes> rows;
};

// Reads the tags first and then the lines in order from the top. A file that libtiff cannot open
// gives a record without rows, which the callers' row counts reject.
Tiff ReadTiff(const fs::path& path) {
  Tiff t;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(tif, nullptr);
  if (!tif) return t;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
  // The Defaulted variant fills in the value TIFF prescribes for an absent tag, so a file without
  // this tag would show up as 1 bit per sample, not as 0.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.spp);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &t.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &t.unit);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &t.xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &t.yres);
  // With contiguous samples a scanline holds whole pixels: 11 pixels of 48 bits make 66 bytes.
  const tmsize_t size = TIFFScanlineSize(tif);
  for (uint32_t r = 0; r < t.height; ++r) {
    Bytes row(static_cast<size_t>(size));
    EXPECT_EQ(TIFFReadScanline(tif, row.data(), r, 0), 1) << "row " << r;
    t.rows.push_back(std::move(row));
  }
  TIFFClose(tif);
  return t;
}

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on every run
// and a failing pixel can be reproduced.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

class ImageWritersTest : public ::testing::Test {
 protected:
  // The handler is global to libtiff, so the silence lasts for the rest of the process, not just
  // for one test. Errors have a handler of their own and are still printed.
  void SetUp() override { TIFFSetWarningHandler(nullptr); }
  fs::path File(const char* name) const { return root.Root() / name; }

  // gtest builds a new fixture object for each test, so files of one test are not left in the root
  // of another.
  m470test::TestSysroot root;
};

// One image format: the bytes per (plane) line it has, and how pixel x of line y reads.
struct Format {
  const char* what;
  // An order of 0 means the samples of a pixel lie side by side; 1 means each line is stored as
  // one run per sample.
  int32_t bps, spp, order;
};

// A synthetic image of the format with random pixels and padded lines.
std::unique_ptr<CImageInfo> Synthetic(const Format& f, int32_t width, int32_t height, uint32_t seed) {
  // sync counts the bytes of one run. An interleaved line is a single run holding every sample, a
  // planar one has a run per sample, so 13 pixels of 24 bits give 39 + 3 = 42 bytes interleaved
  // and 13 + 3 = 16 planar.
  const int32_t samples = f.order == 0 ? f.spp : 1;
  const int32_t sync = (width * f.bps * samples + 7) / 8 + 3;  // padding that must not reach a file
  auto image = std::make_unique<CImageInfo>(width, sync, height, f.bps, f.spp, f.order);
  // The padding gets random bytes as well, so a BMP writer that copied it would trip the zero
  // check on row padding in ReadBmp.
  const Bytes bytes = RandomBytes(image->GetSize(), seed);
  std::memcpy(image->GetPtr(), bytes.data(), bytes.size());
  // The second byte of each pair is the high one. Masking it leaves values up to 0x0FFF, which can
  // be shifted left by 4 in the TIFF test without losing a bit.
  if (f.bps == 16) {
    // 12-bit data in 16-bit samples.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) image->GetPtr()[i + 1] &= 0x0F;
  }
  // The two resolutions differ so that a writer that swaps them is noticed.
  image->SetResolution(300, 200);
  return image;
}

// Sample k (0 red / gray, 1 green, 2 blue) of pixel x on line y, as stored in the image.
uint32_t Sample(const CImageInfo& image, int32_t x, int32_t y, int32_t k) {
  // Lines are LinePitch apart, while the runs of a planar line are Sync apart inside it. With a
  // Sync of 16, the blue sample of pixel 2 lies at 2 * 16 + 2 = 34 of the line; interleaved it
  // lies at 2 * 3 + 2 = 8.
  const uint8_t* line = image.GetPtr() + static_cast<ptrdiff_t>(y) * image.LinePitch();
  // The leftmost pixel is the highest bit of its byte: pixel 10 is bit 5 of the second byte.
  if (image.Bps() == 1) return (line[x / 8] >> (7 - x % 8)) & 1;
  const int32_t bytes = image.Bps() / 8;
  const uint8_t* p = image.Order() == 1 ? line + k * image.Sync() + x * bytes
                                        : line + (x * image.Spp() + k) * bytes;
  return bytes == 1 ? p[0] : uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

}  // namespace

// The stored pixel values are expected unchanged under both polarities; for 1-bit and gray images
// the palette alone carries the difference. Colour pixels have no palette, so the polarity must
// not alter their file at all.
TEST_F(ImageWritersTest, BmpFilesShowThePixelsWritten) {
  const Format formats[] = {
      {"1-bit", 1, 1, 1},
      {"8-bit gray", 8, 1, 1},
      {"24-bit interleaved", 8, 3, 0},
      {"24-bit planar", 8, 3, 1},
  };
  uint32_t seed = 1;
  for (const Format& f : formats) {
    for (const bool whiteIsZero : {false, true}) {
      SCOPED_TRACE(std::string(f.what) + (whiteIsZero ? ", white is zero" : ""));
      auto image = Synthetic(f, 13, 5, seed++);
      if (whiteIsZero) {
        image->SetWhiteIsZero(true);
      }
      // The name is the same in every round, so WriteBmp also has to replace a plain file that
      // already exists.
      const fs::path path = File("image.bmp");
      ASSERT_EQ(image->WriteBmp(path.c_str()), 1);
      const Bmp bmp = ReadBmp(path);
      EXPECT_EQ(bmp.width, 13);
      EXPECT_EQ(bmp.height, 5);
      // Both colour layouts must come out as 24 bits per pixel; a planar image is woven together
      // by the writer.
      EXPECT_EQ(bmp.bitCount, f.bps * f.spp);
      ASSERT_EQ(bmp.rows.size(), 5u);
      if (f.bps == 1) {
        // Value 0 is white when the image says so, else black.
        ASSERT_EQ(bmp.palette.size(), 2u);
        EXPECT_EQ(bmp.palette[0], whiteIsZero ? 0xFFFFFFu : 0u);
        EXPECT_EQ(bmp.palette[1], whiteIsZero ? 0u : 0xFFFFFFu);
      } else if (f.spp == 1) {
        ASSERT_EQ(bmp.palette.size(), 256u);
        // The factor 0x010101 repeats a gray level in the three colour bytes: index 0x80 gives
        // 0x808080, and index 0 gives 0xFFFFFF when white is zero.
        for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(bmp.palette[i], (whiteIsZero ? 255 - i : i) * 0x010101u);
      } else {
        EXPECT_TRUE(bmp.palette.empty());
      }
      for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
          const Bytes& row = bmp.rows[static_cast<size_t>(y)];
          if (f.bps == 1) {
            ASSERT_EQ((row[x / 8] >> (7 - x % 8)) & 1, Sample(*image, x, y, 0)) << x << "," << y;
          } else if (f.spp == 1) {
            ASSERT_EQ(row[x], Sample(*image, x, y, 0)) << x << "," << y;
          } else {
            // BMP pixels are blue, green, red.
            for (int32_t k = 0; k < 3; ++k) ASSERT_EQ(row[3 * x + 2 - k], Sample(*image, x, y, k)) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST_F(ImageWritersTest, TiffFilesShowThePixelsWritten) {
  const Format formats[] = {
      {"8-bit gray", 8, 1, 1},
      {"16-bit gray", 16, 1, 1},
      {"24-bit interleaved", 8, 3, 0},
      {"24-bit planar", 8, 3, 1},
      {"48-bit interleaved", 16, 3, 0},
      {"48-bit planar", 16, 3, 1},
  };
  uint32_t seed = 100;
  for (const Format& f : formats) {
    for (const bool whiteIsZero : {false, true}) {
      // An RGB file has no inverted photometric value that could record the polarity, so only gray
      // images take the second round.
      if (whiteIsZero && f.spp == 3) continue;
      SCOPED_TRACE(std::string(f.what) + (whiteIsZero ? ", white is zero" : ""));
      auto image = Synthetic(f, 11, 4, seed++);
      if (whiteIsZero) image->SetWhiteIsZero(true);
      const fs::path path = File("image.tif");
      ASSERT_EQ(image->WriteTiff(path.c_str()), 1);
      const Tiff t = ReadTiff(path);
      EXPECT_EQ(t.width, 11u);
      EXPECT_EQ(t.height, 4u);
      EXPECT_EQ(t.bps, f.bps) << "every sample's depth as written";
      EXPECT_EQ(t.spp, f.spp);
      // Planar images must also be written with their samples side by side, which is why the loop
      // below uses one index formula for every format.
      EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
      EXPECT_EQ(t.compression, COMPRESSION_NONE);
      EXPECT_EQ(t.photometric, f.spp == 3 ? PHOTOMETRIC_RGB
                               : whiteIsZero ? PHOTOMETRIC_MINISWHITE
                                             : PHOTOMETRIC_MINISBLACK);
      EXPECT_EQ(t.unit, RESUNIT_INCH);
      EXPECT_FLOAT_EQ(t.xres, 300.0f);
      EXPECT_FLOAT_EQ(t.yres, 200.0f);
      ASSERT_EQ(t.rows.size(), 4u);
      const int32_t bytes = f.bps / 8;
      for (int32_t y = 0; y < 4; ++y) {
        const Bytes& row = t.rows[static_cast<size_t>(y)];
        for (int32_t x = 0; x < 11; ++x) {
          for (int32_t k = 0; k < f.spp; ++k) {
            // For 48-bit pixels, green of pixel 2 lies at (2 * 3 + 1) * 2 = 14.
            const size_t at = static_cast<size_t>((x * f.spp + k) * bytes);
            const uint32_t read = bytes == 1 ? row[at] : uint32_t{row[at]} | uint32_t{row[at + 1]} << 8;
            // 12-bit data are written at full scale.
            const uint32_t expected = bytes == 1 ? Sample(*image, x, y, k) : (Sample(*image, x, y, k) << 4) & 0xFFFF;
            ASSERT_EQ(read, expected) << x << "," << y << " sample " << k;
          }
        }
      }
    }
  }
}

TEST_F(ImageWritersTest, BmpAndTiffOfOneImageShowTheSamePage) {
  // Each reader turns the file into what a viewer shows: the BMP through its palette, the TIFF
  // through its photometric interpretation. Both must agree with the image's own polarity.
  for (const bool whiteIsZero : {false, true}) {
    SCOPED_TRACE(whiteIsZero ? "white is zero" : "black is zero");
    // The size and the seed are the same in both rounds, so the pixels are identical and only the
    // polarity changes.
    auto image = Synthetic({"8-bit gray", 8, 1, 1}, 9, 3, 7);
    if (whiteIsZero) image->SetWhiteIsZero(true);
    ASSERT_EQ(image->WriteBmp(File("page.bmp").c_str()), 1);
    ASSERT_EQ(image->WriteTiff(File("page.tif").c_str()), 1);
    const Bmp bmp = ReadBmp(File("page.bmp"));
    const Tiff tiff = ReadTiff(File("page.tif"));
    ASSERT_EQ(bmp.rows.size(), 3u);
    ASSERT_EQ(tiff.rows.size(), 3u);
    ASSERT_EQ(bmp.palette.size(), 256u);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 9; ++x) {
        const uint32_t value = Sample(*image, x, y, 0);
        // Gray entries have three equal colour bytes, so the lowest one is enough.
        const uint32_t bmpShows = bmp.palette[bmp.rows[static_cast<size_t>(y)][static_cast<size_t>(x)]] & 0xFF;
        const uint8_t stored = tiff.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        // In a min-is-white file a stored 255 is black, so it is turned round to 0 before the
        // comparison.
        const uint32_t tiffShows = tiff.photometric == PHOTOMETRIC_MINISWHITE ? 255u - stored : stored;
        const uint32_t looks = whiteIsZero ? 255 - value : value;  // 255 = white
        ASSERT_EQ(bmpShows, looks) << x << "," << y;
        ASSERT_EQ(tiffShows, looks) << x << "," << y;
      }
    }
  }
}

TEST_F(ImageWritersTest, TiffOf12BitGrayGoesToFullScale) {
  uint8_t data[4] = {0xBC, 0x0A, 0x01, 0x00};  // 0x0ABC, 0x0001
  CImageInfo image(2, 4, 1, 16, 1, 1, data, 4);
  // 70000 does not fit in 16 bits; 70000 - 65536 leaves 4464, the value expected below.
  image.SetResolution(70000, 0);
  const fs::path path = File("gray16.tif");
  ASSERT_EQ(image.WriteTiff(path.c_str()), 1);
  const Tiff t = ReadTiff(path);
  EXPECT_EQ(t.bps, 16);
  EXPECT_FLOAT_EQ(t.xres, static_cast<float>(70000 & 0xFFFF)) << "the low 16 bits of the resolution";
  ASSERT_EQ(t.rows.size(), 1u);
  // Shifted left by 4, 0x0ABC becomes 0xABC0 and 0x0001 becomes 0x0010; the low byte of each comes
  // first.
  EXPECT_EQ((Bytes{t.rows[0][0], t.rows[0][1], t.rows[0][2], t.rows[0][3]}), (Bytes{0xC0, 0xAB, 0x10, 0x00}));
  EXPECT_EQ(data[0], 0xBC) << "the image itself is not changed";

  // The fixed header: little-endian, first IFD at 8, twelve entries, the strip at 256.
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 256u + 4u);
  EXPECT_EQ((Bytes{file[0], file[1], file[2], file[3]}), (Bytes{'I', 'I', 42, 0}));
  EXPECT_EQ(Le32(file, 4), 8u);
  EXPECT_EQ(Le16(file, 8), 12u);
  // The directory starts at 8 with a 2-byte count and twelve entries of 12 bytes, so the offset of
  // the next directory lies at 8 + 2 + 144 = 154. Zero there means that the file has a single
  // page.
  EXPECT_EQ(Le32(file, 154), 0u);
}

TEST_F(ImageWritersTest, UnsupportedImagesLeaveNoFile) {
  struct Case {
    const char* what;
    int32_t bps, spp, order;
    bool bmp, tiff;
    int tiffCase;  // the box a TIFF attempt shows, 0 for none
  };
  const Case cases[] = {
      {"1-bit", 1, 1, 1, true, false, 1646},
      {"12-bit packed", 12, 1, 1, false, false, 1646},
      {"16-bit gray", 16, 1, 1, false, true, 0},
      {"1-bit colour", 1, 3, 1, false, false, 1626},
      {"two samples", 8, 2, 1, false, false, 1651},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Captures the message boxes of this case alone, since a new one is made each round. A refused
    // BMP must show no box: the 16-bit gray case fails as BMP and still expects an empty list.
    classlibtest::BoxCapture boxes;
    Bytes buffer(64, 0x55);
    CImageInfo image(4, 8, 4, c.bps, c.spp, c.order, buffer.data(), 32);
    const fs::path bmp = File("x.bmp"), tif = File("x.tif");
    EXPECT_EQ(image.WriteBmp(bmp.c_str()), c.bmp ? 1 : 0);
    EXPECT_EQ(fs::exists(bmp), c.bmp);
    EXPECT_EQ(image.WriteTiff(tif.c_str()), c.tiff ? 1 : 0);
    EXPECT_EQ(fs::exists(tif), c.tiff);
    const auto calls = boxes.Calls();
    if (c.tiffCase) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_NE(calls[0].text.find(" : " + std::to_string(c.tiffCase)), std::string::npos);
    } else {
      EXPECT_TRUE(calls.empty());
    }
    // The names are reused, so a file left behind would satisfy or spoil the existence checks of
    // the next case.
    fs::remove(bmp);
    fs::remove(tif);
  }
}

TEST_F(ImageWritersTest, NoDataNoFile) {
  CImageInfo empty;
  EXPECT_EQ(empty.WriteBmp(File("e.bmp").c_str()), 0);
  uint8_t data[16] = {};
  // The pointer is valid but the stated size is 0, and the size has to decide.
  CImageInfo zero(4, 4, 4, 8, 1, 1, data, 0);
  EXPECT_EQ(zero.WriteBmp(File("z.bmp").c_str()), 0);
  EXPECT_EQ(zero.WriteTiff(File("z.tif").c_str()), 0);
  // A record that promises more lines than its buffer holds is not read past its end.
  CImageInfo shortBuffer(4, 4, 8, 8, 1, 1, data, 16);
  EXPECT_EQ(shortBuffer.WriteBmp(File("s.bmp").c_str()), 0);
  EXPECT_EQ(shortBuffer.WriteTiff(File("s.tif").c_str()), 0);
  // Checks that none of the refused writes above left even an empty file.
  EXPECT_TRUE(fs::is_empty(root.Root()));
  // A folder that does not exist.
  CImageInfo fine(4, 4, 4, 8, 1, 1, data, 16);
  EXPECT_EQ(fine.WriteBmp(File("missing/f.bmp").c_str()), 0);
}

TEST_F(ImageWritersTest, AFileIsNeverWrittenThroughALink) {
  uint8_t data[16] = {};
  CImageInfo image(4, 4, 4, 8, 1, 1, data, 16);
  const fs::path victim = File("victim");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // link is made.
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, File("dump.bmp"));
  // The write has to fail as a whole instead of replacing the link's target.
  EXPECT_EQ(image.WriteBmp(File("dump.bmp").c_str()), 0);
  std::ifstream in(victim);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}
