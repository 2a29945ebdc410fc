// Deskew on the pages made again from the kept sheet, through isis-scan, the installed driver, the
// virtual scanner and the simulated M-470: with punch-hole removal or a second window the device
// keeps the sheet and the driver reads it again, and that page comes out as the deskewed page of
// the sheet read once does, its registration marks in the same places. The window is narrower than
// the feeder, so that its left edge lies well inside the feeder: the device measures the corners
// from the feeder's edge, the page read again starts at its window's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "simulator/pages/SheetMarks.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"
#include "tests/support/SheetMarksFinder.h"

namespace {

namespace fs = std::filesystem;
using m470sim::pages::PointF;

constexpr int kDpi = 150;
constexpr double kPxPerMm = kDpi / 25.4;
// An A6 sheet in the A6 window: the window lies in the middle of the 8.5-inch feeder, 45 mm from
// its left edge with deskew's margin.
constexpr double kSheetWidthMm = 105, kSheetLengthMm = 148;

// The file's gray levels (colour as luminance), paper beyond its edges.
struct ReReadGray {
  const scantest::ReadBack& file;
  int operator()(double x, double y) const {
    if (x < 0 || y < 0 || x >= file.width || y >= file.length) return 255;
    const auto px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
    if (file.samplesPerPixel < 3) return file.At(px, py);
    return (299 * file.At(px, py, 0) + 587 * file.At(px, py, 1) + 114 * file.At(px, py, 2) + 500) / 1000;
  }
};

// The dark pixels along each edge of the page (left, right, top, bottom): the backing where the
// page reaches past the sheet.
std::vector<uint32_t> BackingAlongEdges(const scantest::ReadBack& page) {
  const ReReadGray gray{page};
  std::vector<uint32_t> dark(4, 0);
  for (uint32_t y = 0; y < page.length; ++y) {
    dark[0] += gray(0, y) < m470test::kMarkDark;
    dark[1] += gray(page.width - 1, y) < m470test::kMarkDark;
  }
  for (uint32_t x = 0; x < page.width; ++x) {
    dark[2] += gray(x, 0) < m470test::kMarkDark;
    dark[3] += gray(x, page.length - 1) < m470test::kMarkDark;
  }
  return dark;
}

enum class ReRead { kHoleRemoval, kSecondWindow };

struct ReReadCase {
  const char* name;
  const char* mode;
  ReRead path;
  bool autoSize;
  double skew;
};

class ScanDeskewReRead : public scantest::InProcessScanner, public ::testing::WithParamInterface<ReReadCase> {
 protected:
  // The settings of one window: the case's mode, deskew, and the size.
  std::vector<std::string> Window(int32_t number) const {
    const ReReadCase& c = GetParam();
    return {"--set",      "Window=" + std::to_string(number), "--mode", c.mode, "--resolution", std::to_string(kDpi),
            "--page-size", "A6",     "--set", "4176=1",       "--set",  c.autoSize ? "1403=1" : "1403=0"};
  }

  // The tray's one sheet scanned with `args` into folder `name`: every page written, read back.
  std::vector<scantest::ReadBack> Scan(std::vector<std::string> args, const std::string& name) {
    const ReReadCase& c = GetParam();
    Device().ClearTray();
    Load(("letter,marks,paper=a6,skew=" + std::to_string(c.skew)).c_str());
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    args.insert(args.end(), {"-o", (folder / "page-%03d.png").string()});
    const auto options = scantest::ParseCommandLine(args);
    EXPECT_TRUE(options.has_value());
    if (!options) return {};
    EXPECT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false)) << "the settings were refused";
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *options);
    EXPECT_EQ(summary.exit, isisscan::kExitOk);
    std::vector<scantest::ReadBack> pages;
    for (const std::string& file : scantest::Names(folder)) pages.push_back(scantest::ReadImage(folder / file));
    return pages;
  }
};

// The four marks of the deskewed page of the sheet read once lie where the sheet's corners put
// them (the sheet upright at the page's origin); each page read again shows them within 2 pixels
// of there, at the same size, and no more of the backing along its edges (a page a pixel off
// shows the backing as a line along the edge it moved from).
TEST_P(ScanDeskewReRead, ThePageReadAgainIsTheDeskewedPageOfTheSheetReadOnce) {
  const ReReadCase& c = GetParam();
  std::vector<std::string> once = {"--simplex", "--set", "WindowCountFront=1", "--set", "1891=0"};
  for (const std::string& a : Window(1)) once.push_back(a);
  const std::vector<scantest::ReadBack> reference = Scan(once, "once");
  ASSERT_EQ(reference.size(), 1u);
  ASSERT_TRUE(reference[0].ok) << reference[0].problem;

  const auto places = m470sim::pages::PlaceMarks(kSheetWidthMm, kSheetLengthMm);
  std::vector<PointF> marks;
  for (const PointF& mm : places.marks) {
    const PointF expected{mm.x * kPxPerMm, mm.y * kPxPerMm};
    const auto found = m470test::SearchMark(ReReadGray{reference[0]}, expected, 15 * kPxPerMm, kPxPerMm);
    ASSERT_TRUE(found.has_value()) << "the sheet read once lost its mark at (" << expected.x << ", " << expected.y
                                   << ")";
    ASSERT_LE(std::hypot(found->x - expected.x, found->y - expected.y), 4)
        << "the sheet read once has its mark at (" << found->x << ", " << found->y << "), not (" << expected.x
        << ", " << expected.y << ")";
    marks.push_back(*found);
  }

  std::vector<std::string> again = {"--simplex"};
  size_t pages = 1;
  if (c.path == ReRead::kHoleRemoval) {
    again.insert(again.end(), {"--set", "WindowCountFront=1"});
    for (const std::string& a : Window(1)) again.push_back(a);
    again.insert(again.end(), {"--set", "1891=1"});
  } else {
    pages = 2;
    again.insert(again.end(), {"--set", "WindowCountFront=2", "--set", "1891=0"});
    for (const std::string& a : Window(2)) again.push_back(a);
    for (const std::string& a : Window(1)) again.push_back(a);
  }
  const std::vector<scantest::ReadBack> reread = Scan(again, "again");
  ASSERT_EQ(reread.size(), pages);
  for (size_t k = 0; k < reread.size(); ++k) {
    SCOPED_TRACE("page " + std::to_string(k + 1));
    const scantest::ReadBack& page = reread[k];
    ASSERT_TRUE(page.ok) << page.problem;
    EXPECT_NEAR(page.width, reference[0].width, 2);
    EXPECT_NEAR(page.length, reference[0].length, 2);
    const std::vector<uint32_t> once = BackingAlongEdges(reference[0]), again = BackingAlongEdges(page);
    const char* const edges[] = {"left", "right", "top", "bottom"};
    for (size_t e = 0; e < 4; ++e) {
      const uint32_t along = e < 2 ? page.length : page.width;
      EXPECT_LE(again[e], once[e] + along / 50) << "the backing along the " << edges[e] << " edge";
    }
    for (const PointF& mark : marks) {
      const auto found = m470test::SearchMark(ReReadGray{page}, mark, 15 * kPxPerMm, kPxPerMm);
      ASSERT_TRUE(found.has_value()) << "the mark at (" << mark.x << ", " << mark.y << ") is not on the page";
      EXPECT_LE(std::hypot(found->x - mark.x, found->y - mark.y), 2)
          << "the mark at (" << found->x << ", " << found->y << "), not (" << mark.x << ", " << mark.y << ")";
    }
  }
}

const ReReadCase kReReadCases[] = {
    {"bw_holes", "bw", ReRead::kHoleRemoval, false, 4},
    {"gray_holes", "gray", ReRead::kHoleRemoval, false, -7},
    {"colour_holes", "colour", ReRead::kHoleRemoval, false, 4},
    {"bw_two_windows", "bw", ReRead::kSecondWindow, false, -7},
    {"gray_two_windows", "gray", ReRead::kSecondWindow, false, 4},
    {"colour_two_windows", "colour", ReRead::kSecondWindow, false, -7},
    {"bw_holes_auto_size", "bw", ReRead::kHoleRemoval, true, -7},
    {"gray_holes_auto_size", "gray", ReRead::kHoleRemoval, true, 4},
    {"colour_holes_auto_size", "colour", ReRead::kHoleRemoval, true, -7},
    {"bw_two_windows_auto_size", "bw", ReRead::kSecondWindow, true, 4},
    {"gray_two_windows_auto_size", "gray", ReRead::kSecondWindow, true, -7},
    {"colour_two_windows_auto_size", "colour", ReRead::kSecondWindow, true, 4},
};

INSTANTIATE_TEST_SUITE_P(, ScanDeskewReRead, ::testing::ValuesIn(kReReadCases),
                         [](const ::testing::TestParamInfo<ReReadCase>& info) { return std::string(info.param.name); });

}  // namespace
