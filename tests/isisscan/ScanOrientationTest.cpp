// The delivered page's orientation through isis-scan, the installed driver, the virtual scanner and
// the simulated M-470: DataOrientation 2, 3 and 4 hand the application the upright scan of the same
// sheet turned clockwise by 270, 180 and 90 degrees (in black and white, gray and colour), a quarter
// turn with width and length exchanged, both sides of a sheet alike; the device reads the same
// window either way, and a sheet cut to its measured size is turned as it is. A scan orientation other than upright, which this model does not offer, is
// refused when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/isis/IsisAbi.h"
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
constexpr uint32_t kDpi = 150;
constexpr double kMmPerInch = 25.4;

class ScanOrientation : public scantest::InProcessScanner {
 protected:
  // One sheet scanned with the options; its sides read back.
  std::vector<scantest::ReadBack> ScanSheet(const char* sheet, const std::string& name, std::vector<std::string> args,
                                            bool duplex = false, const char* pageSize = "A6") {
    Device().ClearTray();
    Load(sheet);
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    args.insert(args.end(), {"--resolution", std::to_string(kDpi), duplex ? "--duplex" : "--simplex", "--page-size",
                             pageSize, "-o", (folder / "page-%03d.png").string()});
    const auto options = scantest::ParseCommandLine(std::move(args));
    EXPECT_TRUE(options.has_value());
    if (!options) return {};
    EXPECT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *options);
    EXPECT_EQ(summary.exit, isisscan::kExitOk);
    EXPECT_EQ(summary.sides, duplex ? 2u : 1u);
    std::vector<scantest::ReadBack> sides;
    for (const char* file : {"page-001.png", "page-002.png"}) {
      if (sides.size() < summary.sides) sides.push_back(scantest::ReadImage(folder / file));
    }
    return sides;
  }
  scantest::ReadBack ScanOne(const char* sheet, const std::string& name, std::vector<std::string> args,
                             const char* pageSize = "A6") {
    std::vector<scantest::ReadBack> sides = ScanSheet(sheet, name, std::move(args), false, pageSize);
    return sides.empty() ? scantest::ReadBack{} : sides.front();
  }
};

// The page turned clockwise by a multiple of 90 degrees.
scantest::ReadBack TurnedClockwise(const scantest::ReadBack& b, int32_t angle) {
  scantest::ReadBack t = b;
  const bool quarter = angle % 180 != 0;
  if (quarter) {
    t.width = b.length, t.length = b.width;
    t.xResolution = b.yResolution, t.yResolution = b.xResolution;
  }
  const uint32_t spp = b.samplesPerPixel;
  for (uint32_t y = 0; y < t.length; ++y) {
    for (uint32_t x = 0; x < t.width; ++x) {
      uint32_t sx = x, sy = y;
      switch (angle) {
        case 90: sx = y, sy = b.length - 1 - x; break;
        case 180: sx = b.width - 1 - x, sy = b.length - 1 - y; break;
        case 270: sx = b.width - 1 - y, sy = x; break;
        default: break;
      }
      for (uint32_t k = 0; k < spp; ++k) t.pixels[(uint64_t{y} * t.width + x) * spp + k] = b.At(sx, sy, k);
    }
  }
  return t;
}

// The share of samples, over the area both pages cover, that differ by more than `tolerance`.
double Differing(const scantest::ReadBack& a, const scantest::ReadBack& b, int tolerance) {
  uint64_t differ = 0, all = 0;
  for (uint32_t y = 0; y < std::min(a.length, b.length); ++y) {
    for (uint32_t x = 0; x < std::min(a.width, b.width); ++x) {
      for (uint32_t k = 0; k < a.samplesPerPixel; ++k, ++all) {
        differ += std::abs(int(a.At(x, y, k)) - int(b.At(x, y, k))) > tolerance;
      }
    }
  }
  return all ? double(differ) / double(all) : 1.0;
}

// The dark share of the page: a page of backing alone, or of paper alone, would match any turn.
double Dark(const scantest::ReadBack& b) {
  uint64_t dark = 0;
  for (uint8_t v : b.pixels) dark += v < 100;
  return b.pixels.empty() ? 0.0 : double(dark) / double(b.pixels.size());
}

struct ModeCase {
  const char* mode;
  const char* sheet;  // a sheet that no turn maps onto itself
};

// DataOrientation and the clockwise turn it gives the page.
struct TurnCase {
  int32_t dataOrientation;
  int32_t clockwise;
};

TEST_F(ScanOrientation, EachDataOrientationDeliversTheUprightPageTurned) {
  const ModeCase modes[] = {{"bw", "letter,paper=90x130"},
                            {"gray", "letter,paper=90x130"},
                            {"colour", "colour,paper=90x130"}};
  const TurnCase turns[] = {{2, 270}, {3, 180}, {4, 90}};
  const auto px = [](double mm) { return mm * kDpi / kMmPerInch; };
  for (const ModeCase& m : modes) {
    SCOPED_TRACE(m.mode);
    const scantest::ReadBack upright =
        ScanOne(m.sheet, std::string(m.mode) + "-1", {"--mode", m.mode, "--set", "DataOrientation=1"});
    ASSERT_TRUE(upright.ok) << upright.problem;
    // The A6 window, 105 x 148 mm.
    EXPECT_NEAR(upright.width, px(105), 8);
    EXPECT_NEAR(upright.length, px(148), 2);
    EXPECT_GT(Dark(upright), 0.05);
    for (const TurnCase& t : turns) {
      SCOPED_TRACE(t.dataOrientation);
      const scantest::ReadBack turned =
          ScanOne(m.sheet, std::string(m.mode) + "-" + std::to_string(t.dataOrientation),
                  {"--mode", m.mode, "--set", "DataOrientation=" + std::to_string(t.dataOrientation)});
      ASSERT_TRUE(turned.ok) << turned.problem;
      EXPECT_EQ(turned.samplesPerPixel, upright.samplesPerPixel);
      EXPECT_EQ(turned.bitsPerSample, upright.bitsPerSample);
      const scantest::ReadBack expected = TurnedClockwise(upright, t.clockwise);
      // The device read the upright page's window; the application gets it turned, nothing cut
      // and nothing added.
      EXPECT_EQ(turned.width, expected.width);
      EXPECT_EQ(turned.length, expected.length);
      EXPECT_EQ(Differing(turned, expected, 2), 0.0);
      // ...and not the page as scanned.
      if (t.clockwise == 180) {
        EXPECT_GT(Differing(turned, upright, 2), 0.02);
      }
    }
  }
}

// A page's level at a point, luma for colour; outside the page reads as paper.
struct PageGray {
  const scantest::ReadBack& page;
  int operator()(double x, double y) const {
    if (x < 0 || y < 0 || x >= page.width || y >= page.length) return 255;
    const auto px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
    if (page.samplesPerPixel < 3) return page.At(px, py);
    return (299 * page.At(px, py, 0) + 587 * page.At(px, py, 1) + 114 * page.At(px, py, 2) + 500) / 1000;
  }
};

// Where a point of a width x length page lands when the page is turned clockwise by `angle`.
m470test::PointF TurnedPoint(m470test::PointF p, double width, double length, int32_t angle) {
  switch (angle) {
    case 90: return {length - p.y, p.x};
    case 180: return {width - p.x, length - p.y};
    case 270: return {p.y, width - p.x};
    default: return p;
  }
}

// A marked sheet in every mode, cut to its size by the device's measurement or read in a window
// (whose line the device rounds up to four pixels): each DataOrientation gives the page the upright
// page's size turned, the sheet's marks and number where the turn puts them, and the upright page
// turned, nothing cut and nothing added.
TEST_F(ScanOrientation, WithAndWithoutAutomaticSizeThePageIsTheSheetTurned) {
  constexpr uint32_t kSheetNumber = 1;  // the first in the tray
  const double pxPerMm = kDpi / kMmPerInch;
  struct SizeCase {
    const char* what;
    const char* sheet;
    double sheetWidthMm, sheetLengthMm;
    const char* autoSize;  // the TagAutoSize setting
    const char* pageSize;
    double pageWidthMm, pageLengthMm;  // the upright page
    m470test::PointF originMm;         // about where the sheet's left-top corner lies on it
  };
  const SizeCase sizes[] = {
      // The sheet centred across an A5 window, its leading edge the window's top.
      {"window", "letter,paper=90x130,marks", 90, 130, "1403=0", "A5", 148, 210, {29, 0}},
      // A5, as the device measures it on an A4 window.
      {"automatic size", "letter,paper=a5,marks", 148, 210, "1403=1", "A4", 148, 210, {0, 0}},
  };
  const TurnCase turns[] = {{2, 270}, {3, 180}, {4, 90}};
  for (const SizeCase& size : sizes) {
    const m470sim::pages::MarkPlaces places = m470sim::pages::PlaceMarks(size.sheetWidthMm, size.sheetLengthMm);
    // Colour first: its page is the first the driver reads after its start, before any mode has
    // read a page's side for it.
    for (const char* mode : {"colour", "gray", "bw"}) {
      const std::string name = std::string(size.what) + " " + mode;
      SCOPED_TRACE(name);
      const std::vector<std::string> common{"--mode", mode, "--set", size.autoSize};
      std::vector<std::string> args = common;
      args.insert(args.end(), {"--set", "DataOrientation=1"});
      const scantest::ReadBack upright = ScanOne(size.sheet, name + "-1", args, size.pageSize);
      ASSERT_TRUE(upright.ok) << upright.problem;
      // The sheet's origin in the upright page, by its left-top mark.
      const m470test::PointF guess{(size.originMm.x + places.marks[0].x) * pxPerMm,
                                   (size.originMm.y + places.marks[0].y) * pxPerMm};
      const auto leftTop = m470test::SearchMark(PageGray{upright}, guess, 8 * pxPerMm, pxPerMm);
      ASSERT_TRUE(leftTop.has_value()) << "no left-top mark on the upright page";
      const m470test::PointF origin{leftTop->x - places.marks[0].x * pxPerMm,
                                    leftTop->y - places.marks[0].y * pxPerMm};
      const auto check = [&](const scantest::ReadBack& page, int32_t clockwise) {
        const bool quarter = clockwise % 180 != 0;
        const double width = quarter ? page.length : page.width, length = quarter ? page.width : page.length;
        EXPECT_NEAR(width, size.pageWidthMm * pxPerMm, 3) << "the upright page's width";
        EXPECT_NEAR(length, size.pageLengthMm * pxPerMm, 3) << "the upright page's length";
        const PageGray gray{page};
        const auto at = [&](m470test::PointF mm) {
          return TurnedPoint({origin.x + mm.x * pxPerMm, origin.y + mm.y * pxPerMm}, width, length, clockwise);
        };
        for (const m470test::PointF& mark : places.marks) {
          const m470test::PointF where = at(mark);
          const auto found = m470test::SearchMark(gray, where, 4 * pxPerMm, pxPerMm);
          ASSERT_TRUE(found.has_value()) << "no mark near (" << where.x << ", " << where.y << ")";
          EXPECT_LE(std::hypot(found->x - where.x, found->y - where.y), 3)
              << "mark at (" << found->x << ", " << found->y << "), not (" << where.x << ", " << where.y << ")";
        }
        // The number's row lies along one edge alone: it tells the turns apart.
        std::vector<m470test::PointF> cells;
        for (const m470test::PointF& cell : places.cells) cells.push_back(at(cell));
        EXPECT_EQ(m470test::ReadNumber(gray, cells), kSheetNumber);
      };
      {
        SCOPED_TRACE("upright");
        check(upright, 0);
      }
      for (const TurnCase& t : turns) {
        SCOPED_TRACE(t.dataOrientation);
        args = common;
        args.insert(args.end(), {"--set", "DataOrientation=" + std::to_string(t.dataOrientation)});
        const scantest::ReadBack turned =
            ScanOne(size.sheet, name + "-" + std::to_string(t.dataOrientation), args, size.pageSize);
        ASSERT_TRUE(turned.ok) << turned.problem;
        check(turned, t.clockwise);
        const scantest::ReadBack expected = TurnedClockwise(upright, t.clockwise);
        EXPECT_EQ(turned.width, expected.width);
        EXPECT_EQ(turned.length, expected.length);
        EXPECT_EQ(Differing(turned, expected, 2), 0.0);
      }
    }
  }
}

// Both sides of a two-sided sheet are turned alike.
TEST_F(ScanOrientation, BothSidesOfASheetAreTurnedAlike) {
  constexpr const char* kSheet = "letter,paper=90x130,back=colour";
  const std::vector<scantest::ReadBack> upright = ScanSheet(kSheet, "duplex-1", {"--mode", "gray"}, true);
  const std::vector<scantest::ReadBack> turned =
      ScanSheet(kSheet, "duplex-2", {"--mode", "gray", "--set", "DataOrientation=2"}, true);
  ASSERT_EQ(upright.size(), 2u);
  ASSERT_EQ(turned.size(), 2u);
  for (size_t side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    ASSERT_TRUE(upright[side].ok && turned[side].ok);
    const scantest::ReadBack expected = TurnedClockwise(upright[side], 270);
    EXPECT_EQ(turned[side].width, expected.width);
    EXPECT_EQ(turned[side].length, expected.length);
    EXPECT_EQ(Differing(turned[side], expected, 2), 0.0);
  }
}

// The scan orientation says how the sheet lies in the feeder; this model takes it upright alone.
TEST_F(ScanOrientation, AScanOrientationOtherThanUprightIsRefusedWhenSet) {
  for (const char* value : {"2", "3", "4"}) {
    SCOPED_TRACE(value);
    const auto options = scantest::ParseCommandLine({"--set", std::string("ScanOrientation=") + value});
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(isisscan::ApplySettings(m_Host, options->settings, false));
  }
  int32_t scan = -1, data = -1;
  EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_SCAN_ORIENTATION), reinterpret_cast<intptr_t>(&scan)),
            0);
  EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_DATA_ORIENTATION), reinterpret_cast<intptr_t>(&data)),
            0);
  EXPECT_EQ(scan, 1);
  EXPECT_EQ(data, 1);
}

}  // namespace
