// Folded sheets through isis-scan, the installed driver and virtual scanner and the simulated
// M-470: a document twice the paper's width folded in half, its left half on the front and its
// right half on the back. Scanned on both sides, the two sheets cut from the backing and put side
// by side give the document back (the figure is the share of its pixels within a few levels).
// The M-470 has no folded-sheet merge of its own: the setting is refused before a sheet is fed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "simulator/pages/FoldedSheet.h"
#include "simulator/scan/TraySheets.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDpi = 200;
// Paper is light, the backing dark: the sheet is where the pixels are lighter than this.
constexpr uint8_t kPaperThreshold = 128;

class ScanFolded : public scantest::InProcessScanner {
 protected:
  std::optional<std::vector<isisscan::TagSetting>> Settings(std::vector<std::string> args,
                                                           std::optional<isisscan::ScanOptions>* out = nullptr) {
    auto options = scantest::ParseCommandLine(std::move(args));
    if (!options) return std::nullopt;
    if (out) *out = options;
    return options->settings;
  }
};

// The sheet's part of a side: the columns and lines that are mostly paper-light across the middle
// of the other direction (the backing is dark; what lies past the device's reach may be white).
struct Box {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box SheetOf(const scantest::ReadBack& side) {
  const auto light = [&](uint32_t x, uint32_t y) { return side.At(x, y) > kPaperThreshold; };
  const auto span = [](uint32_t n, const auto& paper) {
    uint32_t first = n, last = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (!paper(i)) continue;
      first = std::min(first, i);
      last = i + 1;
    }
    return std::pair{first, last};
  };
  // Across: the line through the middle of the image's upper half, where the sheet lies.
  const uint32_t midLine = side.length / 4;
  const auto [x0, x1] = span(side.width, [&](uint32_t x) {
    uint32_t n = 0;
    for (uint32_t y = midLine - 20; y < midLine + 20; ++y) n += light(x, y);
    return n > 30;
  });
  const uint32_t midColumn = (x0 + x1) / 2;
  const auto [y0, y1] = span(side.length, [&](uint32_t y) {
    uint32_t n = 0;
    for (uint32_t x = midColumn - 20; x < midColumn + 20; ++x) n += light(x, y);
    return n > 30;
  });
  return Box{x0, y0, x1, y1};
}

// The document's gray (the sensor's luma) at a pixel.
uint8_t Luma(const m470sim::pages::Sheet& document, uint32_t x, uint32_t y) {
  const uint8_t* p = document.rgba.data() + 4 * (size_t{document.width} * y + x);
  return static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u);
}

// How a side's sheet agrees with the document's half starting at column `from`, at the best shift
// of up to two pixels each way: the share of the document's pixels that lie inside a block of one
// shade (3 pixels each way, so that resampling at the edges does not count) and whose shade,
// dark or light, the scan shows too.
double Compare(const scantest::ReadBack& side, const Box& sheet, const m470sim::pages::Sheet& document,
               uint32_t from, uint32_t halfWidth) {
  constexpr int32_t kShift = 2, kReach = 3, kStep = 3;
  const auto dark = [&](uint32_t u, uint32_t v) { return Luma(document, from + u, v) < kPaperThreshold; };
  const auto uniform = [&](uint32_t u, uint32_t v) {
    const bool shade = dark(u, v);
    for (uint32_t y = v - kReach; y <= v + kReach; ++y) {
      for (uint32_t x = u - kReach; x <= u + kReach; ++x) {
        if (dark(x, y) != shade) return false;
      }
    }
    return true;
  };
  double best = 0;
  for (int32_t dy = -kShift; dy <= kShift; ++dy) {
    for (int32_t dx = -kShift; dx <= kShift; ++dx) {
      size_t agree = 0, all = 0;
      for (uint32_t v = kReach; v + kReach < document.length; v += kStep) {
        for (uint32_t u = kReach; u + kReach < halfWidth; u += kStep) {
          const int64_t x = int64_t{sheet.x0} + u + dx, y = int64_t{sheet.y0} + v + dy;
          if (x < 0 || y < 0 || x >= side.width || y >= side.length || !uniform(u, v)) continue;
          ++all;
          agree += (side.At(uint32_t(x), uint32_t(y)) < kPaperThreshold) == dark(u, v);
        }
      }
      if (all) best = std::max(best, double(agree) / double(all));
    }
  }
  return best;
}

// A picture of black and white squares in no order, so that its two halves differ: a binary PNM.
fs::path WritePicture(const fs::path& folder) {
  constexpr uint32_t kWidth = 640, kHeight = 450, kSquare = 32;
  const fs::path file = folder / "squares.pgm";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return {};
  std::fprintf(out, "P5\n%u %u\n255\n", kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t bx = x / kSquare, by = y / kSquare;
      const uint32_t h = (bx * 2654435761u) ^ (by * 40503u + 0x9E37u);
      std::fputc((h >> 7) % 3 == 0 ? 20 : 235, out);
    }
  }
  std::fclose(out);
  return file;
}

TEST_F(ScanFolded, TheTwoSidesSideBySideAreTheDocument) {
  const fs::path picture = WritePicture(m_Out);
  ASSERT_FALSE(picture.empty());
  const std::string tray = "@" + picture.string() + ",fold,paper=a5";
  Load(tray.c_str());
  std::optional<isisscan::ScanOptions> options;
  ASSERT_TRUE(Settings({"--mode", "gray", "--resolution", std::to_string(kDpi), "--duplex", "--page-size",
                        "A4 - 210 x 297 mm", "-o", (m_Out / "fold-%03d.png").string()},
                       &options));
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  ASSERT_EQ(isisscan::ScanBatch(m_Host, *options).exit, isisscan::kExitOk);
  const scantest::ReadBack front = scantest::ReadImage(m_Out / "fold-001.png");
  const scantest::ReadBack back = scantest::ReadImage(m_Out / "fold-002.png");
  ASSERT_TRUE(front.ok) << front.problem;
  ASSERT_TRUE(back.ok) << back.problem;
  EXPECT_FALSE(fs::exists(m_Out / "fold-003.png")) << "one sheet, two sides";

  // The document as the simulator drew it: the sheets of the tray carry its seed and size.
  const auto sheets = m470sim::scan::ParseTraySheets(tray, 1);
  ASSERT_TRUE(sheets && sheets->size() == 1);
  const m470sim::pages::PageSpec& spec = (*sheets)[0].front;
  const double px = kDpi / 25.4;
  const auto halfWidth = static_cast<uint32_t>(std::lround(spec.paperWidthMm * px));
  const auto length = static_cast<uint32_t>(std::lround(spec.paperLengthMm * px));
  const m470sim::pages::Sheet document =
      m470sim::pages::DrawUnfolded(spec.document, halfWidth, length, kDpi, kDpi, spec.seed);

  // The sheet's paper border runs round the document: the front shows it left, top and bottom, the
  // back right, top and bottom; at the fold the picture may reach the edge. The back's sheet is as
  // wide as the front's and ends where its light border ends.
  const Box left = SheetOf(front);
  Box right = SheetOf(back);
  right.x0 = right.x1 - (left.x1 - left.x0);
  EXPECT_NEAR(left.x1 - left.x0, halfWidth, 3.0) << "the front holds one half of the sheet";
  EXPECT_NEAR(right.y0, left.y0, 2.0);
  const double frontOnLeft = Compare(front, left, document, 0, halfWidth);
  const double backOnRight = Compare(back, right, document, halfWidth, halfWidth);
  const double swapped = Compare(front, left, document, halfWidth, halfWidth);
  RecordProperty("front_left_agreement", std::to_string(frontOnLeft));
  RecordProperty("back_right_agreement", std::to_string(backOnRight));
  std::printf("folded sheet: the front is the left half of the document (%.4f of its pixels agree), the back "
              "the right half (%.4f); the front against the right half: %.4f\n",
              frontOnLeft, backOnRight, swapped);
  EXPECT_GT(frontOnLeft, 0.99);
  EXPECT_GT(backOnRight, 0.99);
  EXPECT_LT(swapped, 0.8) << "the halves are told apart";
}

// The M-470's driver has no folded-sheet merge: the setting is refused as it is set, the tag keeps
// 0 and nothing is fed. (A scan with the tag off delivers both sides, as above.)
TEST_F(ScanFolded, TheFoldedSheetSettingIsRefusedBeforeASheetIsFed) {
  Load("letter,fold,paper=a5");
  for (const char* name : {"1831", "TAG_OXA_FOLDLARGESIZE"}) {
    SCOPED_TRACE(name);
    const auto settings = Settings({"--set", std::string(name) + "=1"});
    ASSERT_TRUE(settings.has_value());
    EXPECT_FALSE(isisscan::ApplySettings(m_Host, *settings, false));
  }
  EXPECT_EQ(Device().SheetsInTray(), 1u) << "a sheet was fed";
  const auto off = Settings({"--set", "1831=0"});
  ASSERT_TRUE(off.has_value());
  EXPECT_TRUE(isisscan::ApplySettings(m_Host, *off, false));
}

}  // namespace
