// Whole pages from the simulator's page generator, sent the way the device sends them (12-bit
// samples packed, colour as planes, the front mirrored, two-sided lines interleaved sample by
// sample), cut into pieces and filtered: the exact steps (unpack, separate, mirror, shading, crop,
// sRGB, resolution, gamma) give the bytes of a plain reference computed from the page itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "simulator/pages/PageGenerator.h"
#include "simulator/sensor/SensorModel.h"
#include "tests/virtualscan/FilterFixtures.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/image/DeviceGamma.h"
#include "virtualscan/image/ResCon.h"
#include "virtualscan/image/SensorLine.h"
#include "virtualscan/image/ShadingLine.h"
#include "virtualscan/raster/ColorLine.h"

namespace {

using namespace filtertest;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;

constexpr uint32_t kWidth = 300, kLength = 300;  // the scanned window, 300 dpi
constexpr uint32_t kCropX = 20, kCropWidth = 240;  // the driver's window inside it

// A page's 12-bit samples: plane-major lines (spp planes of kWidth samples each); channel c of
// line y shows the sheet at y + shift[c].
std::vector<uint16_t> Samples(DocumentKind kind, PixelFormat format, uint64_t seed,
                              const std::array<double, 3>& shift = {}) {
  PageSpec spec;
  spec.channelShiftLines = shift;
  spec.document.kind = kind;
  spec.paperWidthMm = 20;
  spec.paperLengthMm = 21;
  spec.offsetXmm = 2;
  spec.offsetYmm = 2;
  spec.angleDegrees = 2;
  spec.imageWidth = kWidth;
  spec.imageLength = kLength;
  spec.seed = seed;
  spec.format = format;
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  std::vector<uint16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Packed 12-bit planes of Sync bytes, 32-bit aligned as the device sends them.
uint32_t RawSync(uint32_t samples) { return (12 * samples + 31) / 32 * 4; }

// Shading lines with a black level and a white level that vary by column and plane.
struct ShadingLines {
  std::vector<uint16_t> black, white;  // 16-bit values, planes of kWidth
};

ShadingLines MakeShading(uint32_t planes, uint32_t seed) {
  ShadingLines s;
  for (uint32_t c = 0; c < planes; ++c) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      s.black.push_back(static_cast<uint16_t>(16 * (40 + (x * 7 + seed) % 13)));
      s.white.push_back(static_cast<uint16_t>(2600 + (x * 31 + c * 97 + seed) % 500));
    }
  }
  return s;
}

std::unique_ptr<COxaImageRaster> ShadingRaster(const std::vector<uint16_t>& values, uint32_t planes) {
  std::vector<uint8_t> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return Raster(Info(kWidth, 1, 16, planes, planes == 3 ? LINE_ORDER : PIXEL_ORDER, 2 * kWidth), bytes);
}

// The plain reference of the special chain: shading, crop, sRGB for colour; pixel-ordered 8-bit.
std::vector<uint8_t> Reference(const std::vector<uint16_t>& page, const ShadingLines& s, uint32_t planes) {
  const uint32_t targets[4] = {4312, 4281, 4365, 4362};
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < kLength; ++y) {
    for (uint32_t x = kCropX; x < kCropX + kCropWidth; ++x) {
      uint8_t pixel[3];
      for (uint32_t c = 0; c < planes; ++c) {
        const uint32_t d = page[(size_t{y} * planes + c) * kWidth + x];
        const uint32_t black12 = s.black[x] >> 4;  // the first plane's black, at 12 bits
        const uint32_t span = s.white[c * kWidth + x] > s.black[c * kWidth + x]
                                  ? s.white[c * kWidth + x] - s.black[c * kWidth + x]
                                  : 0;
        const uint32_t gain = ShadingGain(span, targets[planes == 3 ? 1 + c : 0]);
        const uint32_t e = d > black12 ? d - black12 : 0;
        pixel[c] = static_cast<uint8_t>(std::min<uint64_t>(255, (uint64_t{e} * gain) >> 16));
      }
      if (planes == 3) ConvertLineToSRGB(pixel, 1, nullptr);
      out.insert(out.end(), pixel, pixel + planes);
    }
  }
  return out;
}

// The reference at the driver's resolution, through one converter over the whole page, and gamma.
std::vector<uint8_t> AtDriverWindow(const std::vector<uint8_t>& native, uint32_t planes, uint32_t dpi,
                                    const GammaTable& gamma) {
  std::vector<uint8_t> out = native;
  if (dpi != 300) {
    COxaResCon converter;
    EXPECT_TRUE(converter.SetFormat(8, planes));
    const uint32_t w = kCropWidth * dpi / 300, h = kLength * dpi / 300;
    EXPECT_TRUE(converter.SetXRatio(w, kCropWidth));
    EXPECT_TRUE(converter.SetYRatio(h, kLength));
    out.assign(size_t{w} * planes * (h + 1), 0);
    converter.SetOutputSync(w * planes);
    converter.SetOutputBuffer(out.data(), out.size());
    size_t lines = 0;
    for (uint32_t y = 0; y < kLength; ++y) {
      lines += static_cast<size_t>(std::max(0, converter.WriteLine(native.data() + size_t{y} * kCropWidth * planes, kCropWidth)));
    }
    out.resize(lines * w * planes);
  }
  for (uint8_t& v : out) v = gamma[v];
  return out;
}

class FilterPage : public FilterTest {
 protected:
  void Windows(uint32_t composition, uint32_t dpi, uint32_t scanSide) {
    Window scanner;
    scanner.composition = composition;
    scanner.width = kWidth * kMud / 300;
    scanner.length = kLength * kMud / 300;
    SetWindow(m_Setting, SCANNER, scanner);
    Window driver = scanner;
    driver.xres = driver.yres = dpi;
    driver.ulx = static_cast<int32_t>(kCropX * kMud / 300);
    driver.width = kCropWidth * kMud / 300;
    SetWindow(m_Setting, DRIVER, driver);
    ASSERT_TRUE(m_Setting.ReadControl(DRIVER).SetDataContent(ScanModeField::ScanSide, scanSide));
    // The colour gap is the library's; the exact steps are compared without it.
    vstest::SetFilterValue("CancelColorGap", 1);
  }

  // Filters pieces of `pieceLines` raw lines; returns the concatenated output of each side.
  // The device's stream of a two-sided colour page: per plane line, front (mirrored) and back
  // sample by sample, packed.
  static std::vector<uint8_t> TwoSidedColourStream(const std::vector<uint16_t>& front,
                                                   const std::vector<uint16_t>& back) {
    const uint32_t sync = RawSync(2 * kWidth);
    std::vector<uint8_t> raw(size_t{kLength} * 3 * sync);
    std::vector<uint16_t> line(2 * kWidth);
    for (uint32_t y = 0; y < kLength; ++y) {
      for (uint32_t c = 0; c < 3; ++c) {
        const size_t at = (size_t{y} * 3 + c) * kWidth;
        for (uint32_t i = 0; i < kWidth; ++i) {
          line[2 * i] = front[at + kWidth - 1 - i];
          line[2 * i + 1] = back[at + i];
        }
        Pack12Line(raw.data() + (size_t{y} * 3 + c) * sync, line.data(), 2 * kWidth);
      }
    }
    return raw;
  }

  std::array<std::vector<uint8_t>, 2> Run(COxaBriskoFilter& filter, const std::vector<uint8_t>& raw,
                                          uint32_t rawLineBytes, const VSImageInfo& rawInfo, bool duplex,
                                          uint32_t pieceLines, const std::function<void()>& afterFirstPiece = {}) {
    std::array<std::vector<uint8_t>, 2> out;
    auto append = [&](COxaImageRaster& r, VSSide side) {
      const std::vector<uint8_t> b = Bytes(r);
      out[side].insert(out[side].end(), b.begin(), b.end());
    };
    filter.ResetBatch();
    for (uint32_t y = 0; y < kLength; y += pieceLines) {
      const uint32_t n = std::min(pieceLines, kLength - y);
      VSImageInfo info = rawInfo;
      info.Height = n;
      auto piece = Raster(info, std::vector<uint8_t>(raw.begin() + size_t{y} * rawLineBytes,
                                                     raw.begin() + size_t{y + n} * rawLineBytes));
      const VSImageStatus status = y == 0 ? FIRST_IMAGE : MIDLE_IMAGE;
      if (duplex) {
        COxaImageRaster back;
        EXPECT_TRUE(filter.Separate(*piece, back));
        EXPECT_TRUE(filter.Filter(*piece, back, status));
        EXPECT_TRUE(filter.Filter(back, status, BACK));
        append(back, BACK);
      } else {
        EXPECT_TRUE(filter.ArrayCollect(*piece));
      }
      EXPECT_TRUE(filter.Filter(*piece, status, FRONT));
      append(*piece, FRONT);
      if (y == 0 && afterFirstPiece) afterFirstPiece();
    }
    for (VSSide side : {FRONT, BACK}) {
      if (side == BACK && !duplex) break;
      COxaImageRaster last;
      EXPECT_TRUE(filter.Filter(last, LAST_IMAGE, side));
      append(last, side);
    }
    return out;
  }
};

TEST_F(FilterPage, TwoSidedColourAtHalfResolution) {
  Windows(kCompositionColor, 150, 2);
  const std::vector<uint16_t> front = Samples(DocumentKind::ColorPatches, PixelFormat::Rgb16LineOrder, 1);
  const std::vector<uint16_t> back = Samples(DocumentKind::Text, PixelFormat::Rgb16LineOrder, 2);
  const uint32_t sync = RawSync(2 * kWidth);
  const std::vector<uint8_t> raw = TwoSidedColourStream(front, back);
  const ShadingLines frontShading = MakeShading(3, 1), backShading = MakeShading(3, 5);
  GammaTable t1;
  BuildGammaT1(t1, 128, 4);
  const auto expectedFront = AtDriverWindow(Reference(front, frontShading, 3), 3, 150, t1);
  const auto expectedBack = AtDriverWindow(Reference(back, backShading, 3), 3, 150, t1);

  for (uint32_t pieceLines : {37u, 150u}) {
    COxaBriskoFilter filter(&m_Setting);
    for (auto [side, lines] : {std::pair{FRONT, &frontShading}, std::pair{BACK, &backShading}}) {
      auto black = ShadingRaster(lines->black, 3), white = ShadingRaster(lines->white, 3);
      ASSERT_TRUE(filter.SetShadingData(*black, *white, side));
    }
    const auto out = Run(filter, raw, 3 * sync, Info(2 * kWidth, 0, 12, 3, LINE_ORDER, sync), true, pieceLines);
    EXPECT_EQ(out[FRONT], expectedFront) << "pieces of " << pieceLines;
    EXPECT_EQ(out[BACK], expectedBack) << "pieces of " << pieceLines;
  }
}

TEST_F(FilterPage, OneSidedGrayAtTheScannedResolution) {
  Windows(kCompositionGray, 300, 0);
  const std::vector<uint16_t> page = Samples(DocumentKind::Text, PixelFormat::Gray16, 3);
  const uint32_t sync = RawSync(kWidth);
  std::vector<uint8_t> raw(size_t{kLength} * sync);
  std::vector<uint16_t> line(kWidth);
  for (uint32_t y = 0; y < kLength; ++y) {
    for (uint32_t i = 0; i < kWidth; ++i) line[i] = page[size_t{y} * kWidth + kWidth - 1 - i];
    Pack12Line(raw.data() + size_t{y} * sync, line.data(), kWidth);
  }
  const ShadingLines shading = MakeShading(1, 3);
  GammaTable t2;
  BuildGammaT2(t2, 128, 4);
  const auto expected = AtDriverWindow(Reference(page, shading, 1), 1, 300, t2);
  COxaBriskoFilter filter(&m_Setting);
  auto black = ShadingRaster(shading.black, 1), white = ShadingRaster(shading.white, 1);
  ASSERT_TRUE(filter.SetShadingData(*black, *white, FRONT));
  const auto out = Run(filter, raw, sync, Info(kWidth, 0, 12, 1, PIXEL_ORDER, sync), false, 16);
  EXPECT_EQ(out[FRONT], expected);
  EXPECT_EQ(filter.FilteredLines(FRONT), kLength);
}

// How far channel c of `out` lies along the columns from the same channel of `reference` (both
// pixel-ordered lines of kCropWidth pixels), in lines: the least-squares fit of
// out(y) = reference(y + s), to first order, over every pixel with an edge above or below it.
double ChannelShift(const std::vector<uint8_t>& out, const std::vector<uint8_t>& reference, uint32_t c) {
  const size_t line = size_t{kCropWidth} * 3;
  double num = 0, den = 0;
  for (size_t y = 1; y + 1 < kLength; ++y) {
    for (size_t x = 0; x < kCropWidth; ++x) {
      const size_t at = y * line + 3 * x + c;
      const double slope = (static_cast<double>(reference[at + line]) - reference[at - line]) / 2;
      num += (static_cast<double>(out[at]) - reference[at]) * slope;
      den += slope * slope;
    }
  }
  return den > 0 ? num / den : 0;
}

// The sensor shows red, green and blue of a line at the sheet's lines y, y + 1/3 and y + 2/3; the
// correction brings red and blue to green, so that every channel of the page lies where a sensor
// lighting all three at green's moment would have put it. Without the correction red lies a third
// of a line early and blue a third late (sRGB mixes a little of the others into each channel).
TEST_F(FilterPage, ColourGapCorrectionBringsRedAndBlueToGreen) {
  const std::array<double, 3> atGreen{m470sim::sensor::kColourLagLines[1], m470sim::sensor::kColourLagLines[1],
                                      m470sim::sensor::kColourLagLines[1]};
  const std::vector<uint16_t> seen =
      Samples(DocumentKind::ColorPatches, PixelFormat::Rgb16LineOrder, 4, m470sim::sensor::kColourLagLines);
  const std::vector<uint16_t> registered = Samples(DocumentKind::ColorPatches, PixelFormat::Rgb16LineOrder, 4, atGreen);
  const uint32_t sync = RawSync(kWidth);
  std::vector<uint8_t> raw(size_t{kLength} * 3 * sync);
  std::vector<uint16_t> line(kWidth);
  for (uint32_t y = 0; y < kLength; ++y) {
    for (uint32_t c = 0; c < 3; ++c) {
      const size_t at = (size_t{y} * 3 + c) * kWidth;
      for (uint32_t i = 0; i < kWidth; ++i) line[i] = seen[at + kWidth - 1 - i];
      Pack12Line(raw.data() + (size_t{y} * 3 + c) * sync, line.data(), kWidth);
    }
  }
  // White levels with headroom: no sample is clipped at 255, where an edge between two lines
  // would no longer be their blend.
  ShadingLines shading = MakeShading(3, 4);
  for (uint16_t& w : shading.white) w = static_cast<uint16_t>(w + 3000);
  GammaTable t1;
  BuildGammaT1(t1, 128, 4);
  const auto expected = AtDriverWindow(Reference(registered, shading, 3), 3, 300, t1);

  struct Case {
    uint32_t cancel;      // CancelColorGap
    uint32_t pieceLines;  // the device's pieces
    std::array<double, 3> low, high;  // each channel's shift from the registered page, in lines
  };
  const Case cases[] = {
      {.cancel = 0, .pieceLines = 40, .low = {-0.05, -0.05, -0.05}, .high = {0.05, 0.05, 0.05}},
      {.cancel = 0, .pieceLines = 300, .low = {-0.05, -0.05, -0.05}, .high = {0.05, 0.05, 0.05}},
      {.cancel = 1, .pieceLines = 40, .low = {-0.36, -0.05, 0.2}, .high = {-0.2, 0.05, 0.36}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("CancelColorGap " + std::to_string(c.cancel) + ", pieces of " + std::to_string(c.pieceLines));
    Windows(kCompositionColor, 300, 0);
    vstest::SetFilterValue("CancelColorGap", c.cancel);
    COxaBriskoFilter filter(&m_Setting);
    auto black = ShadingRaster(shading.black, 3), white = ShadingRaster(shading.white, 3);
    ASSERT_TRUE(filter.SetShadingData(*black, *white, FRONT));
    const auto out = Run(filter, raw, 3 * sync, Info(kWidth, 0, 12, 3, LINE_ORDER, sync), false, c.pieceLines);
    ASSERT_EQ(out[FRONT].size(), expected.size());
    for (uint32_t ch = 0; ch < 3; ++ch) {
      const double shift = ChannelShift(out[FRONT], expected, ch);
      EXPECT_GE(shift, c.low[ch]) << "channel " << ch;
      EXPECT_LE(shift, c.high[ch]) << "channel " << ch;
    }
  }
}

// A cancel switch changed while a page is filtered leaves that page as it began, on both sides,
// and holds from the next page on.
TEST_F(FilterPage, ACancelSwitchChangedMidPageHoldsFromTheNextPage) {
  Windows(kCompositionColor, 300, 2);
  ASSERT_TRUE(m_Setting.FilterControl(DRIVER).SetDataContent(ScanModeField::EdgeEmphasisIntensity, 100));
  const std::vector<uint16_t> front = Samples(DocumentKind::ColorPatches, PixelFormat::Rgb16LineOrder, 6);
  const std::vector<uint16_t> back = Samples(DocumentKind::Text, PixelFormat::Rgb16LineOrder, 7);
  const uint32_t sync = RawSync(2 * kWidth);
  const std::vector<uint8_t> raw = TwoSidedColourStream(front, back);
  const ShadingLines shading = MakeShading(3, 2);
  const VSImageInfo rawInfo = Info(2 * kWidth, 0, 12, 3, LINE_ORDER, sync);
  const auto prepared = [&](COxaBriskoFilter& filter) {
    for (VSSide side : {FRONT, BACK}) {
      auto black = ShadingRaster(shading.black, 3), white = ShadingRaster(shading.white, 3);
      EXPECT_TRUE(filter.SetShadingData(*black, *white, side));
    }
  };
  for (const char* name : {"CancelColorGap", "CancelSRGB", "CancelGamma", "CancelEdge"}) {
    SCOPED_TRACE(name);
    for (uint32_t from : {0u, 1u}) {
      const uint32_t to = 1 - from;
      SCOPED_TRACE("from " + std::to_string(from));
      std::array<std::array<std::vector<uint8_t>, 2>, 2> whole;  // each value throughout a page
      for (uint32_t value : {0u, 1u}) {
        vstest::SetFilterValue(name, value);
        COxaBriskoFilter filter(&m_Setting);
        prepared(filter);
        whole[value] = Run(filter, raw, 3 * sync, rawInfo, true, 40);
      }
      ASSERT_NE(whole[0][FRONT], whole[1][FRONT]) << "the switch changes nothing on this page";
      vstest::SetFilterValue(name, from);
      COxaBriskoFilter filter(&m_Setting);
      prepared(filter);
      EXPECT_EQ(Run(filter, raw, 3 * sync, rawInfo, true, 40, [&] { vstest::SetFilterValue(name, to); }), whole[from]);
      EXPECT_EQ(Run(filter, raw, 3 * sync, rawInfo, true, 40), whole[to]);
    }
    vstest::SetFilterValue(name, 0);
  }
}

}  // namespace
