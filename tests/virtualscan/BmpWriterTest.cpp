// The debug BMP dump: exact bytes for each depth, and where the file goes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "BufferFixtures.h"
#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

namespace fs = std::filesystem;

// Builds small rasters from literal bytes, dumps them with WriteBitmap and checks what lands in
// TempDir. Image sets up the raster, WriteBitmap takes a name and that raster, and ReadFile
// fetches the result for a comparison by byte. The refusal cases check the returned flag instead.
// The fixture's m_Sysroot is constructed before a test body runs and destroyed after it, so a test
// must not keep paths beyond its own body.
class BmpWriter : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Sysroot;

  // A file that cannot be opened gives an empty vector, since the stream iterator then equals the
  // end iterator made by the empty braces. Tests that index into the result therefore assert its
  // size first.
  static std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// The bytes must include the line padding, because their count is compared with the raster's own
// size. The checks are EXPECT, as ASSERT cannot be used in a function that returns a value.
std::unique_ptr<COxaImageRaster> Image(uint32_t width, uint32_t height, uint32_t bps, uint32_t spp, uint32_t order,
                                       const std::vector<uint8_t>& bytes) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Height = height;
  info.Bps = bps;
  info.Spp = spp;
  info.Order = order;
  // Sync is the byte length of one colour's line here: 2 pixels of 8 bits give 2.
  if (order == LINE_ORDER) info.Sync = width * bps / 8;
  auto raster = std::make_unique<COxaImageRaster>();
  EXPECT_TRUE(raster->CreateImageEx(info));
  EXPECT_EQ(raster->GetSize(), bytes.size());
  raster->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return raster;
}

// Joins the expected header, palette and line blocks. Argument-dependent lookup would search only
// std for vectors, so this must stay in a namespace that encloses the tests.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(BmpWriter, BilevelTenByTwo) {
  // Ten pixels need two bytes, but a line takes four; the last two are padding and are expected in
  // the file unchanged.
  auto raster = Image(10, 2, 1, 1, PIXEL_ORDER, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
  ASSERT_TRUE(COxaImageRaster::WriteBitmap("dump.bmp", *raster));
  // The pixel offset 62 is 14 bytes of file header, 40 of info header and two palette entries of
  // 4.
  const std::vector<uint8_t> fileHeader = {
      0x42, 0x4D,              // "BM"
      70,   0,    0,    0,     // file size: 62 + 2 lines of 4 bytes
      0,    0,    0,    0,     // reserved
      62,   0,    0,    0,     // pixel offset
  };
  const std::vector<uint8_t> infoHeader = {
      40, 0, 0, 0,  // header size
      10, 0, 0, 0,  // width
      2,  0, 0, 0,  // height, positive: bottom-up
      1,  0,        // planes
      1,  0,        // bits per pixel
      0,  0, 0, 0,  // no compression
      8,  0, 0, 0,  // image bytes
      0,  0, 0, 0,  // resolutions
      0,  0, 0, 0,  //
      2,  0, 0, 0,  // colours used
      2,  0, 0, 0,  // colours important
  };
  const std::vector<uint8_t> palette = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};  // white, black
  const std::vector<uint8_t> lines = {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78};   // last line first
  EXPECT_EQ(ReadFile(platform::folders::TempDir() / "dump.bmp"), fileHeader + infoHeader + palette + lines);
}

TEST_F(BmpWriter, GrayHasARampPaletteAndPaddedLines) {
  auto raster = Image(3, 2, 8, 1, PIXEL_ORDER, {1, 2, 3, 0, 4, 5, 6, 0});
  ASSERT_TRUE(COxaImageRaster::WriteBitmap("gray.bmp", *raster));
  const auto file = ReadFile(platform::folders::TempDir() / "gray.bmp");
  // 1078 is 14 + 40 + 256 palette entries of 4 bytes; two lines of 3 pixels padded to 4 add the 8.
  ASSERT_EQ(file.size(), 1078u + 8);
  EXPECT_EQ(file[10], 0x36);  // pixel offset 1078 = 0x436
  EXPECT_EQ(file[11], 0x04);
  // Entry 200 starts at 54 + 800, past both headers, and must hold its own index in the three
  // colour bytes.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54 + 4 * 200, file.begin() + 54 + 4 * 201),
            (std::vector<uint8_t>{200, 200, 200, 0}));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.end()), (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST_F(BmpWriter, ColourPixelsAreWrittenBlueGreenRed) {
  const std::vector<uint8_t> expected = {
      0x13, 0x12, 0x11, 0x23, 0x22, 0x21, 0, 0,  // line 1: (11,12,13) (21,22,23)
      0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A, 0, 0,  // line 0: (1,2,3) (10,11,12)
  };
  auto pixels = Image(2, 2, 8, 3, PIXEL_ORDER, {1, 2, 3, 10, 11, 12, 0, 0, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0, 0});
  ASSERT_TRUE(COxaImageRaster::WriteBitmap("pixels.bmp", *pixels));
  auto file = ReadFile(platform::folders::TempDir() / "pixels.bmp");
  ASSERT_EQ(file.size(), 54u + 16);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.end()), expected);

  // The same pixels as planes: red, green and blue lines of two bytes each.
  auto planes = Image(2, 2, 8, 3, LINE_ORDER, {1, 10, 2, 11, 3, 12, 0x11, 0x21, 0x12, 0x22, 0x13, 0x23});
  ASSERT_TRUE(COxaImageRaster::WriteBitmap("planes.bmp", *planes));
  file = ReadFile(platform::folders::TempDir() / "planes.bmp");
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.end()), expected);
}

TEST_F(BmpWriter, RefusesWhatItCannotShow) {
  auto sixteen = Image(2, 1, 16, 1, PIXEL_ORDER, {1, 2, 3, 4});
  EXPECT_FALSE(COxaImageRaster::WriteBitmap("deep.bmp", *sixteen));
  COxaImageRaster empty;
  EXPECT_FALSE(COxaImageRaster::WriteBitmap("empty.bmp", empty));
  auto gray = Image(3, 2, 8, 1, PIXEL_ORDER, std::vector<uint8_t>(8));
  EXPECT_FALSE(COxaImageRaster::WriteBitmap(nullptr, *gray));
  // Only the header changes, the buffer keeps its 8 bytes: three lines of 4 would read 12.
  gray->MutableInfo().Height = 3;  // more lines than bytes
  EXPECT_FALSE(COxaImageRaster::WriteBitmap("short.bmp", *gray));
  EXPECT_FALSE(fs::exists(platform::folders::TempDir() / "short.bmp"));
}

TEST_F(BmpWriter, GoesToTheTempDirectoryUnderTheFilePartOfTheName) {
  auto gray = Image(3, 2, 8, 1, PIXEL_ORDER, std::vector<uint8_t>(8));
  // A backslash is an ordinary file name character on Linux, so the writer has to split at it
  // explicitly to get the last part.
  ASSERT_TRUE(COxaImageRaster::WriteBitmap("C:\\dumps\\DebugImage000.bmp", *gray));
  ASSERT_TRUE(COxaImageRaster::WriteBitmap("/etc/elsewhere/other.bmp", *gray));
  EXPECT_TRUE(fs::is_regular_file(platform::folders::TempDir() / "DebugImage000.bmp"));
  EXPECT_TRUE(fs::is_regular_file(platform::folders::TempDir() / "other.bmp"));
  // The part after the last slash is "..", which names a directory and not a file.
  EXPECT_FALSE(COxaImageRaster::WriteBitmap("/etc/..", *gray));
}

TEST_F(BmpWriter, ALinkOrFifoAtTheNameIsReplacedNotFollowed) {
  const fs::path outside = m_Sysroot.Root() / "outside.txt";
  { std::ofstream(outside) << "keep"; }
  const fs::path temp = platform::folders::TempDir();
  fs::create_symlink(outside, temp / "linked.bmp");
  // Opening a FIFO for writing normally blocks until a reader comes, so a writer that opened this
  // entry would hang the test.
  ASSERT_EQ(mkfifo((temp / "fifo.bmp").c_str(), 0600), 0);
  auto gray = Image(3, 2, 8, 1, PIXEL_ORDER, std::vector<uint8_t>(8));
  ASSERT_TRUE(COxaImageRaster::WriteBitmap("linked.bmp", *gray));
  ASSERT_TRUE(COxaImageRaster::WriteBitmap("fifo.bmp", *gray));
  EXPECT_EQ(ReadFile(outside), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // symlink_status looks at the entry itself; plain is_regular_file on the path would follow a
  // link and pass even if it were still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp / "linked.bmp")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp / "fifo.bmp")));
  EXPECT_EQ(fs::file_size(temp / "fifo.bmp"), 1078u + 8);
}

}  // namespace
