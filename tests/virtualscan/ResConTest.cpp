// The resolution converter: stretch maps, the choice of line kernel, the line kernels' worked
// examples, whole-image conversions between the scanner's resolutions against a reference model of
// runs and bands, and the converter's safe forms (1-bit bands, two-thirds fallback, output bounds).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/image/ResCon.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Map = std::vector<int32_t>;

Map StretchMap(uint32_t n, uint32_t m) {
  Map map(n, -7);
  MakeStretchMap(n, map.data(), m);
  return map;
}

Map Repeated(std::initializer_list<int32_t> pattern, size_t times) {
  Map map;
  for (size_t i = 0; i < times; ++i) map.insert(map.end(), pattern);
  return map;
}

TEST(StretchMap, WorkedExamples) {
  const struct {
    uint32_t n, m;
    Map map;
  } cases[] = {
      {.n = 4, .m = 2, .map = {0, 1, 0, 1}},
      {.n = 3, .m = 2, .map = {1, 0, 1}},
      {.n = 2, .m = 3, .map = {1, 2}},
      {.n = 3, .m = 7, .map = {2, 3, 2}},
      {.n = 300, .m = 200, .map = Repeated({1, 0, 1}, 100)},
      {.n = 200, .m = 300, .map = Repeated({1, 2}, 100)},
      {.n = 5, .m = 5, .map = {1, 1, 1, 1, 1}},
      {.n = 1, .m = 4, .map = {4}},
      {.n = 4, .m = 1, .map = {0, 0, 0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(StretchMap(c.n, c.m), c.map) << c.n << " to " << c.m;
}

// Every pair of sizes up to 160 keeps the map's promises.
TEST(StretchMap, EveryPairKeepsItsPromises) {
  for (uint32_t n = 1; n <= 160; ++n) {
    for (uint32_t m = 1; m <= 160; ++m) {
      const Map map = StretchMap(n, m);
      int64_t ones = 0, sum = 0;
      bool shapeOk = true;
      for (int32_t v : map) {
        sum += v;
        ones += v == 1;
        if (m < n && v != 0 && v != 1) shapeOk = false;
        if (m > n && v < 1) shapeOk = false;
        if (m == n && v != 1) shapeOk = false;
      }
      ASSERT_TRUE(shapeOk) << n << " to " << m;
      if (m < n) {
        ASSERT_EQ(ones, m) << n << " to " << m;
        ASSERT_EQ(map.back(), 1) << n << " to " << m;
      } else {
        ASSERT_EQ(sum, m) << n << " to " << m;
      }
    }
  }
}

TEST(StretchMap, WideLinesDoNotOverflowTheCounters) {
  // 100000 × 99999 passes 32 bits.
  const Map map = StretchMap(100000, 99999);
  int64_t ones = 0;
  for (int32_t v : map) ones += v;
  EXPECT_EQ(ones, 99999);
  EXPECT_EQ(map.back(), 1);
}

struct KernelCase {
  Bytes src;
  uint32_t dstWidth;
  Bytes expected;
};

TEST(StretchKernels, StretchDataAveragesRunsAndRepeatsPixels) {
  const KernelCase cases[] = {
      {.src = {10, 20, 30, 40}, .dstWidth = 2, .expected = {15, 35}},
      {.src = {10, 20, 30}, .dstWidth = 2, .expected = {10, 25}},
      {.src = {10, 20}, .dstWidth = 3, .expected = {10, 20, 20}},
      {.src = {255, 254, 1}, .dstWidth = 1, .expected = {170}},
  };
  for (const KernelCase& c : cases) {
    const Map map = StretchMap(static_cast<uint32_t>(c.src.size()), c.dstWidth);
    Bytes dst(c.dstWidth, 0xEE);
    EXPECT_EQ(StretchData(dst.data(), c.dstWidth, c.src.data(), static_cast<uint32_t>(c.src.size()), map.data()), 0);
    EXPECT_EQ(dst, c.expected);
  }
}

TEST(StretchKernels, StretchRGBDataAveragesEachColourWithOneRunLength) {
  const Bytes src = {10, 100, 200, 20, 110, 201, 30, 120, 255, 40, 130, 0};
  Bytes dst(6);
  const Map map = StretchMap(4, 2);
  StretchRGBData(dst.data(), 2, src.data(), 4, map.data());
  EXPECT_EQ(dst, (Bytes{15, 105, 200, 35, 125, 127}));
  Bytes wide(12);
  const Map up = StretchMap(2, 4);
  StretchRGBData(wide.data(), 4, src.data(), 2, up.data());
  EXPECT_EQ(wide, (Bytes{10, 100, 200, 10, 100, 200, 20, 110, 201, 20, 110, 201}));
}

TEST(StretchKernels, StretchBinDataVotesWithTheClosingPixelCountedTwice) {
  const Map map = {0, 1};
  const struct {
    uint8_t src, dst;
  } cases[] = {
      {.src = 0xC0, .dst = 0x80},  // set, set
      {.src = 0x80, .dst = 0x00},  // set, clear
      {.src = 0x40, .dst = 0x00},  // clear, set
      {.src = 0x00, .dst = 0x00},
  };
  for (const auto& c : cases) {
    uint8_t dst = 0xFF;  // the kernel clears its line first
    StretchBinData(&dst, 1, &c.src, 2, map.data());
    EXPECT_EQ(dst, c.dst) << std::hex << int(c.src);
  }
  // Enlarging repeats bits across byte boundaries: 1 0 1 by the map 3, 4, 2.
  Bytes wide(2, 0);
  const uint8_t src = 0xA0;
  const Map up = StretchMap(3, 9);
  StretchBinData(wide.data(), 9, &src, 3, up.data());
  ASSERT_EQ(up, (Map{3, 4, 2}));
  EXPECT_EQ(wide, (Bytes{0xE1, 0x80}));
}

TEST(StretchKernels, TwoThirdsWorkedExample) {
  const Bytes src = {0, 20, 40, 60, 80, 100, 120, 140, 160};
  Bytes dst(6);
  EXPECT_EQ(StretchFix2_3Data(dst.data(), 6, src.data(), 9, nullptr), 0);
  EXPECT_EQ(dst, (Bytes{6, 33, 66, 93, 120, 160}));
  // The same samples as the red, green and blue of nine pixels.
  Bytes rgb, out(18);
  for (uint8_t v : src) rgb.insert(rgb.end(), {v, uint8_t(255 - v), uint8_t(v / 2)});
  EXPECT_EQ(StretchFix2_3RGBData(out.data(), 6, rgb.data(), 9, nullptr), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[3 * i], dst[i]) << i;
  EXPECT_EQ(out[1], (171 * 255 + 85 * 235) >> 8);
}

TEST(StretchKernels, TwoThirdsRefusesWidthsWithoutAWholeGroup) {
  Bytes dst(4, 0xEE);
  const Bytes src = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(StretchFix2_3Data(dst.data(), 2, src.data(), 3, nullptr), -1);
  EXPECT_EQ(StretchFix2_3Data(dst.data(), 4, src.data(), 5, nullptr), -1);
  EXPECT_EQ(StretchFix2_3RGBData(dst.data(), 3, src.data(), 2, nullptr), -1);
  EXPECT_EQ(dst, Bytes(4, 0xEE));
  EXPECT_EQ(StretchFix2_3Data(dst.data(), 4, src.data(), 6, nullptr), 0);
}

// Fresh sysroot (registry) and an open trace log for each test.
class ResCon : public ::testing::Test {
 protected:
  void SetUp() override {
    COxaLog::Release();
    ASSERT_TRUE(COxaLog::GetInstance()->Open("OxaVSBrisko.log"));
  }
  void TearDown() override { COxaLog::Release(); }

  std::string LogText() const {
    std::ifstream in(platform::folders::TempDir() / "OxaVSBrisko.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static void SetFilterValue(const char* name, uint32_t value) { vstest::SetFilterValue(name, value); }

  m470test::TestSysroot m_Sysroot;
};

struct ChoiceCase {
  uint32_t bps, spp, dst, src;
  StretchKernel kernel;
  const char* trace;
};

TEST_F(ResCon, KernelChoiceByFormatAndRatio) {
  const ChoiceCase cases[] = {
      {.bps = 8, .spp = 1, .dst = 200, .src = 300, .kernel = StretchFix2_3Data, .trace = "StretchFix2_3Data was selected."},
      {.bps = 8, .spp = 1, .dst = 201, .src = 300, .kernel = StretchFix2_3Data, .trace = "StretchFix2_3Data was selected."},
      {.bps = 8, .spp = 1, .dst = 199, .src = 300, .kernel = StretchData, .trace = "StretchData was selected."},
      {.bps = 8, .spp = 1, .dst = 202, .src = 300, .kernel = StretchData, .trace = "StretchData was selected."},
      {.bps = 8, .spp = 3, .dst = 200, .src = 300, .kernel = StretchFix2_3RGBData, .trace = "StretchFix2_3RGBData was selected."},
      {.bps = 8, .spp = 3, .dst = 600, .src = 300, .kernel = StretchRGBData, .trace = "StretchRGBData was selected."},
      {.bps = 1, .spp = 1, .dst = 200, .src = 300, .kernel = StretchBinData, .trace = "StretchBinData was selected."},
      // Too narrow for a whole group of three: the plain kernels instead.
      {.bps = 8, .spp = 1, .dst = 2, .src = 3, .kernel = StretchData, .trace = "StretchData was selected."},
      {.bps = 8, .spp = 3, .dst = 2, .src = 3, .kernel = StretchRGBData, .trace = "StretchRGBData was selected."},
      {.bps = 8, .spp = 1, .dst = 4, .src = 6, .kernel = StretchFix2_3Data, .trace = "StretchFix2_3Data was selected."},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bps << "x" << c.spp << " " << c.dst << "/" << c.src);
    COxaResCon converter;
    ASSERT_TRUE(converter.SetFormat(c.bps, c.spp));
    ASSERT_TRUE(converter.SetXRatio(c.dst, c.src));
    EXPECT_EQ(converter.GetKernel(), c.kernel);
    EXPECT_NE(LogText().rfind(std::string("COxaResCon::SetXRatio ") + c.trace), std::string::npos);
  }
  EXPECT_NE(LogText().find("COxaResCon::SetXRatio(200, 300)"), std::string::npos);
}

TEST_F(ResCon, CancelNewResConKeepsThePlainKernel) {
  SetFilterValue("CancelNewResCon", 1);
  COxaResCon converter;
  ASSERT_TRUE(converter.SetXRatio(200, 300));
  EXPECT_EQ(converter.GetKernel(), StretchData);
}

TEST_F(ResCon, TheFilterKeyIsNeverCreated) {
  COxaResCon converter;
  converter.SetXRatio(200, 300);
  platform::HKEY key = nullptr;
  EXPECT_NE(platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER,
                                    VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle()).c_str(), 0,
                                    platform::KEY_READ, &key),
            platform::ERROR_SUCCESS);
}

TEST_F(ResCon, RefusedSetUps) {
  COxaResCon converter;
  EXPECT_FALSE(converter.SetXRatio(0, 300));
  EXPECT_FALSE(converter.SetXRatio(300, 0));
  EXPECT_FALSE(converter.SetYRatio(100, 0));
  EXPECT_FALSE(converter.SetYRatio(0, 100));
  const struct {
    uint32_t bps, spp;
    bool accepted;
    uint32_t mode;
  } formats[] = {
      {.bps = 8, .spp = 3, .accepted = true, .mode = RESCON_COLOR},
      {.bps = 8, .spp = 1, .accepted = true, .mode = RESCON_GRAY},
      {.bps = 1, .spp = 1, .accepted = true, .mode = RESCON_BINARY},
      {.bps = 16, .spp = 1, .accepted = false, .mode = RESCON_BINARY},
      {.bps = 1, .spp = 3, .accepted = false, .mode = RESCON_BINARY},
  };
  for (const auto& f : formats) {
    EXPECT_EQ(converter.SetFormat(f.bps, f.spp), f.accepted) << f.bps << "x" << f.spp;
    EXPECT_EQ(converter.GetMode(), f.mode) << f.bps << "x" << f.spp;
  }
  // Without an output buffer every line fails.
  ASSERT_TRUE(converter.SetXRatio(8, 8) && converter.SetYRatio(1, 1));
  const Bytes line(1, 0xFF);
  EXPECT_EQ(converter.WriteLine(line.data(), 8), -1);
}

TEST_F(ResCon, ThreeLinesFromOneFillTheBufferAndMoveThePointerPastThem) {
  COxaResCon converter;
  ASSERT_TRUE(converter.SetFormat(8, 1) && converter.SetXRatio(4, 4) && converter.SetYRatio(3, 1));
  Bytes out(3 * 6, 0);
  converter.SetOutputBuffer(out.data());
  converter.SetOutputSync(6);
  const Bytes line = {1, 2, 3, 4};
  EXPECT_EQ(converter.WriteLine(line.data(), 4), 3);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 0, 0, 1, 2, 3, 4, 0, 0, 1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(converter.GetOutputLine(), out.data() + out.size());
  // Beyond the vertical map nothing is written.
  EXPECT_EQ(converter.WriteLine(line.data(), 4), 0);
}

TEST_F(ResCon, FourLinesToTwoAverageBandsAndAFifthIsAnOverrun) {
  COxaResCon converter;
  ASSERT_TRUE(converter.SetFormat(8, 1) && converter.SetXRatio(2, 2) && converter.SetYRatio(2, 4));
  Bytes out(4, 0);
  converter.SetOutputBuffer(out.data());
  converter.SetOutputSync(2);
  const Bytes lines[] = {{10, 100}, {20, 101}, {30, 0}, {41, 255}};
  const int expected[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(converter.WriteLine(lines[i].data(), 2), expected[i]) << i;
    EXPECT_EQ(converter.m_BandLines, expected[i] ? 0u : 1u) << i;
  }
  EXPECT_EQ(out, (Bytes{15, 100, 35, 127}));
  EXPECT_EQ(converter.WriteLine(lines[0].data(), 2), 0);
  EXPECT_NE(LogText().find("WriteReductLine detects overrun error."), std::string::npos);
  EXPECT_EQ(out, (Bytes{15, 100, 35, 127}));
}

// A band open when the output buffer changes closes into the new buffer.
TEST_F(ResCon, ABandCarriesOverToTheNextOutputBuffer) {
  COxaResCon converter;
  ASSERT_TRUE(converter.SetFormat(8, 1) && converter.SetXRatio(1, 1) && converter.SetYRatio(1, 2));
  Bytes first(1, 0xEE), second(1, 0xEE);
  converter.SetOutputSync(1);
  converter.SetOutputBuffer(first.data());
  const uint8_t a = 10, b = 21;
  EXPECT_EQ(converter.WriteLine(&a, 1), 0);
  converter.SetOutputBuffer(second.data());
  EXPECT_EQ(converter.WriteLine(&b, 1), 1);
  EXPECT_EQ(first[0], 0xEE);
  EXPECT_EQ(second[0], 15);
}

// 1-bit bands: a destination pixel is set when more than half of its band's pixels are.
TEST_F(ResCon, BinaryLengthReductionVotesOverTheBand) {
  COxaResCon converter;
  ASSERT_TRUE(converter.SetFormat(1, 1) && converter.SetXRatio(4, 8) && converter.SetYRatio(1, 2));
  Bytes out(1, 0xFF);
  converter.SetOutputBuffer(out.data(), out.size());
  converter.SetOutputSync(1);
  // Pairs of columns over two lines: 4 set, 3 set, 2 set, 1 set.
  const uint8_t top = 0b11'11'11'01, bottom = 0b11'10'00'00;
  EXPECT_EQ(converter.WriteLine(&top, 8), 0);
  EXPECT_EQ(converter.WriteLine(&bottom, 8), 1);
  EXPECT_EQ(out[0], 0b1100'0000);
}

TEST_F(ResCon, TheOutputBufferIsNeverOverrun) {
  COxaResCon converter;
  ASSERT_TRUE(converter.SetFormat(8, 1) && converter.SetXRatio(4, 4) && converter.SetYRatio(3, 1));
  Bytes out(2 * 4 + 1, 0xEE);
  converter.SetOutputBuffer(out.data(), 2 * 4);
  converter.SetOutputSync(4);
  const Bytes line = {1, 2, 3, 4};
  EXPECT_EQ(converter.WriteLine(line.data(), 4), -1);
  EXPECT_EQ(out.back(), 0xEE);
  // A line of another width than the one set is refused.
  COxaResCon other;
  ASSERT_TRUE(other.SetXRatio(4, 4) && other.SetYRatio(1, 1));
  other.SetOutputBuffer(out.data(), out.size());
  EXPECT_EQ(other.WriteLine(line.data(), 3), -1);
}

// ---- Whole images between the scanner's resolutions, against a reference model of the rules ----

struct Image {
  uint32_t width, height, bytesPerLine;
  Bytes bytes;
};

uint32_t LineBytes(uint32_t mode, uint32_t width) {
  return mode == RESCON_BINARY ? (width + 7) / 8 : width * (mode == RESCON_COLOR ? 3 : 1);
}

Image RandomImage(uint32_t mode, uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  Image image{width, height, LineBytes(mode, width), {}};
  image.bytes.resize(size_t{image.bytesPerLine} * height);
  for (uint8_t& b : image.bytes) b = static_cast<uint8_t>(random());
  return image;
}

uint32_t Sample(const Image& image, uint32_t mode, uint32_t x, uint32_t y, uint32_t c) {
  const uint8_t* line = image.bytes.data() + size_t{y} * image.bytesPerLine;
  if (mode == RESCON_BINARY) return (line[x / 8] >> (7 - x % 8)) & 1u;
  return line[x * (mode == RESCON_COLOR ? 3 : 1) + c];
}

// Source index ranges of each destination item for a reducing map (runs closed by a 1), or the
// source item of each destination item for an enlarging one.
std::vector<std::pair<uint32_t, uint32_t>> Ranges(uint32_t n, uint32_t m) {
  const Map map = StretchMap(n, m);
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  uint32_t start = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (map[i] == 0) continue;
    if (m < n) {
      ranges.emplace_back(start, i + 1);
    } else {
      for (int32_t k = 0; k < map[i]; ++k) ranges.emplace_back(i, i + 1);
    }
    start = i + 1;
  }
  return ranges;
}

// What the rules give: reducing lengths averages (or votes over) run × band blocks; otherwise every
// source line goes through the selected kernel and is repeated.
Image Reference(const Image& src, uint32_t mode, uint32_t dstWidth, uint32_t dstHeight, StretchKernel kernel) {
  Image dst{dstWidth, dstHeight, LineBytes(mode, dstWidth), {}};
  dst.bytes.assign(size_t{dst.bytesPerLine} * dstHeight, 0);
  const uint32_t channels = mode == RESCON_COLOR ? 3 : 1;
  const auto rows = Ranges(src.height, dstHeight);
  if (dstHeight < src.height) {
    const auto columns = Ranges(src.width, dstWidth);
    for (uint32_t y = 0; y < dstHeight; ++y) {
      uint8_t* out = dst.bytes.data() + size_t{y} * dst.bytesPerLine;
      for (uint32_t x = 0; x < dstWidth; ++x) {
        for (uint32_t c = 0; c < channels; ++c) {
          uint64_t sum = 0, count = 0;
          for (uint32_t sy = rows[y].first; sy < rows[y].second; ++sy) {
            for (uint32_t sx = columns[x].first; sx < columns[x].second; ++sx, ++count) sum += Sample(src, mode, sx, sy, c);
          }
          if (mode == RESCON_BINARY) {
            if (2 * sum > count) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          } else {
            out[x * channels + c] = static_cast<uint8_t>(sum / count);
          }
        }
      }
    }
    return dst;
  }
  const Map xmap = StretchMap(src.width, dstWidth);
  for (uint32_t y = 0; y < dstHeight; ++y) {
    kernel(dst.bytes.data() + size_t{y} * dst.bytesPerLine, dstWidth,
           src.bytes.data() + size_t{rows[y].first} * src.bytesPerLine, src.width, xmap.data());
  }
  return dst;
}

Image Convert(COxaResCon& converter, const Image& src, uint32_t mode, uint32_t dstWidth, uint32_t dstHeight) {
  Image dst{dstWidth, dstHeight, LineBytes(mode, dstWidth), {}};
  dst.bytes.assign(size_t{dst.bytesPerLine} * dstHeight, 0);
  converter.SetOutputBuffer(dst.bytes.data(), dst.bytes.size());
  converter.SetOutputSync(dst.bytesPerLine);
  converter.m_SrcLine = 0;
  int written = 0;
  for (uint32_t y = 0; y < src.height; ++y) {
    const int n = converter.WriteLine(src.bytes.data() + size_t{y} * src.bytesPerLine, src.width);
    EXPECT_GE(n, 0) << "line " << y;
    written += n;
  }
  EXPECT_EQ(written, static_cast<int>(dstHeight));
  return dst;
}

const uint32_t kFormats[][2] = {{1, 1}, {8, 1}, {8, 3}};

TEST_F(ResCon, ScannerResolutionsMatchTheReferenceModel) {
  // A4 widths at 600 dpi to 200, 300 and 400 dpi, 300 to 600, and two-thirds with equal lengths.
  const struct {
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
  } sizes[] = {
      {.srcWidth = 4960, .srcHeight = 12, .dstWidth = 1653, .dstHeight = 4},
      {.srcWidth = 4960, .srcHeight = 12, .dstWidth = 2480, .dstHeight = 6},
      {.srcWidth = 4960, .srcHeight = 12, .dstWidth = 3306, .dstHeight = 8},
      {.srcWidth = 2480, .srcHeight = 6, .dstWidth = 4960, .dstHeight = 12},
      {.srcWidth = 4960, .srcHeight = 5, .dstWidth = 3306, .dstHeight = 5},
      {.srcWidth = 300, .srcHeight = 7, .dstWidth = 200, .dstHeight = 9},
      {.srcWidth = 13, .srcHeight = 9, .dstWidth = 5, .dstHeight = 4},
  };
  uint32_t seed = 1;
  for (const auto& format : kFormats) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(testing::Message() << format[0] << "x" << format[1] << " " << s.srcWidth << "x" << s.srcHeight
                                      << " -> " << s.dstWidth << "x" << s.dstHeight);
      COxaResCon converter;
      ASSERT_TRUE(converter.SetFormat(format[0], format[1]));
      ASSERT_TRUE(converter.SetXRatio(s.dstWidth, s.srcWidth));
      ASSERT_TRUE(converter.SetYRatio(s.dstHeight, s.srcHeight));
      const uint32_t mode = converter.GetMode();
      const Image src = RandomImage(mode, s.srcWidth, s.srcHeight, seed++);
      const Image expected = Reference(src, mode, s.dstWidth, s.dstHeight, converter.GetKernel());
      EXPECT_TRUE(Convert(converter, src, mode, s.dstWidth, s.dstHeight).bytes == expected.bytes);
    }
  }
}

// 1-bit images in both directions, each length and width up or down, against the reference model
// (block votes by the rules, the plain kernel line by line); the output buffer is given in pieces
// of a few lines, as the filter gives it, so bands also close across buffers.
TEST_F(ResCon, BinaryImagesMatchTheReferenceModelOverManyRatios) {
  const struct {
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
  } sizes[] = {
      {.srcWidth = 5100, .srcHeight = 12, .dstWidth = 2550, .dstHeight = 6},
      {.srcWidth = 5100, .srcHeight = 12, .dstWidth = 1700, .dstHeight = 4},
      {.srcWidth = 5100, .srcHeight = 9, .dstWidth = 3400, .dstHeight = 6},
      {.srcWidth = 2550, .srcHeight = 6, .dstWidth = 5100, .dstHeight = 12},
      {.srcWidth = 301, .srcHeight = 40, .dstWidth = 700, .dstHeight = 13},   // wider, shorter
      {.srcWidth = 700, .srcHeight = 13, .dstWidth = 301, .dstHeight = 40},   // narrower, longer
      {.srcWidth = 129, .srcHeight = 200, .dstWidth = 65, .dstHeight = 3},    // bands of 66 and 67 lines
      {.srcWidth = 1000, .srcHeight = 7, .dstWidth = 17, .dstHeight = 2},     // runs of 58 and 59
      {.srcWidth = 6500, .srcHeight = 9, .dstWidth = 100, .dstHeight = 4},    // runs of 65: the plain form
      {.srcWidth = 77, .srcHeight = 31, .dstWidth = 77, .dstHeight = 30},
      {.srcWidth = 13, .srcHeight = 5, .dstWidth = 40, .dstHeight = 1},
      {.srcWidth = 64, .srcHeight = 3, .dstWidth = 1, .dstHeight = 1},
  };
  uint32_t seed = 100;
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.srcWidth << "x" << s.srcHeight << " -> " << s.dstWidth << "x" << s.dstHeight);
    COxaResCon converter;
    ASSERT_TRUE(converter.SetFormat(1, 1) && converter.SetXRatio(s.dstWidth, s.srcWidth) &&
                converter.SetYRatio(s.dstHeight, s.srcHeight));
    for (int kind = 0; kind < 2; ++kind) {
      Image src = RandomImage(RESCON_BINARY, s.srcWidth, s.srcHeight, seed++);
      // Mostly set: every vote is near its threshold.
      if (kind == 1) {
        std::mt19937 random(seed++);
        for (uint8_t& b : src.bytes) b |= static_cast<uint8_t>(random() & random());
      }
      const Image expected = Reference(src, RESCON_BINARY, s.dstWidth, s.dstHeight, StretchBinData);
      Image dst{s.dstWidth, s.dstHeight, LineBytes(RESCON_BINARY, s.dstWidth), {}};
      dst.bytes.assign(size_t{dst.bytesPerLine} * s.dstHeight + 1, 0xEE);
      converter.SetOutputSync(dst.bytesPerLine);
      converter.m_SrcLine = 0;
      uint32_t given = 0;
      for (uint32_t y = 0; y < s.srcHeight; ++y) {
        if (y % 3 == 0) {
          const uint32_t at = std::min(given, s.dstHeight);
          converter.SetOutputBuffer(dst.bytes.data() + size_t{at} * dst.bytesPerLine,
                                    size_t{s.dstHeight - at} * dst.bytesPerLine);
        }
        const int n = converter.WriteLine(src.bytes.data() + size_t{y} * src.bytesPerLine, s.srcWidth);
        ASSERT_GE(n, 0) << "line " << y;
        given += static_cast<uint32_t>(n);
      }
      EXPECT_EQ(given, s.dstHeight);
      EXPECT_EQ(dst.bytes.back(), 0xEE);
      dst.bytes.pop_back();
      EXPECT_TRUE(dst.bytes == expected.bytes);
    }
  }
}

// Hand-worked images: each destination value from the Part's rules by hand.
TEST_F(ResCon, HandWorkedImages) {
  const struct {
    const char* what;
    uint32_t bps, spp, srcWidth, srcHeight, dstWidth, dstHeight;
    Bytes src, expected;
  } cases[] = {
      {.what = "600 to 300 gray: 2 × 2 blocks", .bps = 8, .spp = 1, .srcWidth = 4, .srcHeight = 2, .dstWidth = 2,
       .dstHeight = 1, .src = {10, 20, 30, 40, 30, 40, 50, 61}, .expected = {25, 45}},
      {.what = "600 to 200 gray: runs 4 and 2 over a band of 3", .bps = 8, .spp = 1, .srcWidth = 6, .srcHeight = 3,
       .dstWidth = 2, .dstHeight = 1,
       .src = {1, 2, 3, 4, 100, 200, 5, 6, 7, 8, 100, 200, 9, 10, 11, 12, 100, 201}, .expected = {6, 150}},
      {.what = "600 to 400 gray: 1, 0, 1 both ways", .bps = 8, .spp = 1, .srcWidth = 3, .srcHeight = 3,
       .dstWidth = 2, .dstHeight = 2, .src = {10, 20, 30, 40, 50, 60, 70, 80, 91}, .expected = {10, 25, 55, 70}},
      {.what = "300 to 600 gray: every pixel twice, every line twice", .bps = 8, .spp = 1, .srcWidth = 2,
       .srcHeight = 1, .dstWidth = 4, .dstHeight = 2, .src = {7, 9}, .expected = {7, 7, 9, 9, 7, 7, 9, 9}},
      {.what = "600 to 300 colour", .bps = 8, .spp = 3, .srcWidth = 2, .srcHeight = 2, .dstWidth = 1,
       .dstHeight = 1, .src = {0, 10, 255, 1, 20, 255, 2, 30, 255, 3, 41, 254}, .expected = {1, 25, 254}},
      {.what = "two-thirds colour, equal lengths", .bps = 8, .spp = 3, .srcWidth = 6, .srcHeight = 1, .dstWidth = 4,
       .dstHeight = 1, .src = {0, 0, 0, 30, 30, 30, 60, 60, 60, 90, 90, 90, 120, 120, 120, 150, 150, 150},
       .expected = {9, 9, 9, 50, 50, 50, 90, 90, 90, 150, 150, 150}},
      {.what = "600 to 300 1-bit: 3 of 4 set", .bps = 1, .spp = 1, .srcWidth = 4, .srcHeight = 2, .dstWidth = 2,
       .dstHeight = 1, .src = {0b1110'0000, 0b1001'0000}, .expected = {0b1000'0000}},
      {.what = "300 to 600 1-bit", .bps = 1, .spp = 1, .srcWidth = 4, .srcHeight = 1, .dstWidth = 8,
       .dstHeight = 2, .src = {0b1010'0000}, .expected = {0b1100'1100, 0b1100'1100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    COxaResCon converter;
    ASSERT_TRUE(converter.SetFormat(c.bps, c.spp) && converter.SetXRatio(c.dstWidth, c.srcWidth) &&
                converter.SetYRatio(c.dstHeight, c.srcHeight));
    const uint32_t mode = converter.GetMode();
    Image src{c.srcWidth, c.srcHeight, LineBytes(mode, c.srcWidth), c.src};
    EXPECT_EQ(Convert(converter, src, mode, c.dstWidth, c.dstHeight).bytes, c.expected);
  }
}

}  // namespace
