// The test scan's page as a bitmap, in the four layouts, with the setting of the simulated M-470.

#include "svctool/scan/TestScanImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "svctool/scanner/CmdError.h"
#include "tests/svctool/scan/ScanTestSupport.h"
#include "wire/Bytes.h"

namespace fs = std::filesystem;

namespace {

using namespace scantest;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives empty Bytes rather than an error, so callers check the size
// before they read header fields.
Bytes ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class TestScanImage : public ScanTest {
 protected:
  // The scanner's setting as the test scan prepares it: 8 bits, the device's whole width at
  // 300 dpi, then a width of `width` pixels and a set length of `lines`.
  CScanner& Prepared(bool duplex, uint16_t samples, int32_t width, int32_t lines) {
    // The fields set here must agree with the layout a test passes to SaveTestScanImage: `samples`
    // is 1 for gray and 3 for colour, and `duplex` decides whether a line carries one side or two.
    // A test that means to be refused breaks this on purpose.
    CScanner& scanner = Connected();
    scanner.duplex = duplex ? 1 : 0;
    scanner.SetResolution(300, 300);
    scanner.bitsPerSample = 8;
    scanner.samplesPerPixel = samples;
    scanner.SetWidth(width);
    scanner.length = lines;
    return scanner;
  }
  fs::path Path(const char* name) const { return m_Sysroot.Root() / name; }
  // Turns a refusal into its text so that tests can compare it; "no error" means the save returned
  // normally. Only CCmdError is caught, so another kind of exception fails the test. Every call
  // uses the same error.bmp, which lets a test check afterwards whether a file was left.
  std::string Error(const Bytes& page, const CSetting& setting, brisko::TestScanLayout layout) {
    try {
      brisko::SaveTestScanImage(Path("error.bmp"), page, setting, layout);
    } catch (const CCmdError& error) {
      return error.GetErrorText();
    }
    return "no error";
  }
};

// One bitmap row (top line first), without padding.
Bytes Row(const Bytes& bmp, uint32_t y) {
  // The fields read are the start of the pixels (10), the width (18), the height (22) and the bits
  // per pixel (28), all little-endian.
  const uint32_t offset = wire::LoadLE32(&bmp[10]);
  const auto width = static_cast<int32_t>(wire::LoadLE32(&bmp[18]));
  const auto height = static_cast<int32_t>(wire::LoadLE32(&bmp[22]));
  const uint32_t bits = wire::LoadLE16(&bmp[28]);
  const uint32_t pixelBytes = width * bits / 8;
  // Rows in a bitmap are padded to a multiple of 4 bytes: 2 pixels at 24 bits are 6 bytes and take
  // up 8.
  const uint32_t rowSize = (pixelBytes + 3) / 4 * 4;
  // A positive height means that the bottom line is stored first, so with 3 lines the top line, y
  // = 0, is the third stored row.
  const size_t at = offset + size_t(height - 1 - y) * rowSize;
  return Bytes(bmp.begin() + at, bmp.begin() + at + pixelBytes);
}

TEST_F(TestScanImage, FourLayoutsFrontOnTheLeftInTrueColour) {
  struct Case {
    const char* name;
    bool simplex, gray;
    Bytes line;      // one line as the device sends it (width 2)
    Bytes row;       // its bitmap row
    int32_t width;   // of the bitmap
    uint16_t bits;
  };
  // Width 2: planes of 2 pixels (one side) or 4 samples (front and back alternating).
  const Case cases[] = {
      {"simplex gray", true, true, {10, 11}, {10, 11}, 2, 8},
      {"simplex colour", true, false, {'r', 'R', 'g', 'G', 'b', 'B'}, {'b', 'g', 'r', 'B', 'G', 'R'}, 2, 24},
      {"duplex gray", false, true, {'f', 'b', 'F', 'B'}, {'f', 'F', 'b', 'B'}, 4, 8},
      {"duplex colour", false, false,
       {'r', 's', 'R', 'S', 'g', 'h', 'G', 'H', 'b', 'c', 'B', 'C'},
       {'b', 'g', 'r', 'B', 'G', 'R', 'c', 'h', 's', 'C', 'H', 'S'}, 4, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScanner& scanner = Prepared(!c.simplex, c.gray ? 1 : 3, 2, 3);
    // The device's line holds all planes of all sides: 2 pixels, 2 sides and 3 colours make 12
    // bytes.
    ASSERT_EQ(scanner.bytesPerLine, static_cast<int32_t>(c.line.size()));
    Bytes page;
    for (int y = 0; y < 3; ++y) {
      // Each line is the one before plus 1, so lines written in the wrong order would show: row 2
      // must be the first row plus 2.
      for (uint8_t b : c.line) page.push_back(static_cast<uint8_t>(b + y));
    }
    brisko::SaveTestScanImage(Path("page.bmp"), page, scanner, brisko::TestScanLayoutFor(c.simplex, c.gray));
    const Bytes bmp = ReadWhole(Path("page.bmp"));
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(static_cast<int32_t>(wire::LoadLE32(&bmp[18])), c.width);
    EXPECT_EQ(wire::LoadLE32(&bmp[22]), 3u);
    EXPECT_EQ(wire::LoadLE16(&bmp[28]), c.bits);
    // 300 dots per inch divided by 0.0254 metres per inch is 11811 when rounded.
    EXPECT_EQ(wire::LoadLE32(&bmp[38]), 11811u) << "300 dpi";
    EXPECT_EQ(Row(bmp, 0), c.row);
    Bytes last = c.row;
    for (uint8_t& b : last) b = static_cast<uint8_t>(b + 2);
    EXPECT_EQ(Row(bmp, 2), last);
    m_Scanners.clear();
  }
}

TEST_F(TestScanImage, PagesThatAreNotWholeLinesOrTheSetLengthAreRefused) {
  CScanner& scanner = Prepared(true, 3, 2, 3);
  // A duplex colour line of width 2 is 12 bytes. threeLines fits the set length of 3, halfLine is
  // 3.5 lines, and twoLines is whole lines but one too few.
  const Bytes threeLines(3 * 12, 7);
  const Bytes halfLine(3 * 12 + 6, 7);
  const Bytes twoLines(2 * 12, 7);
  EXPECT_EQ(Error(halfLine, scanner, brisko::TestScanLayout::DuplexColour), "image buffer length from scanner is invalid");
  EXPECT_EQ(Error(twoLines, scanner, brisko::TestScanLayout::DuplexColour), "image buffer length from scanner is invalid");
  // The page has the right size here, so only the mismatch between layout and setting can cause
  // the refusal.
  EXPECT_EQ(Error(threeLines, scanner, brisko::TestScanLayout::DuplexGray), "invalid") << "the setting is colour";
  EXPECT_EQ(Error(threeLines, scanner, brisko::TestScanLayout::SimplexColour), "invalid") << "the setting is duplex";
  // Must come before the accepted save below, which writes to the same path.
  EXPECT_FALSE(fs::exists(Path("error.bmp")));
  // With the maximum length set, a shorter page is accepted: the same twoLines that was refused
  // above now passes.
  scanner.length = scanner.GetMaxLength();
  EXPECT_EQ(Error(twoLines, scanner, brisko::TestScanLayout::DuplexColour), "no error")
      << "a page of the device's whole length ends where the paper ends";
  EXPECT_TRUE(fs::exists(Path("error.bmp")));
}

}  // namespace
