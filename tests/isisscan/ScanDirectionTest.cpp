// The text direction through isis-scan, the installed driver, the virtual scanner and the simulated
// M-470: a letter fed in any of four orientations is recognised in black and white, gray and colour;
// the application hears the clockwise turn that makes it upright (RecognizedAngle), and the page
// comes out upright, except that a quarter turn without automatic size is only reported (the page
// pass turns a quarter only with its own automatic size: tests/driver/SkewStagesTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "host/isis/IsisAbi.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

namespace fs = std::filesystem;
constexpr double kMmPerInch = 25.4;
constexpr uint16_t kRecognizedAngle = 1841;

class ScanDirection : public scantest::InProcessScanner {
 protected:
  bool Apply(std::vector<std::string> args, isisscan::ScanOptions& options) {
    const auto parsed = scantest::ParseCommandLine(std::move(args));
    EXPECT_TRUE(parsed.has_value());
    if (!parsed) return false;
    options = *parsed;
    return isisscan::ApplySettings(m_Host, options.settings, false);
  }
  int32_t RecognizedAngle() {
    int32_t value = -1;
    EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(kRecognizedAngle), reinterpret_cast<intptr_t>(&value)), 0);
    return value;
  }
};

struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // [left, right) x [top, bottom)
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

int Level(const scantest::ReadBack& b, uint32_t x, uint32_t y) {
  int level = 255;
  for (uint32_t k = 0; k < b.samplesPerPixel; ++k) level = std::min(level, int(b.At(x, y, k)));
  return level;
}

// The longest run of entries of at least `least`.
std::pair<int32_t, int32_t> LongestRun(const std::vector<int32_t>& counts, int32_t least) {
  std::pair<int32_t, int32_t> best{0, 0};
  for (int32_t i = 0; i < int32_t(counts.size());) {
    if (counts[size_t(i)] < least) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j < int32_t(counts.size()) && counts[size_t(j)] >= least) ++j;
    if (j - i > best.second - best.first) best = {i, j};
    i = j;
  }
  return best;
}

// The sheet on the page: the columns where paper (light) is most of what shows, the lines where it
// is a good part of those columns (text lines are dark in places), and the columns again within
// those lines.
Box SheetOf(const scantest::ReadBack& b) {
  const auto paper = [&](uint32_t x, uint32_t y) { return Level(b, x, y) >= 128; };
  const auto columnsIn = [&](int32_t top, int32_t bottom) {
    std::vector<int32_t> columns(b.width);
    for (int32_t y = top; y < bottom; ++y) {
      for (uint32_t x = 0; x < b.width; ++x) columns[x] += paper(x, uint32_t(y));
    }
    return columns;
  };
  const std::vector<int32_t> all = columnsIn(0, int32_t(b.length));
  auto [left, right] = LongestRun(all, *std::max_element(all.begin(), all.end()) / 2);
  std::vector<int32_t> lines(b.length);
  for (uint32_t y = 0; y < b.length; ++y) {
    for (int32_t x = left; x < right; ++x) lines[y] += paper(uint32_t(x), y);
  }
  const auto [top, bottom] = LongestRun(lines, (right - left) / 4);
  std::tie(left, right) = LongestRun(columnsIn(top, bottom), (bottom - top) / 4);
  return {left, top, right, bottom};
}

// The ink inside the sheet, away from its edges by `inset` pixels.
Box InkOf(const scantest::ReadBack& b, const Box& sheet, int32_t inset) {
  Box ink{sheet.right, sheet.bottom, sheet.left, sheet.top};
  for (int32_t y = sheet.top + inset; y < sheet.bottom - inset; ++y) {
    for (int32_t x = sheet.left + inset; x < sheet.right - inset; ++x) {
      if (Level(b, uint32_t(x), uint32_t(y)) >= 100) continue;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink;
}

// The text of the upright sheet, from its left-top corner, in pixels at dpi.
Box UprightText(const char* sheet, uint32_t dpi) {
  const auto sheets = m470sim::scan::ParseTraySheets(sheet, 1);
  if (!sheets) return {};
  m470sim::pages::PageSpec spec = sheets->front().front;
  spec.xres = spec.yres = dpi;
  const m470sim::pages::PageGenerator page(spec);
  const auto& t = page.Truth();
  const auto x0 = int32_t(t.leftTop.x), y0 = int32_t(t.leftTop.y);
  return {t.textLeft - x0, t.textTop - y0, t.textRight - x0, t.textBottom - y0};
}

// A letter on A5 paper fed in each orientation (its text turned clockwise by `turn`), in each mode,
// in the A4 window (automatic size off). RecognizedAngle: 1 upright, 2 to turn by 90, 3 by 180, 4 by
// 270. Upside down the page is turned back; a quarter turn is reported and the page left as fed.
TEST_F(ScanDirection, ALetterInFourOrientationsIsRecognisedAndTurnedUpright) {
  constexpr uint32_t kDpi = 200;
  const auto px = [](double mm) { return mm * kDpi / kMmPerInch; };
  const Box text = UprightText("letter,paper=a5", kDpi);
  ASSERT_GT(text.Width(), px(50));
  for (const char* mode : {"bw", "gray", "colour"}) {
    Box reference;  // the text on the upright sheet as this mode delivers it
    for (const int32_t turn : {0, 90, 180, 270}) {
      const std::string name = std::string(mode) + " turn " + std::to_string(turn);
      SCOPED_TRACE(name);
      const fs::path folder = m_Out / (std::string(mode) + "-" + std::to_string(turn));
      fs::create_directories(folder);
      Device().ClearTray();
      const std::string sheet = "letter,paper=a5,turn=" + std::to_string(turn);
      Load(sheet.c_str());
      isisscan::ScanOptions options;
      ASSERT_TRUE(Apply({"--mode", mode, "--resolution", std::to_string(kDpi), "--simplex", "--page-size",
                         "A4 - 210 x 297 mm", "--set", "1840=1", "-o", (folder / "page-%03d.png").string()},
                        options));
      int32_t tag = -1;
      const isisscan::BatchSummary summary =
          isisscan::ScanBatch(m_Host, options, [&](uint32_t) { tag = RecognizedAngle(); });
      ASSERT_EQ(summary.exit, isisscan::kExitOk);
      ASSERT_EQ(summary.sides, 1u);
      std::printf("[ direction ] %s: RecognizedAngle %d\n", name.c_str(), tag);
      EXPECT_EQ(tag, 1 + (360 - turn) % 360 / 90);

      const scantest::ReadBack back = scantest::ReadImage(folder / "page-001.png");
      ASSERT_TRUE(back.ok) << back.problem;
      // The window's size either way.
      EXPECT_NEAR(back.width, px(210), 4);
      EXPECT_NEAR(back.length, px(297), 4);
      const Box paper = SheetOf(back);
      if (turn % 180 == 90) {
        // Reported only: the sheet lies across the page as it was fed.
        EXPECT_NEAR(paper.Width(), px(210), px(3));
        EXPECT_NEAR(paper.Height(), px(148), px(3));
        continue;
      }
      ASSERT_NEAR(paper.Width(), px(148), px(3));
      ASSERT_NEAR(paper.Height(), px(210), px(3));
      const Box ink = InkOf(back, paper, int32_t(px(5)));
      const Box onSheet{ink.left - paper.left, ink.top - paper.top, ink.right - paper.left, ink.bottom - paper.top};
      if (turn == 0) {
        // Where the upright sheet has its text; its lines break by the pixels the device read
        // them in, so the last line may end a little lower or higher.
        EXPECT_NEAR(onSheet.left, text.left, px(2));
        EXPECT_NEAR(onSheet.top, text.top, px(2));
        EXPECT_NEAR(onSheet.right, text.right, px(2));
        EXPECT_NEAR(onSheet.bottom, text.bottom, px(6));
        reference = onSheet;
        continue;
      }
      // Turned back: the text stands where it stands on the sheet fed upright.
      EXPECT_NEAR(onSheet.left, reference.left, px(1));
      EXPECT_NEAR(onSheet.top, reference.top, px(1));
      EXPECT_NEAR(onSheet.right, reference.right, px(1));
      EXPECT_NEAR(onSheet.bottom, reference.bottom, px(1));
    }
  }
}

}  // namespace
