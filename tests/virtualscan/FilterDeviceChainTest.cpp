// The device filter's special chain on rasters as the device sends them: pixel order undone,
// 12-bit samples widened, two-sided pieces split, the crop at the native resolution, sRGB, and the
// debug dumps with their numbering.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Sanitizers.h"
#include "platform/memory/PageMappings.h"
#include "tests/virtualscan/FilterFixtures.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/VsError.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

using namespace filtertest;

// A window of `pixels` at 300 dpi, in MUD units.
uint32_t Units(uint32_t pixels, uint32_t dpi = 300) { return pixels * kMud / dpi; }

// Every test starts with the settings FillSettings wrote, whose windows are 1200 units wide, or
// 300 pixels at 300 dpi. The rasters here are often only a few pixels wide and a window wider than
// the line is refused, so most tests narrow the windows first.
class DeviceChain : public FilterTest {
 protected:
  // Writes one fresh window to all directions and both sides. Three pixels at 300 dpi become 3 *
  // 1200 / 300 = 12 units; the other window fields return to their defaults, so a test that needs
  // a special window for one direction has to set it afterwards.
  void Narrow(uint32_t pixels) {
    Window w;
    w.width = Units(pixels);
    for (uint32_t d = 0; d < kDirectionCount; ++d) SetWindow(m_Setting, d, w);
  }
};

TEST_F(DeviceChain, OneSidedEightBitLinesAreMirrored) {
  Narrow(3);
  COxaBriskoFilter filter(&m_Setting);
  // Three pixels in a four-byte line: only the pixels turn round and the padding byte stays last.
  // Reversing all four bytes would give 0, 3, 2, 1 and shift the image by a pixel.
  auto gray = Raster(Info(3, 2, 8, 1, PIXEL_ORDER, 4), {1, 2, 3, 0, 4, 5, 6, 0});
  ASSERT_TRUE(filter.ArrayCollect(*gray));
  EXPECT_EQ(Bytes(*gray), (std::vector<uint8_t>{3, 2, 1, 0, 6, 5, 4, 0}));

  // Each colour plane of a line on its own.
  auto colour = Raster(Info(3, 1, 8, 3, LINE_ORDER, 4), {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0});
  // The expected bytes keep the planes in their order, 1 to 3, 4 to 6 and 7 to 9, each reversed
  // within its own four bytes. Reversing the twelve bytes as one run would swap the colours as
  // well.
  ASSERT_TRUE(filter.ArrayCollect(*colour));
  EXPECT_EQ(Bytes(*colour), (std::vector<uint8_t>{3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0}));
  EXPECT_EQ(colour->Info().Width, 3u);
}

TEST_F(DeviceChain, TwelveBitLinesAreWidenedAndMirrored) {
  Narrow(2);
  COxaBriskoFilter filter(&m_Setting);
  // Two samples share three bytes, low bits first: 0x21 and the low nibble of 0x43 make 0x321, the
  // high nibble of 0x43 and 0x65 make 0x654. The fourth byte is padding.
  auto raw = Raster(Info(2, 1, 12, 1, PIXEL_ORDER, 4), {0x21, 0x43, 0x65, 0x00});
  ASSERT_TRUE(filter.ArrayCollect(*raw));
  const VSImageInfo& info = raw->Info();
  EXPECT_EQ(info.Bps, 16u);
  // The line is still four bytes long, but now because it holds two 16-bit samples, with no
  // padding left.
  EXPECT_EQ(info.Sync, 4u);
  EXPECT_EQ(raw->GetSize(), 4u);
  const auto* samples = reinterpret_cast<const uint16_t*>(raw->GetBuffer());
  // The second sample comes first because the line is mirrored as well as widened.
  EXPECT_EQ(samples[0], 0x654);
  EXPECT_EQ(samples[1], 0x321);

  // Without shading data the chain narrows them to 8 bits and packs the lines (gamma off here).
  vstest::SetFilterValue("CancelGamma", 1);
  // Takes the raster just as ArrayCollect left it. The low four bits of each sample go, so 0x654
  // becomes 0x65 and 0x321 becomes 0x32.
  ASSERT_TRUE(filter.Filter(*raw, COMPLETE_IMAGE, FRONT));
  EXPECT_EQ(Bytes(*raw), (std::vector<uint8_t>{0x65, 0x32}));
  EXPECT_EQ(raw->Info().Bps, 8u);
  EXPECT_EQ(raw->Info().Sync, 2u);
}

// Every line of a piece, of widths the vector kernel takes whole and in part, with padding (the
// front compacted in place over the lines before it) and without (each side in a block of its own).
TEST_F(DeviceChain, EveryLineOfATwoSidedPieceSplitsAsItsOwn) {
  struct Case {
    uint32_t pixels, sync, lines;
  };
  // All widths are even, since each pair of bytes holds one front and one back pixel. Halves such
  // as 65 (of 130) and 499 (of 998) leave a remainder after whole vectors, while 64 and 500 divide
  // more evenly.
  const Case cases[] = {{6, 6, 5}, {6, 8, 5}, {128, 128, 7}, {130, 136, 9}, {1000, 1000, 4}, {998, 1024, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels) + " pixels, " + std::to_string(c.sync) + " bytes a line");
    Narrow(c.pixels / 2);
    std::vector<uint8_t> bytes(size_t{c.sync} * c.lines);
    // The second term tells the lines apart. At 1024 bytes a line, i * 7 alone would repeat on
    // every line, because 1024 * 7 is a multiple of 256, and a line copied from the wrong row
    // would go unnoticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / c.sync * 13);
    auto both = Raster(Info(c.pixels, c.lines, 8, 1, PIXEL_ORDER, c.sync), bytes);
    COxaImageRaster back;
    COxaBriskoFilter filter(&m_Setting);
    ASSERT_TRUE(filter.Separate(*both, back));
    // Each side keeps half the line, padding included: 130 pixels in 136 bytes give 65 pixels in
    // 68 bytes for each side.
    const uint32_t half = c.pixels / 2, sync = c.sync / 2;
    ASSERT_EQ(both->Info().Sync, sync);
    ASSERT_EQ(back.Info().Sync, sync);
    const std::vector<uint8_t> front = Bytes(*both), rear = Bytes(back);
    // The loops below index up to sync * lines in both copies, so the sizes have to be asserted
    // first.
    ASSERT_GE(front.size(), size_t{sync} * c.lines);
    ASSERT_GE(rear.size(), size_t{sync} * c.lines);
    for (uint32_t y = 0; y < c.lines; ++y) {
      const uint8_t* line = bytes.data() + size_t{y} * c.sync;
      for (uint32_t i = 0; i < half; ++i) {
        // Even bytes belong to the front and are written from the right; odd bytes belong to the
        // back and keep their order. For six pixels the front takes bytes 4, 2, 0 and the back 1,
        // 3, 5.
        ASSERT_EQ(front[size_t{y} * sync + half - 1 - i], line[2 * i]) << "line " << y << ", pair " << i;
        ASSERT_EQ(rear[size_t{y} * sync + i], line[2 * i + 1]) << "line " << y << ", pair " << i;
      }
    }
  }
}

// A piece as large as the device's transfers: the sides go on in blocks of their own size and the
// device's block is given back at once, for the next piece to read into.
TEST_F(DeviceChain, SplittingAPieceGivesTheDevicesBlockBack) {
#if M470_ADDRESS_SANITIZER
  // With no mappings kept, the byte count expected below could not be reached.
  GTEST_SKIP() << "sanitizer builds keep no mappings";
#endif
  constexpr uint32_t kPixels = 2 * 2480, kLines = 300;
  Narrow(kPixels / 2);
  std::vector<uint8_t> bytes(size_t{kPixels} * kLines);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 5 + i / kPixels);
  // Starts from an empty store, so that the count read after the split comes from this piece alone
  // and not from blocks earlier tests gave back.
  platform::memory::TrimKeptMappings(0);
  auto both = Raster(Info(kPixels, kLines, 8, 1, PIXEL_ORDER, kPixels), bytes);
  COxaImageRaster back;
  COxaBriskoFilter filter(&m_Setting);
  ASSERT_TRUE(filter.Separate(*both, back));
  using platform::memory::HugePageRequest, platform::memory::MappedSize;
  // Has to be read right after Separate while both sides are still alive: exactly one block is
  // kept, the one mapped for the piece's 1,488,000 bytes (4960 * 300). A larger count would mean
  // that a side's block was given back too.
  EXPECT_EQ(platform::memory::KeptMappingBytes(), MappedSize(HugePageRequest(bytes.size())));
  const uint32_t half = kPixels / 2;
  const std::vector<uint8_t> front = Bytes(*both), rear = Bytes(back);
  ASSERT_EQ(front.size(), size_t{half} * kLines);
  ASSERT_EQ(rear.size(), size_t{half} * kLines);
  // The first two lines, the middle one and the last, 0, 1, 150 and 299, stand for the whole
  // piece; the test above compares every line of smaller ones.
  for (uint32_t y : {0u, 1u, kLines / 2, kLines - 1}) {
    const uint8_t* line = bytes.data() + size_t{y} * kPixels;
    for (uint32_t i = 0; i < half; ++i) {
      ASSERT_EQ(front[size_t{y} * half + half - 1 - i], line[2 * i]) << "line " << y << ", pair " << i;
      ASSERT_EQ(rear[size_t{y} * half + i], line[2 * i + 1]) << "line " << y << ", pair " << i;
    }
  }
  // Drops the kept block so that later tests do not inherit it.
  platform::memory::TrimKeptMappings(0);
}

TEST_F(DeviceChain, TwoSidedPiecesSplitWithOnlyTheFrontMirrored) {
  Narrow(3);
  COxaBriskoFilter filter(&m_Setting);
  // 0xA0 to 0xA2 are the front's pixels and 0xB0 to 0xB2 the back's, interleaved, with two padding
  // bytes at the end of the line.
  auto both = Raster(Info(6, 1, 8, 1, PIXEL_ORDER, 8), {0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2, 0, 0});
  // Set before the split, because the back raster must take the mark over from the piece it was
  // cut from.
  both->SetBlankSpace(true);
  COxaImageRaster back;
  ASSERT_TRUE(filter.Separate(*both, back));
  EXPECT_EQ(both->Info().Sync, 4u);
  EXPECT_EQ(both->Info().Width, 3u);
  EXPECT_EQ(back.Info().Width, 3u);
  const std::vector<uint8_t> front = Bytes(*both), rear = Bytes(back);
  ASSERT_EQ(front.size(), 4u);
  ASSERT_EQ(rear.size(), 4u);
  // Only the three pixels are compared; the fourth byte of each side is padding whose value is not
  // pinned down.
  EXPECT_EQ(std::vector<uint8_t>(front.begin(), front.begin() + 3), (std::vector<uint8_t>{0xA2, 0xA1, 0xA0}));
  EXPECT_EQ(std::vector<uint8_t>(rear.begin(), rear.begin() + 3), (std::vector<uint8_t>{0xB0, 0xB1, 0xB2}));
  EXPECT_TRUE(back.IsBlankSpace());

  // 12-bit: samples 1..4 packed; the front gets 3, 1 and the back 2, 4.
  auto wide = Raster(Info(4, 1, 12, 1, PIXEL_ORDER, 8), {0x01, 0x20, 0x00, 0x03, 0x40, 0x00, 0, 0});
  // Four interleaved samples leave two for each side, so the window has to shrink from three
  // pixels to two before the split.
  Narrow(2);
  COxaImageRaster back16;
  ASSERT_TRUE(filter.Separate(*wide, back16));
  const auto* f = reinterpret_cast<const uint16_t*>(wide->GetBuffer());
  const auto* b = reinterpret_cast<const uint16_t*>(back16.GetBuffer());
  EXPECT_EQ(wide->Info().Bps, 16u);
  // The samples are widened, parted and mirrored in one call: 1 and 3 fall to the front and come
  // out as 3, 1, while the back keeps 2, 4.
  EXPECT_EQ((std::vector<uint16_t>{f[0], f[1]}), (std::vector<uint16_t>{3, 1}));
  EXPECT_EQ((std::vector<uint16_t>{b[0], b[1]}), (std::vector<uint16_t>{2, 4}));

  // An odd line length cannot hold two interleaved sides.
  auto odd = Raster(Info(3, 1, 8, 1, PIXEL_ORDER, 3), {1, 2, 3});
  COxaImageRaster none;
  EXPECT_FALSE(filter.Separate(*odd, none));
}

TEST_F(DeviceChain, WindowWiderThanTheDevicesLineIsRefused) {
  // Eight pixels are asked of a line that has three. Mirroring by the window's width would run
  // past the line, so the step must return false.
  Narrow(8);
  COxaBriskoFilter filter(&m_Setting);
  auto gray = Raster(Info(3, 1, 8, 1, PIXEL_ORDER, 4), {1, 2, 3, 0});
  EXPECT_FALSE(filter.ArrayCollect(*gray));
}

TEST_F(DeviceChain, CropsTheDriversWindowAtTheNativeResolution) {
  // The device scanned at 300 dpi for a 600 dpi request: the crop takes the 300 dpi columns.
  Window scanner;
  // The scanner's window keeps the default 300 dpi, which is the resolution the columns of the
  // line are counted in.
  scanner.width = Units(8);
  SetWindow(m_Setting, SCANNER, scanner);
  Window driver;
  driver.xres = driver.yres = 600;
  // The offset is 8 units and the width 12, so at 300 dpi the crop starts at column 2 and takes
  // three columns: 12, 13, 14. Counted at the driver's 600 dpi it would start at column 4 and need
  // six, more than the line has.
  driver.ulx = static_cast<int32_t>(Units(2));
  driver.width = Units(3);
  SetWindow(m_Setting, DRIVER, driver);
  COxaBriskoFilter filter(&m_Setting);
  auto line = Raster(Info(8, 1, 8, 1, PIXEL_ORDER, 8), {10, 11, 12, 13, 14, 15, 16, 17});
  ASSERT_TRUE(filter.CutOutVertical(*line, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*line), (std::vector<uint8_t>{12, 13, 14}));

  // A window that reaches past the line fails the step instead of reading beyond it.
  auto shortLine = Raster(Info(4, 1, 8, 1, PIXEL_ORDER, 4), {1, 2, 3, 4});
  // The same window needs columns 2 to 4, but this line ends at column 3.
  EXPECT_FALSE(filter.CutOutVertical(*shortLine, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
}

TEST_F(DeviceChain, SRGBKeepsWhiteAndPullsPureRed) {
  COxaBriskoFilter filter(&m_Setting);
  auto pixels = Raster(Info(3, 1, 8, 3, PIXEL_ORDER, 9), {255, 255, 255, 255, 0, 0, 0, 0, 0});
  ASSERT_TRUE(filter.SRGBConversion(*pixels, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  // White and black must come through exactly; pure red loses some red and gains a little green
  // and blue.
  EXPECT_EQ(Bytes(*pixels), (std::vector<uint8_t>{255, 255, 255, 201, 9, 16, 0, 0, 0}));

  // Only the return values count here, since the pixels have been converted once already: selector
  // 1 is accepted and selector 2 refused.
  ASSERT_TRUE(filter.ColorSpaceConversion(1, *pixels, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_FALSE(filter.ColorSpaceConversion(2, *pixels, FIRST_IMAGE, SCANNER, DRIVER, FRONT));

  // With a drop-out colour and back-page erase asked for, the colours stay for the erase.
  ASSERT_TRUE(m_Setting.FilterControl(DRIVER).SetDropOutColor(FRONT, 1));
  ASSERT_TRUE(m_Setting.AddOn(DRIVER).SetDataContent(ScanModeField::RemoveBackPage, 1));
  auto red = Raster(Info(1, 1, 8, 3, PIXEL_ORDER, 3), {255, 0, 0});
  // Leaving the pixels alone is still a success; a false here would fail the whole piece.
  ASSERT_TRUE(filter.SRGBConversion(*red, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*red), (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(DeviceChain, DebugDumpsAreNumberedPerPieceInThePrivateTemporaryFolder) {
  Narrow(4);
  // The value is both the switch and the next number: 0 turns the dumps off, and another value
  // numbers the files and is written back as it advances.
  vstest::SetFilterValue("DebugFilteringImage", 5);
  COxaBriskoFilter filter(&m_Setting);
  auto first = Raster(Info(4, 2, 8, 1, PIXEL_ORDER, 4), std::vector<uint8_t>(8, 100));
  ASSERT_TRUE(filter.Filter(*first, FIRST_IMAGE, FRONT));
  // The number moves on in the middle of the chain. The device steps up to Packing1Image carry
  // 005, and the normal chain that follows already writes 006.
  for (const char* name : {"CutOutOffsetImage005.bmp", "ImageExtend12To16Image005.bmp",
                           "DetectSlandAnd4PointsImage005.bmp", "ShadingImage005.bmp", "ColorGapCorrectImage005.bmp",
                           "CutOutVerticalImage005.bmp", "SRGBConversionImage005.bmp", "Packing1Image005.bmp",
                           "DetectColorOrGrayImage006.bmp", "ResolutionConvertImage006.bmp", "GRCImage006.bmp",
                           "EndImage006.bmp"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(Temp() / name)) << name;
  }
  COxaRegistry key;
  ASSERT_TRUE(key.Open(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle())));
  // One piece advances the stored number by one, however many files it wrote.
  EXPECT_EQ(key.GetDWord("DebugFilteringImage", 0), 6u);

  auto second = Raster(Info(4, 2, 8, 1, PIXEL_ORDER, 4), std::vector<uint8_t>(8, 100));
  // A piece marked blank is still dumped and counted like the others.
  second->SetBlankSpace(true);
  ASSERT_TRUE(filter.Filter(*second, MIDLE_IMAGE, FRONT));
  // The second piece's device steps share 006 with the first piece's normal chain. Their file
  // names differ, so neither overwrites the other.
  EXPECT_TRUE(std::filesystem::is_regular_file(Temp() / "CutOutOffsetImage006.bmp"));
  EXPECT_EQ(key.GetDWord("DebugFilteringImage", 0), 7u);
  // The stored number is 7 by now, but a device step would use it only for a third piece.
  EXPECT_FALSE(std::filesystem::exists(Temp() / "CutOutOffsetImage007.bmp"));
}

TEST_F(DeviceChain, DebugDumpsTurnedOnMidPageBeginWithTheNextPage) {
  Narrow(4);
  vstest::SetFilterValue("DebugFilteringImage", 0);
  COxaBriskoFilter filter(&m_Setting);
  // Makes a new raster for each call, because the filter works in place and would otherwise be
  // handed its own output.
  auto piece = [] { return Raster(Info(4, 2, 8, 1, PIXEL_ORDER, 4), std::vector<uint8_t>(8, 100)); };
  ASSERT_TRUE(filter.Filter(*piece(), FIRST_IMAGE, FRONT));
  vstest::SetFilterValue("DebugFilteringImage", 5);
  // The value is already 5, but this piece continues a page that began with dumps off, so it
  // writes nothing and leaves the number at 5.
  ASSERT_TRUE(filter.Filter(*piece(), MIDLE_IMAGE, FRONT));
  EXPECT_FALSE(std::filesystem::exists(Temp() / "CutOutOffsetImage005.bmp"));
  COxaRegistry key;
  ASSERT_TRUE(key.Open(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle())));
  EXPECT_EQ(key.GetDWord("DebugFilteringImage", 0), 5u);
  ASSERT_TRUE(filter.Filter(*piece(), FIRST_IMAGE, FRONT));
  EXPECT_TRUE(std::filesystem::is_regular_file(Temp() / "CutOutOffsetImage005.bmp"));
  // The end of the chain carries the advanced number, as for a page that had dumps on from the
  // start.
  EXPECT_TRUE(std::filesystem::is_regular_file(Temp() / "EndImage006.bmp"));
  EXPECT_EQ(key.GetDWord("DebugFilteringImage", 0), 6u);
}

TEST_F(DeviceChain, NormalChainDumpsKeepTheirNumber) {
  Narrow(4);
  vstest::SetFilterValue("DebugFilteringImage", 7);
  // The light dumps have a number of their own, so the two sets can be told apart: 007 for the
  // single steps, 003 for the start and end of the chain.
  vstest::SetFilterValue("DebugFilteringImageLight", 3);
  COxaBriskoFilter filter(&m_Setting);
  auto piece = Raster(Info(4, 2, 8, 1, PIXEL_ORDER, 4), std::vector<uint8_t>(8, 100));
  // Calls the normal chain directly, without the device steps before it. Advancing the number
  // belongs to those steps, so every file here carries 007 and the stored value stays 7.
  ASSERT_TRUE(filter.raw_NormalFilter(*piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  for (const char* name : {"Packing1Image007.bmp", "DetectColorOrGrayImage007.bmp", "ResolutionConvertImage007.bmp",
                           "EraseBackPageImage007.bmp", "DropOutColorImage007.bmp", "EmphasisColorImage007.bmp",
                           "ColorToGrayImage007.bmp", "DetectSizeImage007.bmp", "GRCImage007.bmp", "EdgeImage007.bmp",
                           "GrayToBinaryImage007.bmp", "EndImage007.bmp", "NormalFilterStartImage003.bmp",
                           "NormalFilterEndImage003.bmp"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(Temp() / name)) << name;
  }
  COxaRegistry key;
  ASSERT_TRUE(key.Open(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle())));
  EXPECT_EQ(key.GetDWord("DebugFilteringImage", 0), 7u);
}

TEST_F(DeviceChain, RawImageDumpWritesOnePagePerSideAndCounts) {
  Narrow(4);
  vstest::SetFilterValue("RawImage", 2);
  COxaBriskoFilter filter(&m_Setting);
  for (VSImageStatus status : {FIRST_IMAGE, MIDLE_IMAGE, LAST_IMAGE}) {
    // The page ends with an empty raster. It brings no lines, but its status closes the page, and
    // the filter must accept it.
    auto piece = status == LAST_IMAGE ? std::make_unique<COxaImageRaster>()
                                      : Raster(Info(4, 2, 8, 1, PIXEL_ORDER, 4), std::vector<uint8_t>(8, 90));
    ASSERT_TRUE(filter.Filter(*piece, status, FRONT));
  }
  // The three calls make one file for the side, its number padded to two digits.
  EXPECT_TRUE(std::filesystem::is_regular_file(Temp() / "rawImageFront[02].bmp"));
  COxaRegistry key;
  ASSERT_TRUE(key.Open(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle())));
  // The count advances once for the page, not once for each piece.
  EXPECT_EQ(key.GetDWord("RawImage", 0), 3u);

  // A page in one piece writes none.
  auto whole = Raster(Info(4, 2, 8, 1, PIXEL_ORDER, 4), std::vector<uint8_t>(8, 90));
  ASSERT_TRUE(filter.Filter(*whole, COMPLETE_IMAGE, FRONT));
  // The stored number is 3 now, so a dump of this page would have to appear under 03.
  EXPECT_FALSE(std::filesystem::exists(Temp() / "rawImageFront[03].bmp"));
}

TEST_F(DeviceChain, DumpsDoNotFollowALinkPlantedInTheTemporaryFolder) {
  Narrow(4);
  vstest::SetFilterValue("DebugFilteringImageLight", 1);
  // The file lies outside the temporary folder, and the inner scope closes its stream, so the text
  // is on disk before the filter runs.
  const auto target = m_Sysroot.Root() / "victim";
  { std::ofstream(target) << "keep"; }
  // The name is exactly the one the light dump builds from the value 1, so the dump is certain to
  // meet the link. It has to exist before Filter is called.
  std::filesystem::create_symlink(target, Temp() / "NormalFilterStartImage001.bmp");
  COxaBriskoFilter filter(&m_Setting);
  auto piece = Raster(Info(4, 2, 8, 1, PIXEL_ORDER, 4), std::vector<uint8_t>(8, 100));
  // The piece itself must still pass; the link concerns only the dump.
  ASSERT_TRUE(filter.Filter(*piece, FIRST_IMAGE, FRONT));
  std::ifstream in(target);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

TEST_F(DeviceChain, PiecesThatClaimMoreThanTheyHoldAreRefused) {
  Narrow(4);
  COxaBriskoFilter filter(&m_Setting);
  // Raster records the true byte count, so only the geometry overstates. Ten lines of 8 bytes
  // claim 80 and hold 8, five lines of 4 claim 20 and hold 4, and two lines of three 4-byte planes
  // claim 24 and hold 12.
  const struct {
    const char* name;
    VSImageInfo info;
    size_t bytes;
  } cases[] = {
      {.name = "12-bit, ten lines claimed", .info = Info(4, 10, 12, 1, PIXEL_ORDER, 8), .bytes = 8},
      {.name = "8-bit, five lines claimed", .info = Info(4, 5, 8, 1, PIXEL_ORDER, 4), .bytes = 4},
      {.name = "colour planes, two lines claimed", .info = Info(4, 2, 8, 3, LINE_ORDER, 4), .bytes = 12},
      {.name = "line shorter than its width", .info = Info(4, 1, 8, 1, PIXEL_ORDER, 2), .bytes = 2},
  };
  for (const auto& c : cases) {
    auto piece = Raster(c.info, std::vector<uint8_t>(c.bytes, 0x55));
    const bool collected = filter.ArrayCollect(*piece);
    // Either step may be the one that refuses. What must not happen is that both accept the piece,
    // so Filter runs only if the collection let it through.
    EXPECT_FALSE(collected && filter.Filter(*piece, FIRST_IMAGE, FRONT)) << c.name;
    // A new raster, since ArrayCollect may have changed the first one before it gave up.
    auto pair = Raster(c.info, std::vector<uint8_t>(c.bytes, 0x55));
    COxaImageRaster back;
    EXPECT_FALSE(filter.Separate(*pair, back) && filter.Filter(*pair, FIRST_IMAGE, FRONT)) << c.name;
  }
}

TEST_F(DeviceChain, SettingsWithoutAUnitFailThePieceInsteadOfDividingByZero) {
  // Window sizes are turned into pixels by dividing by this unit, so zero has to be caught before
  // the arithmetic.
  ASSERT_TRUE(m_Setting.m_ModeSelect.SetDataContent(ModeSelectField::MUD, 0));
  COxaBriskoFilter filter(&m_Setting);
  auto piece = Raster(Info(4, 1, 8, 1, PIXEL_ORDER, 4), {1, 2, 3, 4});
  EXPECT_FALSE(filter.ArrayCollect(*piece));
  EXPECT_FALSE(filter.Filter(*piece, FIRST_IMAGE, FRONT));
  COxaImageRaster stored, out;
  ASSERT_TRUE(stored.PutContent(*Raster(Info(4, 1, 8, 1, PIXEL_ORDER, 4), {1, 2, 3, 4})));
  // Resample reports through an error code rather than a bool, and the stored page must be intact
  // after the failure.
  EXPECT_EQ(filter.Resample(stored, out), kVsUnexpected);
  EXPECT_EQ(Bytes(stored), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
