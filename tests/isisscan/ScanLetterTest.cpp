// The simulator's typeset letter scanned in black and white through isis-scan, the installed driver
// and virtual scanner: the page shows its text, black on white, and its margins stay white.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "wire/ScanSettingsPages.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

namespace fs = std::filesystem;

class ScanLetter : public scantest::InProcessScanner {
 protected:
  isisscan::BatchSummary Scan(std::vector<std::string> args) {
    const auto options = scantest::ParseCommandLine(std::move(args));
    EXPECT_TRUE(options.has_value());
    if (!options) return {};
    EXPECT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
    return isisscan::ScanBatch(m_Host, *options);
  }
};

TEST_F(ScanLetter, InBlackAndWhiteTheTextShowsAndTheMarginsStayWhite) {
  for (const char* dpi : {"200", "300"}) {
    SCOPED_TRACE(dpi);
    Load("letter,paper=a4");
    const fs::path pattern = m_Out / (std::string("letter-") + dpi + "-%03d.png");
    const fs::path file = m_Out / (std::string("letter-") + dpi + "-001.png");
    const isisscan::BatchSummary summary = Scan(
        {"--mode", "bw", "--resolution", dpi, "--simplex", "--page-size", "A4 - 210 x 297 mm", "-o", pattern.string()});
    ASSERT_EQ(summary.exit, isisscan::kExitOk);
    const scantest::ReadBack back = scantest::ReadImage(file);
    ASSERT_TRUE(back.ok) << back.problem;
    EXPECT_EQ(back.bitsPerSample, 1u);
    const double px = std::stod(dpi) / 25.4;
    // The sheet's leading edge is the window's top, its text 25 mm inside it: black in the text
    // block (25 to 240 mm down, 28 to 180 mm across), none in the top margin of the sheet.
    const auto black = [&](double x0, double y0, double x1, double y1) {
      size_t dark = 0, all = 0;
      for (uint32_t y = uint32_t(y0 * px); y < uint32_t(y1 * px) && y < back.length; ++y) {
        for (uint32_t x = uint32_t(x0 * px); x < uint32_t(x1 * px) && x < back.width; ++x, ++all) dark += back.At(x, y) == 0;
      }
      return all ? double(dark) / double(all) : 0.0;
    };
    const double text = black(28, 25, 180, 240);
    EXPECT_GT(text, 0.02);
    EXPECT_LT(text, 0.25);
    EXPECT_LT(black(15, 4, 195, 20), 0.001);
  }
}

// The shift of `scan` against `truth` (scan index = truth index - shift) in [-reach, reach] where
// the two profiles overlap most.
int BestShift(const std::vector<double>& truth, const std::vector<double>& scan, int reach) {
  int best = 0;
  double bestSum = -1;
  for (int shift = -reach; shift <= reach; ++shift) {
    double sum = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
      const long j = long(i) - shift;
      if (j >= 0 && size_t(j) < scan.size()) sum += truth[i] * scan[size_t(j)];
    }
    if (sum > bestSum) bestSum = sum, best = shift;
  }
  return best;
}

// The share of the letter's text area where the scanned page (black is 0) shows what the sheet's
// ink mask says. The mask comes from the same sheet rendered at the resolution the device read
// (the text's lines break by the pixels they are drawn on) across the device's whole width, then
// sampled at the page's pixel centres.
double InkAgreement(const scantest::ReadBack& back, const char* sheet, uint32_t dpi, uint32_t readX, uint32_t readY) {
  const auto sheets = m470sim::scan::ParseTraySheets(sheet, 1);
  if (!sheets || readX == 0 || readY == 0) return 0.0;
  m470sim::pages::PageSpec spec = sheets->front().front;
  spec.xres = readX;
  spec.yres = readY;
  const m470sim::pages::PageGenerator page(spec);
  const auto& t = page.Truth();
  const auto toPage = [dpi](int64_t v, uint32_t read) { return int32_t(v * dpi / read); };
  const int32_t width = toPage(page.Width(), readX), length = toPage(page.Length(), readY);
  const int32_t left = toPage(t.textLeft, readX), top = toPage(t.textTop, readY);
  const int32_t right = toPage(t.textRight, readX), bottom = toPage(t.textBottom, readY);
  std::vector<uint8_t> ink(size_t(width) * size_t(length));
  for (int32_t y = 0; y < length; ++y) {
    const size_t ty = size_t((2 * int64_t(y) + 1) * readY / (2 * dpi));
    for (int32_t x = 0; x < width; ++x) {
      ink[size_t(y) * size_t(width) + size_t(x)] = t.ink[ty * page.Width() + size_t((2 * int64_t(x) + 1) * readX / (2 * dpi))];
    }
  }
  std::vector<double> truthCols(static_cast<size_t>(width)), scanCols(back.width);
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) truthCols[size_t(x)] += ink[size_t(y) * size_t(width) + size_t(x)];
  }
  for (uint32_t y = 0; y < back.length; ++y) {
    for (uint32_t x = 0; x < back.width; ++x) scanCols[x] += back.At(x, y) == 0;
  }
  // The column profile finds the window's left edge; line spacing repeats down the page, so the
  // lines' shift is the one where a sample of the pixels agrees best.
  const int reach = int(dpi) / 2;
  const int dx = BestShift(truthCols, scanCols, reach);
  const auto agreement = [&](int dy, int32_t step) {
    size_t same = 0, all = 0;
    for (int32_t y = top; y < bottom; y += step) {
      for (int32_t x = left; x < right; x += step, ++all) {
        const long sx = long(x) - dx, sy = long(y) - dy;
        const bool dark = sx >= 0 && sy >= 0 && sx < long(back.width) && sy < long(back.length) &&
                          back.At(uint32_t(sx), uint32_t(sy)) == 0;
        same += dark == (ink[size_t(y) * size_t(width) + size_t(x)] != 0);
      }
    }
    return all ? double(same) / double(all) : 0.0;
  };
  int dy = 0;
  double best = -1;
  for (int shift = -reach; shift <= reach; ++shift) {
    if (const double a = agreement(shift, 5); a > best) best = a, dy = shift;
  }
  return agreement(dy, 1);
}

// Black and white with the plain threshold and with each text binariser the text-enhancement tags
// choose: the device reads gray for these and the driver binarises; each page shows the sheet's
// ink where the mask has it.
TEST_F(ScanLetter, EachBinariserShowsTheInkOfTheText) {
  struct Case {
    const char* what;
    std::vector<std::string> settings;
  };
  const Case cases[] = {
      {"plain threshold", {}},
      {"lumlib32", {"--set", "4880=1", "--set", "1848=0"}},
      {"roruz", {"--set", "4880=1", "--set", "1848=3"}},
  };
  // The plain threshold's pages: a text binariser that never ran would leave them as they are.
  std::vector<std::vector<uint8_t>> plain;
  for (const Case& c : cases) {
    for (const uint32_t dpi : {200u, 300u}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(dpi));
      const char* sheet = "letter,paper=a4";
      Load(sheet);
      const std::string name = std::string("bin-") + std::to_string(dpi) + "-" + std::to_string(&c - cases);
      std::vector<std::string> args = {"--mode", "bw", "--resolution", std::to_string(dpi), "--simplex",
                                       "--page-size", "A4 - 210 x 297 mm", "-o", (m_Out / (name + "-%03d.png")).string()};
      args.insert(args.end(), c.settings.begin(), c.settings.end());
      const isisscan::BatchSummary summary = Scan(args);
      ASSERT_EQ(summary.exit, isisscan::kExitOk);
      const scantest::ReadBack back = scantest::ReadImage(m_Out / (name + "-001.png"));
      ASSERT_TRUE(back.ok) << back.problem;
      EXPECT_EQ(back.bitsPerSample, 1u);
      // The resolution the device read the sheet at, from the window the driver set.
      const std::vector<uint8_t> windows = Device().LastScanWindows();
      ASSERT_FALSE(windows.empty());
      const auto page = Device().Window(windows.front());
      ASSERT_TRUE(page.has_value());
      const auto window = wire::DecodeWindow(*page);
      ASSERT_TRUE(window.has_value());
      const double agreement = InkAgreement(back, sheet, dpi, window->xResolution, window->yResolution);
      std::printf("[ agreement ] %s at %u dpi: %.4f\n", c.what, dpi, agreement);
      EXPECT_GE(agreement, 0.97);
      if (&c == cases) {
        plain.push_back(back.pixels);
      } else {
        EXPECT_NE(back.pixels, plain.at(dpi == 200u ? 0 : 1));
      }
    }
  }
}

// Settings this model has no processing for are refused when set, never carried into a batch that
// would ignore them: dust erase is not a feature of this model, and of the text-enhancement modes
// it offers its own binariser (0) and advanced II (3).
TEST_F(ScanLetter, TextSettingsWithoutProcessingAreRefusedWhenSet) {
  struct Case {
    const char* tag;
    const char* value;
    bool accepted;
  };
  const Case cases[] = {
      {"4880", "1", true},  {"1848", "0", true},  {"1848", "1", false}, {"1848", "3", true},
      {"1848", "2", false}, {"1848", "4", false}, {"5144", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + "=" + c.value);
    EXPECT_EQ(isisscan::ApplySettings(m_Host, {{.tag = c.tag, .text = c.value, .option = "--set"}}, false), c.accepted);
  }
}

}  // namespace
