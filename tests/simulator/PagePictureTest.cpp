// Pictures a user loads into the tray, the tray itself, and hostile picture files.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "simulator/pages/PageGenerator.h"
#include "simulator/pages/PageTray.h"
#include "simulator/pages/PictureFile.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using namespace m470sim::pages;

// Writes small picture files into a sysroot directory and checks what LoadPicture makes of them,
// from plain PNM and PNG to broken or oversized input. One test goes a step further and sends a
// picture through PageSpec and PageGenerator to rendered pixels. The PageTray test at the end
// needs no files and stands outside the fixture. Write returns the path it wrote, so its result
// can go straight into LoadPicture or a spec.
class PagePicture : public ::testing::Test {
 protected:
  fs::path Write(const char* name, const std::string& bytes) {
    const fs::path at = m_Sysroot.Root() / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before a caller opens the path.
    std::ofstream(at, std::ios::binary) << bytes;
    return at;
  }
  // Left half red, right half blue.
  static std::string Ppm(uint32_t width, uint32_t height) {
    // The comment line in the header makes the reader skip one before it reaches the sizes.
    std::string s = "P6\n# two halves\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint32_t y = 0; y < height; ++y) {
      // The explicit length 3 counts raw bytes. With an odd width the middle column turns blue:
      // for 5, x < 2 is red.
      for (uint32_t x = 0; x < width; ++x) s += x < width / 2 ? std::string("\xC8\x20\x20", 3) : std::string("\x20\x20\xC8", 3);
    }
    return s;
  }

  m470test::TestSysroot m_Sysroot;
};

TEST_F(PagePicture, BinaryPnmAndPngAreRead) {
  const Picture ppm = LoadPicture(Write("halves.ppm", Ppm(4, 2)));
  EXPECT_EQ(ppm.width, 4u);
  EXPECT_EQ(ppm.height, 2u);
  EXPECT_EQ(ppm.rgb[0], 0xC8);
  EXPECT_EQ(ppm.rgb[3 * 3 + 2], 0xC8);

  // The length 12 is 10 header bytes plus 2 samples; without it the string would end before the
  // zero sample. Samples scale by the maximum 15, so 15 becomes 255, and each gray fills three
  // bytes, which puts the second pixel at rgb[3].
  const Picture pgm = LoadPicture(Write("gray.pgm", std::string("P5 2 1 15\n\x0F\x00", 12)));
  EXPECT_EQ(pgm.rgb[0], 255);
  EXPECT_EQ(pgm.rgb[3], 0);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 2;
  image.format = PNG_FORMAT_RGB;
  // Every byte differs, so swapped channels or rows would show. A row is 9 bytes, so padding to a
  // multiple of four would show too.
  const uint8_t pixels[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const fs::path png = m_Sysroot.Root() / "small.png";
  ASSERT_TRUE(png_image_write_to_file(&image, png.c_str(), 0, pixels, 0, nullptr));
  const Picture read = LoadPicture(png);
  EXPECT_EQ(read.width, 3u);
  EXPECT_EQ(read.rgb, std::vector<uint8_t>(pixels, pixels + 18));

  fs::create_symlink(png, m_Sysroot.Root() / "link.png");  // a user's link to a picture is followed
  EXPECT_EQ(LoadPicture(m_Sysroot.Root() / "link.png").width, 3u);
}

TEST_F(PagePicture, HostileFilesAreRefusedWithoutBlocking) {
  const fs::path fifo = m_Sysroot.Root() / "fifo.ppm";
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test rather
  // than fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path png = m_Sysroot.Root() / "cut.png";
  {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 64;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(64 * 64, 7);
    ASSERT_TRUE(png_image_write_to_file(&image, png.c_str(), 0, pixels.data(), 0, nullptr));
    fs::resize_file(png, fs::file_size(png) / 2);
  }
  // The truncated file keeps its 24-byte header and 16 of 192 sample bytes. The huge one claims 30
  // GB of samples but holds one byte, and the wide one's width does not fit 32 bits. The deep one
  // is complete, with two bytes per sample, and must still be refused.
  const fs::path refused[] = {
      fifo,
      m_Sysroot.Root(),
      m_Sysroot.Root() / "missing.ppm",
      png,
      Write("truncated.ppm", Ppm(8, 8).substr(0, 40)),
      Write("huge.ppm", "P6 100000 100000 255\n\x01"),
      Write("wide.ppm", "P6 99999999999 1 255\n\x01"),
      Write("deep.ppm", "P6 1 1 65535\n\x01\x02\x03\x04\x05\x06"),
      Write("nomaxval.ppm", "P6 1 1"),
      Write("text.ppm", "P3 1 1 255\n1 2 3\n"),
      Write("empty.ppm", ""),
  };
  for (const fs::path& file : refused) {
    // Types derived from std::runtime_error pass too, std::filesystem::filesystem_error among
    // them.
    EXPECT_THROW(LoadPicture(file), std::runtime_error) << file;
  }
}

TEST_F(PagePicture, PictureLiesOnTheSheetInsideItsBorder) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.noise = 0;
  spec.format = PixelFormat::Rgb8;
  spec.document.kind = DocumentKind::Picture;
  spec.document.picture = Write("halves.ppm", Ppm(20, 10)).string();
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  const auto pixel = [&](double xmm, double ymm) {
    // Millimetres on the sheet to a pixel at 100 dpi, cut to whole numbers: 50 mm from the image's
    // edge is 196.85, so column 196.
    const size_t x = size_t((spec.offsetXmm + xmm) * 100 / 25.4), y = size_t((spec.offsetYmm + ymm) * 100 / 25.4);
    return bytes.data() + y * page.LineBytes() + 3 * x;
  };
  EXPECT_EQ(pixel(50, 150)[0], 0xC8);   // left half red
  EXPECT_EQ(pixel(160, 150)[2], 0xC8);  // right half blue
  // Green is 0x20 in both halves of the picture, so 235 cannot come from it.
  EXPECT_EQ(pixel(5, 150)[1], 235);     // the white border
  spec.document.picture = (m_Sysroot.Root() / "missing.ppm").string();
  // The constructor itself must throw; no page is rendered here.
  EXPECT_THROW(PageGenerator{spec}, std::runtime_error);
}

TEST(PageTray, FeedsInLoadingOrder) {
  PageTray tray;
  EXPECT_FALSE(tray.Feed());
  // The angles only serve to tell the sheets apart.
  for (double degrees : {1.0, 2.0, 3.0}) {
    PageSpec sheet;
    sheet.angleDegrees = degrees;
    tray.Load(sheet);
  }
  EXPECT_EQ(tray.Count(), 3u);
  EXPECT_EQ(tray.Feed()->angleDegrees, 1.0);
  EXPECT_EQ(tray.Feed()->angleDegrees, 2.0);
  // The third sheet is still loaded here, so Clear has something to drop.
  tray.Clear();
  EXPECT_EQ(tray.Count(), 0u);
  EXPECT_FALSE(tray.Feed());
}

}  // namespace
