// Each writer's file, read back by the real library, holds the page: its geometry, resolution and
// pixels (0 black whatever the page's photometric); JPEG within a tolerance.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "host/isisscan/PageFile.h"
#include "host/isisscan/PageWriters.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using isisscan::ImageFormat;
using isisscan::PageImage;

// A page whose sample at (x, y, s) is known: ramps and a black square at the top left.
PageImage TestPage(uint32_t width, uint32_t length, uint32_t samples, uint32_t bits, int32_t photometric) {
  // The page is built in its stored form, so MinIsWhite samples are kept inverted; Expected undoes
  // that when a test compares against a reader that gives 0 as black.
  PageImage page;
  page.width = width;
  page.length = length;
  page.samplesPerPixel = samples;
  page.bitsPerSample = bits;
  page.photometric = photometric;
  // The two resolutions differ so that a writer that swaps the axes, or uses one for both, fails
  // the comparison.
  page.xResolution = 300;
  page.yResolution = 200;
  // The zero fill matters for 1-bit pages: the loop below only sets bits, so the clear ones and
  // the padding after a line's last pixel must already be 0.
  page.data.assign(page.LineBytes() * length, 0);
  for (uint32_t y = 0; y < length; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t s = 0; s < samples; ++s) {
        const bool dark = x < width / 4 && y < length / 4;
        // The ramp runs from 64 to 255 and then wraps back to 64, so it never falls to the
        // square's 0. For example (60, 40, 1) gives 64 + (180 + 80 + 50) % 192 = 182.
        uint8_t v = dark ? 0 : static_cast<uint8_t>(64 + (x * 3 + y * 2 + s * 50) % 192);
        if (photometric == isisscan::kPhotometricMinIsWhite) v = static_cast<uint8_t>(255 - v);
        if (bits == 8) {
          page.data[page.LineBytes() * y + uint64_t{x} * samples + s] = v;
        } else if ((v >= 128) != (photometric == isisscan::kPhotometricMinIsWhite)) {
          // Pixels are packed with the leftmost in the high bit: x = 10 lands in byte 1 under the
          // mask 0x20.
          page.data[page.LineBytes() * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
  }
  return page;
}

// The page's sample with 0 black, 8 bits.
uint8_t Expected(const PageImage& page, uint32_t x, uint32_t y, uint32_t s) {
  uint8_t v;
  if (page.bitsPerSample == 1) {
    // A single bit is widened to 0 or 255, so 1-bit and 8-bit pages go through the same
    // comparison.
    v = (page.data[page.LineBytes() * y + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
  } else {
    v = page.data[page.LineBytes() * y + uint64_t{x} * page.samplesPerPixel + s];
  }
  // The inversion comes last, after the bit is widened, so one rule covers both depths.
  return page.photometric == isisscan::kPhotometricMinIsWhite ? static_cast<uint8_t>(255 - v) : v;
}

// A tolerance of 0 asks for every sample to be equal; any other value switches the test to a mean
// error and leaves the neighbourhood of the square's edges out.
struct Case {
  const char* name;
  ImageFormat format;
  uint32_t samples, bits;
  int32_t photometric;
  int tolerance;  // JPEG is lossy: the mean error allowed
};

class WritersTest : public ::testing::TestWithParam<Case> {
 protected:
  // Writes the page in the format of the current test case and returns its path. Commit comes
  // after the writer has returned and before the caller opens the path to read it.
  fs::path Write(const PageImage& page, const std::string& name) {
    const fs::path file = m_Root.Root() / name;
    isisscan::PageFile out(file, false);
    isisscan::WritePage(out.Fd(), GetParam().format, page, 95);
    out.Commit();
    return file;
  }
  m470test::TestSysroot m_Root;
};

TEST_P(WritersTest, TheFileHoldsThePage) {
  const Case& c = GetParam();
  // The odd size is deliberate work for the writers: 203 pixels at 1 bit fill 25 bytes and 3 bits
  // of another, and neither side is a multiple of a JPEG block.
  const PageImage page = TestPage(203, 61, c.samples, c.bits, c.photometric);
  const std::string extension = c.format == ImageFormat::Tiff ? ".tif" : c.format == ImageFormat::Png ? ".png" : ".jpg";
  const scantest::ReadBack back = scantest::ReadImage(Write(page, std::string("page") + extension));
  ASSERT_TRUE(back.ok) << back.problem;
  EXPECT_EQ(back.width, page.width);
  EXPECT_EQ(back.length, page.length);
  EXPECT_EQ(back.samplesPerPixel, c.samples);
  // PNG keeps pixels per metre.
  EXPECT_NEAR(back.xResolution, 300, c.format == ImageFormat::Png ? 0.01 : 0);
  // A PNG holds whole pixels per metre, so 200 per inch becomes 7874 and reads back as 199.9996;
  // the other formats must return the exact number.
  EXPECT_NEAR(back.yResolution, 200, c.format == ImageFormat::Png ? 0.01 : 0);
  // Depth, photometric and compression are checked for TIFF alone; for the other formats the
  // pixels, compared with 0 as black, have to show that the page was converted properly.
  if (c.format == ImageFormat::Tiff) {
    EXPECT_EQ(back.bitsPerSample, c.bits);
    EXPECT_EQ(back.photometric, c.photometric);
    EXPECT_EQ(back.compression, 1);
  }
  int worst = 0;
  uint64_t total = 0, count = 0;
  for (uint32_t y = 0; y < page.length; ++y) {
    for (uint32_t x = 0; x < page.width; ++x) {
      for (uint32_t s = 0; s < c.samples; ++s) {
        // JPEG blurs the square's edge: its samples are compared away from it.
        if (c.tolerance && (std::abs(int(x) - int(page.width / 4)) < 8 || std::abs(int(y) - int(page.length / 4)) < 8)) {
          continue;
        }
        const int error = std::abs(int(back.At(x, y, s)) - int(Expected(page, x, y, s)));
        worst = std::max(worst, error);
        total += static_cast<uint64_t>(error);
        ++count;
      }
    }
  }
  // Lossless formats are judged by their worst sample. JPEG is judged by the mean, because the
  // ramp's own jumps from 255 to 64 are compared too and may be well off at single samples.
  if (c.tolerance == 0) {
    EXPECT_EQ(worst, 0);
  } else {
    EXPECT_LE(double(total) / double(count), c.tolerance);
  }
}

// The case's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, WritersTest,
    ::testing::Values(Case{"TiffGray", ImageFormat::Tiff, 1, 8, isisscan::kPhotometricMinIsBlack, 0},
                      Case{"TiffGrayMinIsWhite", ImageFormat::Tiff, 1, 8, isisscan::kPhotometricMinIsWhite, 0},
                      Case{"TiffColour", ImageFormat::Tiff, 3, 8, isisscan::kPhotometricRgb, 0},
                      Case{"TiffBlackAndWhite", ImageFormat::Tiff, 1, 1, isisscan::kPhotometricMinIsWhite, 0},
                      Case{"PngGray", ImageFormat::Png, 1, 8, isisscan::kPhotometricMinIsBlack, 0},
                      Case{"PngGrayMinIsWhite", ImageFormat::Png, 1, 8, isisscan::kPhotometricMinIsWhite, 0},
                      Case{"PngColour", ImageFormat::Png, 3, 8, isisscan::kPhotometricRgb, 0},
                      Case{"PngBlackAndWhite", ImageFormat::Png, 1, 1, isisscan::kPhotometricMinIsWhite, 0},
                      Case{"PngBlackAndWhiteMinIsBlack", ImageFormat::Png, 1, 1, isisscan::kPhotometricMinIsBlack, 0},
                      Case{"JpegGray", ImageFormat::Jpeg, 1, 8, isisscan::kPhotometricMinIsBlack, 4},
                      Case{"JpegColour", ImageFormat::Jpeg, 3, 8, isisscan::kPhotometricRgb, 10},
                      Case{"JpegBlackAndWhite", ImageFormat::Jpeg, 1, 1, isisscan::kPhotometricMinIsWhite, 10}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A JPEG page from the driver goes into a TIFF as it is and into a PNG decoded.
TEST(JpegPages, KeepTheirStreamInTiffAndAreDecodedForPng) {
  m470test::TestSysroot root;
  // Both sides are multiples of 16, so with colour halved in both directions the page is made of
  // whole 16 by 16 blocks, 6 across and 4 down.
  PageImage pixels = TestPage(96, 64, 3, 8, isisscan::kPhotometricRgb);
  const fs::path jpegFile = root.Root() / "page.jpg";
  {
    isisscan::PageFile out(jpegFile, false);
    isisscan::WriteJpeg(out.Fd(), pixels, 95);
    out.Commit();
  }
  // The copy keeps the geometry, resolution and photometric of the raw page; only the compression
  // and the data change, to stand for a page delivered already compressed.
  PageImage jpeg = pixels;
  jpeg.compression = isisscan::kCompressionJpeg;
  // The buffer takes exactly the file's size, since the data must be the JPEG stream with nothing
  // left over from the raw pixels; the read below has to fill it in one call.
  jpeg.data.resize(fs::file_size(jpegFile));
  {
    const int fd = open(jpegFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(read(fd, jpeg.data.data(), jpeg.data.size()), ssize_t(jpeg.data.size()));
    close(fd);
  }
  // WriteJpeg stores colour at half resolution both ways, and the value must be found from the
  // stream itself, as the PageImage is given no subsampling here.
  EXPECT_EQ(isisscan::JpegSubsampling(jpeg), (std::pair<uint16_t, uint16_t>(2, 2)));
  for (ImageFormat format : {ImageFormat::Tiff, ImageFormat::Png}) {
    const fs::path file = root.Root() / (format == ImageFormat::Tiff ? "again.tif" : "again.png");
    {
      isisscan::PageFile out(file, false);
      isisscan::WritePage(out.Fd(), format, jpeg, 90);
      out.Commit();
    }
    const scantest::ReadBack back = scantest::ReadImage(file);
    ASSERT_TRUE(back.ok) << file << ": " << back.problem;
    EXPECT_EQ(back.width, 96u);
    EXPECT_EQ(back.length, 64u);
    if (format == ImageFormat::Tiff) {
      EXPECT_EQ(back.compression, 7);
    }
    // The middle of the ramp survives both.
    EXPECT_NEAR(back.At(60, 40, 1), Expected(pixels, 60, 40, 1), 16);
  }
}

// A page of noise deflates to more than one chunk of the file's data: libpng reads every pixel back
// (and checks each chunk's CRC on the way).
TEST(PngPages, SpreadOverSeveralDataChunksReadBackWhole) {
  m470test::TestSysroot root;
  PageImage page;
  page.width = 1200;
  page.length = 1000;
  page.samplesPerPixel = 3;
  page.photometric = isisscan::kPhotometricRgb;
  page.xResolution = page.yResolution = 300;
  page.data.resize(page.LineBytes() * page.length);
  // A fixed seed makes the same noise on each run, and the unsigned arithmetic simply wraps at 32
  // bits. The top byte is taken because the low bits of such a generator repeat after short
  // periods.
  uint32_t seed = 12345;
  for (uint8_t& b : page.data) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  const fs::path file = root.Root() / "noise.png";
  {
    isisscan::PageFile out(file, false);
    isisscan::WritePng(out.Fd(), page);
    out.Commit();
  }
  // The raw page is 3,600,000 bytes and noise hardly shrinks. This guards the test's premise: a
  // file under 2 MiB would no longer show that data spread over chunks is read back.
  ASSERT_GT(fs::file_size(file), size_t{2} << 20);
  const scantest::ReadBack back = scantest::ReadImage(file);
  ASSERT_TRUE(back.ok) << back.problem;
  ASSERT_EQ(back.width, page.width);
  ASSERT_EQ(back.length, page.length);
  ASSERT_EQ(back.samplesPerPixel, 3u);
  // The RGB samples are stored with 0 as black already, so the bytes compare directly without
  // Expected.
  EXPECT_TRUE(back.pixels == std::vector<uint8_t>(page.data.begin(), page.data.end()));
}

// A page whose bytes do not fill its lines is refused, not written as a file that lies.
TEST(PngPages, RefuseAPageShortOfItsLines) {
  m470test::TestSysroot root;
  PageImage page = TestPage(64, 32, 1, 8, isisscan::kPhotometricMinIsBlack);
  // The page needs 64 * 32 = 2048 bytes and keeps 2038, so only its last line is incomplete.
  page.data.resize(page.data.size() - 10);
  isisscan::PageFile out(root.Root() / "short.png", false);
  EXPECT_THROW(isisscan::WritePng(out.Fd(), page), std::runtime_error);
}

// A TIFF written as its data arrives, in pieces of any size and with any length announced, holds
// the page as the whole-page writer writes it, and libtiff reads it without a complaint.
struct StreamCase {
  const char* name;
  uint32_t width, length, samples, bits;
  int32_t photometric;
  uint32_t announcedLength;  // 0: not known before the data
  size_t piece;              // bytes a delivery brings at most
};

// libtiff's handlers are plain functions with no place for a caller's pointer, so the messages are
// gathered in a global, which a test must clear before it listens.
std::vector<std::string> g_tiffComplaints;

// Serves as both warning and error handler, so a mere warning fails the test as well. The module
// may be null, and a message longer than 511 characters is cut.
void Complain(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  g_tiffComplaints.push_back(std::string(module ? module : "") + ": " + text);
}

class TiffStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TiffStreamTest, APageWrittenAsItArrivesIsThePage) {
  const StreamCase& c = GetParam();
  m470test::TestSysroot root;
  const PageImage page = TestPage(c.width, c.length, c.samples, c.bits, c.photometric);
  // This is what is known before the data comes: the geometry without pixels, and a length that
  // may be missing, too small or too large.
  PageImage announced = page;
  announced.length = c.announcedLength;
  announced.data.clear();
  ASSERT_TRUE(isisscan::TiffStream::Takes(announced));
  // The stream borrows this buffer, so it is declared outside the block and outlives the stream.
  std::vector<uint8_t> strip;
  const fs::path streamed = root.Root() / "streamed.tif";
  {
    isisscan::PageFile out(streamed, false);
    isisscan::TiffStream stream(out.Fd(), announced, strip, c.piece);
    // Each round asks for room, copies into it and reports the count with Arrived; the next Room
    // call depends on that report.
    for (size_t at = 0; at < page.data.size();) {
      size_t room = 0;
      uint8_t* to = stream.Room(room);
      // The piece size given to the constructor is a promise: there must be room for a whole
      // delivery each time, however full the strip already is.
      ASSERT_GE(room, c.piece);
      // Pieces need not match lines. With 3603 bytes a line, 40 lines and pieces of 5003, 28 full
      // pieces leave a last one of 4036 bytes.
      const size_t n = std::min({room, c.piece, page.data.size() - at});
      std::memcpy(to, page.data.data() + at, n);
      stream.Arrived(n);
      at += n;
    }
    EXPECT_EQ(stream.Bytes(), page.data.size());
    // The true length is given only here and overrides the announced one, so the directory must be
    // right after 0, 90 or 550 was announced for 40, 40 or 600 lines.
    stream.Finish(page.length);
    out.Commit();
  }
  const fs::path whole = root.Root() / "whole.tif";
  {
    isisscan::PageFile out(whole, false);
    isisscan::WriteTiff(out.Fd(), page);
    out.Commit();
  }
  g_tiffComplaints.clear();
  // The handlers belong to the whole process; each setter returns the previous one, kept so that
  // it can be put back after the reading.
  const TIFFErrorHandler warnings = TIFFSetWarningHandler(Complain);
  const TIFFErrorHandler errors = TIFFSetErrorHandler(Complain);
  if (TIFF* t = TIFFOpen(streamed.c_str(), "r")) {
    std::vector<uint8_t> line(page.LineBytes());
    for (uint32_t y = 0; y < page.length; ++y) {
      // Scanlines come back as stored, with no inversion for MinIsWhite, so they are compared with
      // the page's raw bytes.
      ASSERT_EQ(TIFFReadScanline(t, line.data(), y, 0), 1) << "line " << y;
      ASSERT_EQ(0, std::memcmp(line.data(), page.data.data() + page.LineBytes() * y, line.size())) << "line " << y;
    }
    uint32_t rows = 0;
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rows);
    ASSERT_GT(rows, 0u);
    // The strip count must follow the real length, rounded up: 40 lines at 18 rows a strip would
    // make 3. Strips left over from a longer announced page would show here.
    EXPECT_EQ(TIFFNumberOfStrips(t), (page.length + rows - 1) / rows);
    TIFFClose(t);
  } else {
    ADD_FAILURE() << "libtiff cannot open the streamed file";
  }
  TIFFSetWarningHandler(warnings);
  TIFFSetErrorHandler(errors);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(g_tiffComplaints.empty()) << g_tiffComplaints.front();
  const scantest::ReadBack a = scantest::ReadTiff(streamed), b = scantest::ReadTiff(whole);
  ASSERT_TRUE(a.ok) << a.problem;
  ASSERT_TRUE(b.ok) << b.problem;
  EXPECT_EQ(std::tie(a.width, a.length, a.samplesPerPixel, a.bitsPerSample, a.photometric, a.compression),
            std::tie(b.width, b.length, b.samplesPerPixel, b.bitsPerSample, b.photometric, b.compression));
  EXPECT_EQ(std::tie(a.xResolution, a.yResolution), std::tie(b.xResolution, b.yResolution));
  EXPECT_EQ(a.pixels, b.pixels);
}

// The cases vary how the announced length relates to the real one (equal, unknown, longer,
// shorter) and how a piece relates to a line, from 7 bytes to ten lines of 6144 bytes.
INSTANTIATE_TEST_SUITE_P(
    Pieces, TiffStreamTest,
    ::testing::Values(
        StreamCase{"GrayInOddPieces", 203, 61, 1, 8, isisscan::kPhotometricMinIsBlack, 61, 7},
        StreamCase{"ColourManyStripsLengthUnknown", 1201, 40, 3, 8, isisscan::kPhotometricRgb, 0, 61440},
        StreamCase{"ColourShorterThanAnnounced", 1201, 40, 3, 8, isisscan::kPhotometricRgb, 90, 5003},
        StreamCase{"ColourEndingOnAStrip", 2048, 30, 3, 8, isisscan::kPhotometricRgb, 30, 61440},
        StreamCase{"BlackAndWhiteLongerThanAnnounced", 1001, 600, 1, 1, isisscan::kPhotometricMinIsWhite, 550, 1000},
        StreamCase{"GrayMinIsWhiteALineAtATime", 4000, 40, 1, 8, isisscan::kPhotometricMinIsWhite, 40, 4000}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// System calls of this process that wrote, as the kernel counts them.
uint64_t WriteCalls() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  // Without the file the count is 0, which would make any difference 0 too; the caller therefore
  // skips its test when the file does not exist.
  if (!io) return 0;
  char line[128];
  uint64_t calls = 0;
  while (std::fgets(line, sizeof line, io)) {
    // sscanf returns 1 only on the line that starts with this label, so the other counters are
    // passed over.
    if (std::sscanf(line, "syscw: %llu", reinterpret_cast<unsigned long long*>(&calls)) == 1) break;
  }
  std::fclose(io);
  return calls;
}

// A gray page of several megabytes, delivered as the driver delivers it, reaches the file in a few
// large writes, whole pages as well as streamed ones: not a write (and a seek) for every strip.
TEST(TiffStream, APageGoesToTheFileInFewLargeWrites) {
  if (!fs::exists("/proc/self/io")) GTEST_SKIP() << "the kernel counts no write calls here";
  m470test::TestSysroot root;
  // The page is 2,976,000 bytes, so the limit below comes to 11 + 8 = 19 writes, where a write for
  // each 64 KB would take 46.
  const PageImage page = TestPage(2480, 1200, 1, 8, isisscan::kPhotometricMinIsBlack);
  // A write per 256 KB and a few for the header and directory, where there was one per 64 KB strip.
  const uint64_t most = page.data.size() / (256 * 1024) + 8;
  PageImage announced = page;
  announced.data.clear();
  std::vector<uint8_t> strip;
  // At this size the page takes at least 49 deliveries, so writing each one straight through would
  // also break the limit.
  constexpr size_t kDelivery = 60 * 1024;
  {
    isisscan::PageFile out(root.Root() / "streamed.tif", false);
    // The count starts once the file is open and is read again before Commit, so it covers the
    // stream's constructor, the data and Finish, but not the handling of the file around them.
    const uint64_t before = WriteCalls();
    isisscan::TiffStream stream(out.Fd(), announced, strip, kDelivery);
    for (size_t at = 0; at < page.data.size();) {
      size_t room = 0;
      uint8_t* to = stream.Room(room);
      const size_t n = std::min({room, kDelivery, page.data.size() - at});
      std::memcpy(to, page.data.data() + at, n);
      stream.Arrived(n);
      at += n;
    }
    stream.Finish(page.length);
    EXPECT_LE(WriteCalls() - before, most);
    out.Commit();
  }
  {
    isisscan::PageFile out(root.Root() / "whole.tif", false);
    const uint64_t before = WriteCalls();
    isisscan::WriteTiff(out.Fd(), page);
    EXPECT_LE(WriteCalls() - before, most);
    out.Commit();
  }
  const scantest::ReadBack a = scantest::ReadTiff(root.Root() / "streamed.tif");
  const scantest::ReadBack b = scantest::ReadTiff(root.Root() / "whole.tif");
  ASSERT_TRUE(a.ok) << a.problem;
  ASSERT_TRUE(b.ok) << b.problem;
  EXPECT_EQ(a.length, page.length);
  EXPECT_EQ(a.pixels, b.pixels);
}

// A file that takes no more bytes fails the page with the system's words, whole or streamed.
TEST(TiffStream, AFullDeviceFailsThePage) {
  // This device opens normally but fails each write with "no space left", which gives a write
  // error without filling a disk.
  const int full = open("/dev/full", O_RDWR | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  const PageImage page = TestPage(2480, 400, 1, 8, isisscan::kPhotometricMinIsBlack);
  try {
    isisscan::WriteTiff(full, page);
    // Reached only if WriteTiff returned without throwing.
    ADD_FAILURE() << "the whole page was written to a full device";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("TIFF"), std::string::npos) << e.what();
  }
  PageImage announced = page;
  announced.data.clear();
  std::vector<uint8_t> strip;
  // The stream may hold data back before writing, so the error can surface in the constructor, in
  // Arrived or in Finish; the flag accepts any of them and fails the test only if none throws.
  bool failed = false;
  try {
    isisscan::TiffStream stream(full, announced, strip, 4096);
    for (size_t at = 0; at < page.data.size();) {
      size_t room = 0;
      uint8_t* to = stream.Room(room);
      // The type is spelled out because the literal 4096 is an int and the list would otherwise
      // have mixed types.
      const size_t n = std::min<size_t>({room, 4096, page.data.size() - at});
      std::memcpy(to, page.data.data() + at, n);
      stream.Arrived(n);
      at += n;
    }
    stream.Finish(page.length);
  } catch (const std::runtime_error& e) {
    failed = true;
    EXPECT_NE(std::string(e.what()).find("TIFF"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(failed) << "the streamed page was written to a full device";
  close(full);
}

TEST(TiffStream, TakesOnlyLinesOfWholeBytesItCanWrite) {
  struct Row {
    uint32_t width, samples, bits;
    int32_t compression;
    bool taken;
  };
  const Row rows[] = {
      {.width = 10, .samples = 1, .bits = 8, .compression = isisscan::kCompressionNone, .taken = true},
      {.width = 10, .samples = 1, .bits = 1, .compression = isisscan::kCompressionNone, .taken = true},
      {.width = 10, .samples = 3, .bits = 8, .compression = isisscan::kCompressionNone, .taken = true},
      {.width = 0, .samples = 1, .bits = 8, .compression = isisscan::kCompressionNone, .taken = false},
      {.width = 10, .samples = 1, .bits = 16, .compression = isisscan::kCompressionNone, .taken = false},
      {.width = 10, .samples = 3, .bits = 1, .compression = isisscan::kCompressionNone, .taken = false},
      {.width = 10, .samples = 3, .bits = 8, .compression = isisscan::kCompressionJpeg, .taken = false},
      {.width = 10, .samples = 1, .bits = 8, .compression = 5, .taken = false},
  };
  for (const Row& row : rows) {
    // Length and data stay at their defaults, since the answer is wanted before either is known.
    PageImage page;
    page.width = row.width;
    page.samplesPerPixel = row.samples;
    page.bitsPerSample = row.bits;
    page.compression = row.compression;
    EXPECT_EQ(isisscan::TiffStream::Takes(page), row.taken)
        << row.width << " x " << row.samples << " x " << row.bits << ", compression " << row.compression;
  }
}

TEST(PageProblem, RefusesDataThatIsNotThePageAnnounced) {
  PageImage page = TestPage(100, 10, 1, 8, isisscan::kPhotometricMinIsBlack);
  EXPECT_FALSE(isisscan::PageProblem(page));
  // One byte is enough: 999 bytes for a page of 100 by 10 must be refused.
  page.data.pop_back();
  EXPECT_TRUE(isisscan::PageProblem(page));
  PageImage deep = TestPage(10, 10, 1, 8, isisscan::kPhotometricMinIsBlack);
  // Only the depth changes, so the data is still 100 bytes where 16 bits a sample would need 200.
  deep.bitsPerSample = 16;
  EXPECT_TRUE(isisscan::PageProblem(deep));
  PageImage empty;
  EXPECT_TRUE(isisscan::PageProblem(empty));
}

}  // namespace
