// What users feed, through isis-scan, the installed driver and virtual scanner and the simulated
// M-470: articles and letters with pictures, receipts and a card lying at -10 to +10 degrees on the
// dark backing, punched sheets, blank sheets with show-through from their back, a speckled blank, a
// near-blank sheet and a cover printed dark to its edges. Every printed side carries registration
// marks and its place in the tray (simulator/pages/SheetMarks.h): by them a test knows which sheet
// a file is, how far it is turned and where the paper's edges lie, and maps the page truth (holes,
// ink) onto the file.
//
// With deskew, automatic size, blank skip and punch-hole removal on: exactly the printed sides come
// out, in the order fed; each upright and cut to its paper; the holes filled with the paper around
// them; the print elsewhere kept. Each stage also runs alone over the same batch, so that a failure
// names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/pages/SheetMarks.h"
#include "simulator/scan/TraySheets.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"
#include "tests/isisscan/MarkFit.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/SheetMarksFinder.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using m470sim::pages::PointF;

// ---- the batch ----

// A4 and Letter fill the feeder's 8.5 inches upright: they lie within a degree. The smaller papers
// take the large angles.
struct BatchSheet {
  const char* description;
  bool blank;              // the front is blank paper: blank skip drops it
  bool edgesSeen = true;   // an edge finder sees the sheet on the backing
  bool punched = false;    // blank once its holes are filled: with hole removal only
};

const BatchSheet kBatch[] = {
    {"article,marks,paper=a4,skew=0.8,back=letter", false},
    {"letter,marks,paper=a5,skew=-9,holes=3:left:6", false},
    {"blank,back=article,through=25", true},
    {"article,marks,paper=a5,skew=10,back=article", false},
    {"letter,marks,paper=receipt,skew=-6.5", false},
    {"colour,marks,paper=card,skew=7", false},
    {"speckled", true},
    {"near-blank", false},
    {"cover,marks,paper=a5", false, false},
    {"article,marks,paper=a4,skew=-1,holes=2:left:8", false},
    {"blank,back=letter,through=5", true},
    {"letter,marks,paper=a4,skew=0.5,back=article", false},
    {"article,marks,paper=a5,skew=-4.5,shift=20", false},
    {"near-blank,marks,paper=a5,skew=3", false},
    {"article,marks,paper=letter,back=letter", false},
    {"letter,marks,paper=a5,skew=5.5,holes=4:top:5", false},
    {"blank,holes=2:left:6,back=article,through=15", true, true, true},
    {"letter,marks,paper=card,skew=-8", false},
    {"article,marks,paper=receipt,skew=2.5", false},
    {"article,marks,paper=a5,skew=-7.5,back=letter", false},
};

struct Stages {
  bool deskew = false, size = false, blank = false, holes = false;
};

struct BatchRun {
  const char* name;
  const char* mode;
  int dpi;
  bool duplex;
  Stages stages;
  // A fault of the driver this run finds today: the run is skipped, naming it, until it is mended.
  const char* fault = nullptr;
};

constexpr Stages kAll{true, true, true, true};
constexpr Stages kAllButHoles{true, true, true, false};


// ---- what a file shows ----

using scantest::FileGray;
using scantest::Fit;
using scantest::PlainTruth;
using scantest::Similarity;

// Where a side of a sheet should come out: the page truth at the scan's resolution, and how the
// stages that ran move it into the file.
struct ExpectedSide {
  uint32_t sheet;  // place in the tray, from 1
  bool front;
  bool marked;
  bool edgesSeen;
  PageSpec spec;
};

struct Measured {
  double angle = 0;  // degrees the page is turned from where it should be
  double crop[4] = {0, 0, 0, 0};  // left, top, right, bottom: pixels of backing kept (> 0) or paper cut (< 0)
  bool cropMeasured = false;
  bool angleMeasured = false;
  double inkAgreement = 1;
};

struct Figures {
  std::vector<double> angles, crops;
  double worstInk = 1;
  void Print(const char* name) {
    auto medianAndWorst = [](std::vector<double> v) {
      for (double& x : v) x = std::fabs(x);
      std::sort(v.begin(), v.end());
      return v.empty() ? std::pair{0.0, 0.0} : std::pair{v[v.size() / 2], v.back()};
    };
    const auto [am, aw] = medianAndWorst(angles);
    const auto [cm, cw] = medianAndWorst(crops);
    std::printf("%s: %zu sides upright, residual angle median %.3f worst %.3f degrees; crop median %.2f worst %.2f "
                "pixels; print kept %.1f %% at worst\n",
                name, angles.size(), am, aw, cm, cw, 100 * worstInk);
  }
};

class RealisticBatch {
 public:
  RealisticBatch(const BatchRun& run, std::span<const BatchSheet> sheets = kBatch) : m_Run(run), m_Sheets(sheets) {}

  // The sides the batch should give, in order.
  std::vector<ExpectedSide> Expected() const {
    std::vector<ExpectedSide> sides;
    uint32_t place = 0;
    for (const BatchSheet& b : m_Sheets) {
      const auto sheets = m470sim::scan::ParseTraySheets(b.description, 2 * place + 1);
      ++place;
      const m470sim::scan::Sheet& sheet = sheets->front();
      auto atDpi = [&](PageSpec spec) {
        spec.xres = spec.yres = static_cast<uint32_t>(m_Run.dpi);
        spec.format = m470sim::pages::PixelFormat::Gray8;
        return spec;
      };
      const bool skipped = m_Run.stages.blank && b.blank && (!b.punched || m_Run.stages.holes);
      if (!skipped) sides.push_back({place, true, sheet.front.marks, b.edgesSeen, atDpi(sheet.front)});
      if (m_Run.duplex) {
        const PageSpec back = m470sim::scan::BackSide(sheet);
        // A blank back punched like its front is blank once its holes are filled.
        const bool blank = (back.document.kind == DocumentKind::Blank || back.document.kind == DocumentKind::ShowThrough) &&
                           (back.holes.count == 0 || m_Run.stages.holes);
        if (!(m_Run.stages.blank && blank)) sides.push_back({place, false, back.marks, b.edgesSeen, atDpi(back)});
      }
    }
    return sides;
  }

  // Checks one file against the side it should be; its figures into `measured`.
  void Check(const scantest::ReadBack& file, const ExpectedSide& side, Measured& measured) const {
    const PageGenerator page(side.spec);
    const PageTruth& t = page.Truth();
    const FileGray gray{file};
    const double pxPerMm = m_Run.dpi / 25.4;
    const bool geometry = m_Run.stages.deskew || m_Run.stages.size;
    const bool upright = m_Run.stages.deskew && side.edgesSeen;
    // A sheet no edge finder sees on the backing takes the device's measurement: the feeder's
    // whole width by the paper's length. It comes out whole, where the device puts it.
    const bool fallback = geometry && !side.edgesSeen;
    // The truth's image points into the file as the stages should have put them.
    const double a = t.angleDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    auto expected = [&](PointF p) -> PointF {
      if (upright) {
        const double dx = p.x - t.leftTop.x, dy = p.y - t.leftTop.y;
        return {dx * c + dy * s, -dx * s + dy * c};
      }
      if (fallback) return {p.x, p.y - t.top};
      if (m_Run.stages.size) return {p.x - t.left, p.y - t.top};
      return p;
    };
    if (m_Run.stages.size) {
      // Cut to the paper (upright), to the area it covers, or to what the device measured.
      const double width = upright ? t.paperWidth : fallback ? page.Width() : t.width;
      const double length = upright || fallback ? t.paperLength : t.height;
      EXPECT_NEAR(file.width, width, 6) << "the page's width";
      EXPECT_NEAR(file.length, length, 6) << "the page's length";
    }
    if (!side.marked) return;
    if (fallback) {
      // Its top marks level: the device's measurement keeps the sheet as it lies. (Its bottom is
      // judged by TheDarkCoverComesOutWhole.)
      std::vector<PointF> top;
      for (size_t k = 0; k < 2; ++k) {
        const PointF e = expected(t.marks[k]);
        const auto f = m470test::SearchMark(gray, e, 15 * pxPerMm, pxPerMm);
        ASSERT_TRUE(f.has_value()) << "no top mark within 15 mm of (" << e.x << ", " << e.y << ")";
        top.push_back(*f);
      }
      EXPECT_NEAR(top[1].y - top[0].y, expected(t.marks[1]).y - expected(t.marks[0]).y, 1) << "the cover is turned";
      return;
    }

    std::vector<PointF> found, wanted;
    for (const PointF& m : t.marks) {
      const PointF e = expected(m);
      const auto f = m470test::SearchMark(gray, e, 15 * pxPerMm, pxPerMm);
      ASSERT_TRUE(f.has_value()) << "no mark within 15 mm of (" << e.x << ", " << e.y << ") in " << file.width << " x "
                                 << file.length;
      found.push_back(*f);
      wanted.push_back(e);
    }
    // The turn left, by all four marks; the paper's edges by the pair of marks along each.
    const Similarity left = Fit(wanted, found);
    measured.angle = left.Degrees();
    measured.angleMeasured = upright;
    // Four marks found within 0.6 px each give the angle to that over the distance between them.
    const double across = std::hypot(wanted[1].x - wanted[0].x, wanted[1].y - wanted[0].y);
    const double allowance = std::atan(0.6 / across) * 180 / M_PI;
    if (upright) {
      EXPECT_LT(std::fabs(measured.angle), 0.1 + allowance) << "the page is not upright";
    }
    if (m_Run.stages.size && upright) {
      const double width = t.paperWidth, length = t.paperLength;
      measured.crop[0] = (found[0].x - wanted[0].x + found[2].x - wanted[2].x) / 2;
      measured.crop[1] = (found[0].y - wanted[0].y + found[1].y - wanted[1].y) / 2;
      measured.crop[2] = (file.width - width) - (found[1].x - wanted[1].x + found[3].x - wanted[3].x) / 2;
      measured.crop[3] = (file.length - length) - (found[2].y - wanted[2].y + found[3].y - wanted[3].y) / 2;
      measured.cropMeasured = true;
      for (double e : measured.crop) EXPECT_LE(std::fabs(e), 3) << "the page is not cut to its paper";
    } else {
      // Every mark where the stages that ran put it.
      for (size_t k = 0; k < found.size(); ++k) {
        EXPECT_LE(std::hypot(found[k].x - wanted[k].x, found[k].y - wanted[k].y), 3)
            << "mark " << k << " at (" << found[k].x << ", " << found[k].y << "), not (" << wanted[k].x << ", "
            << wanted[k].y << ")";
      }
    }

    // The truth onto the file and back.
    const Similarity toFile = Fit(t.marks, found);
    std::vector<PointF> cells;
    for (const PointF& cell : t.numberCells) cells.push_back(toFile(cell));
    EXPECT_EQ(m470test::ReadNumber(gray, cells), side.sheet) << "another sheet";

    const double scale = toFile.Scale();
    if (m_Run.stages.holes) {
      for (const auto& hole : t.holes) {
        const PointF centre = toFile(hole.centre);
        const double r = hole.radiusX * scale;
        double inside = 0, n = 0;
        std::vector<int> ring;
        for (double y = std::floor(centre.y - r - 3 * pxPerMm); y <= centre.y + r + 3 * pxPerMm; ++y) {
          for (double x = std::floor(centre.x - r - 3 * pxPerMm); x <= centre.x + r + 3 * pxPerMm; ++x) {
            const double d = std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y);
            if (d <= r - 1) inside += gray(x, y), ++n;
            if (d >= r + 1 * pxPerMm && d <= r + 2.5 * pxPerMm) ring.push_back(gray(x, y));
          }
        }
        ASSERT_GT(n, 0);
        std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
        EXPECT_NEAR(inside / n, ring[ring.size() / 2], 10)
            << "the hole at (" << centre.x << ", " << centre.y << ") is not the paper around it";
      }
    }

    // The print elsewhere, judged where the truth is plain. The file's levels are set against the
    // truth's by a straight line fitted over those pixels (the device's tone is its own); a 1-bit
    // page is black or white.
    const std::vector<uint8_t> levels = page.RenderPage();
    const std::vector<int8_t> plain = PlainTruth(page, levels);
    const uint32_t w = page.Width(), h = page.Length();
    const Similarity toTruth = Fit(found, t.marks);
    const double margin = 3 + pxPerMm;
    // The truth pixel a file pixel shows, or nothing near the paper's edges and the holes.
    auto truthAt = [&](uint32_t x, uint32_t y) -> std::optional<size_t> {
      const PointF p = toTruth({x + 0.5, y + 0.5});
      const double dx = p.x - t.leftTop.x, dy = p.y - t.leftTop.y;
      const double u = dx * c + dy * s, v = -dx * s + dy * c;
      if (u < margin || v < margin || u > t.paperWidth - margin || v > t.paperLength - margin) return std::nullopt;
      if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return std::nullopt;
      for (const auto& hole : t.holes) {
        if (std::hypot(p.x - hole.centre.x, p.y - hole.centre.y) < hole.radiusX + 3) return std::nullopt;
      }
      return static_cast<size_t>(p.y) * w + static_cast<size_t>(p.x);
    };
    double st = 0, sf = 0, stt = 0, stf = 0, n = 0;
    if (file.bitsPerSample != 1) {
      for (uint32_t y = 0; y < file.length; ++y) {
        for (uint32_t x = 0; x < file.width; ++x) {
          const auto at = truthAt(x, y);
          if (!at || plain[*at] < 0) continue;
          const double tl = levels[*at], fl = gray(x, y);
          st += tl, sf += fl, stt += tl * tl, stf += tl * fl, n += 1;
        }
      }
    }
    const double slope = n > 1 ? (n * stf - st * sf) / (n * stt - st * st) : 1;
    const double threshold = file.bitsPerSample == 1 ? 128 : (sf - slope * st) / std::max(n, 1.0) + slope * t.inkLevel;
    size_t agree = 0, all = 0;
    for (uint32_t y = 0; y < file.length; ++y) {
      for (uint32_t x = 0; x < file.width; ++x) {
        const auto at = truthAt(x, y);
        if (!at || plain[*at] < 0) continue;
        agree += (plain[*at] == 1) == (gray(x, y) < threshold);
        ++all;
      }
    }
    ASSERT_GT(all, 0u) << "no plain print or paper";
    measured.inkAgreement = double(agree) / double(all);
    EXPECT_GE(measured.inkAgreement, 0.97) << "the print is not kept";
  }

  // The options of isis-scan for the run, the files into `pattern`.
  std::vector<std::string> Arguments(const fs::path& pattern) const {
    std::vector<std::string> args{"--mode", m_Run.mode, "--resolution", std::to_string(m_Run.dpi),
                                  m_Run.duplex ? "--duplex" : "--simplex", "--page-size", "Legal",
                                  "-o", pattern.string()};
    if (m_Run.stages.deskew) args.insert(args.end(), {"--set", "4176=1"});
    if (m_Run.stages.size) args.insert(args.end(), {"--set", "1403=1"});
    if (m_Run.stages.blank) args.insert(args.end(), {"--set", "5440=1"});
    if (m_Run.stages.holes) args.insert(args.end(), {"--set", "1891=1"});
    return args;
  }

  // Every file of the folder against the sides the batch should give.
  void CheckFiles(const fs::path& folder) const {
    const std::vector<ExpectedSide> sides = Expected();
    const std::vector<std::string> names = scantest::Names(folder);
    if (names.size() != sides.size()) {
      std::string got, wanted;
      for (const std::string& name : names) {
        const scantest::ReadBack file = scantest::ReadImage(folder / name);
        got += " " + std::to_string(file.width) + "x" + std::to_string(file.length);
      }
      for (const ExpectedSide& side : sides) wanted += " " + std::to_string(side.sheet) + (side.front ? "f" : "b");
      FAIL() << "not the printed sides: " << names.size() << " files (" << got << ") for" << wanted;
    }
    Figures figures;
    for (size_t i = 0; i < sides.size(); ++i) {
      const std::string what =
          names[i] + ": sheet " + std::to_string(sides[i].sheet) + (sides[i].front ? " front" : " back");
      SCOPED_TRACE(what);
      const scantest::ReadBack file = scantest::ReadImage(folder / names[i]);
      ASSERT_TRUE(file.ok) << file.problem;
      Measured measured;
      Check(file, sides[i], measured);
      if (measured.angleMeasured) figures.angles.push_back(measured.angle);
      figures.worstInk = std::min(figures.worstInk, measured.inkAgreement);
      if (measured.cropMeasured) figures.crops.insert(figures.crops.end(), std::begin(measured.crop), std::end(measured.crop));
    }
    figures.Print(m_Run.name);
  }

 private:
  BatchRun m_Run;
  std::span<const BatchSheet> m_Sheets;
};

// ---- in this process ----

class ScanRealisticBatch : public scantest::InProcessScanner, public ::testing::WithParamInterface<BatchRun> {
 protected:
  // Numbered by their place in the tray, as the simulator program numbers what it loads.
  void LoadTheBatch(std::span<const BatchSheet> batch = kBatch) {
    for (const BatchSheet& b : batch) {
      const auto sheets = m470sim::scan::ParseTraySheets(b.description, 2 * Device().SheetsInTray() + 1);
      ASSERT_TRUE(sheets.has_value()) << b.description;
      for (const auto& sheet : *sheets) Device().LoadSheet(sheet);
    }
  }
};

TEST_P(ScanRealisticBatch, ThePrintedSidesComeOutUprightCutToTheirPaperInOrder) {
  const BatchRun& run = GetParam();
  if (run.fault) GTEST_SKIP() << run.fault;
  LoadTheBatch();
  const RealisticBatch batch(run);
  const auto options = scantest::ParseCommandLine(batch.Arguments(m_Out / "page-%03d.tif"));
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false)) << "the settings were refused";
  const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *options);
  ASSERT_EQ(summary.exit, isisscan::kExitOk);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
  batch.CheckFiles(m_Out);
}


// 150 and 200 dpi keep the suite within its time on two cores; one batch at 300 dpi.
const BatchRun kRuns[] = {
    // Every stage on.
    {"all_gray150", "gray", 150, false, kAll},
    {"all_colour200", "colour", 200, false, kAll},
    {"all_bw200", "bw", 200, false, kAll},
    {"all_gray300", "gray", 300, false, kAll},
    {"all_duplex_colour150", "colour", 150, true, kAll},
    {"all_duplex_bw150", "bw", 150, true, kAll},
    // Every stage but hole removal.
    {"nohole_gray150", "gray", 150, false, kAllButHoles},
    {"nohole_colour200", "colour", 200, false, kAllButHoles},
    {"nohole_bw200", "bw", 200, false, kAllButHoles},
    {"nohole_gray300", "gray", 300, false, kAllButHoles},
    {"nohole_duplex_gray150", "gray", 150, true, kAllButHoles},
    // Each stage alone, and none.
    {"deskew_gray150", "gray", 150, false, {.deskew = true}},
    {"size_colour150", "colour", 150, false, {.size = true}},
    {"blankskip_gray150", "gray", 150, false, {.blank = true}},
    {"holes_gray150", "gray", 150, false, {.holes = true}},
    {"none_bw150", "bw", 150, false, {}},
};

INSTANTIATE_TEST_SUITE_P(, ScanRealisticBatch, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// Two-sided with every stage, hole removal among them, over a few sheets of the batch: a punched A5
// whose blank back goes, an A5 turned 10 degrees with a printed back and a receipt. Each side's
// marks lie where the stages put it, in colour, whose black the device reads lighter than gray's.
TEST_F(ScanRealisticBatch, TwoSidedWithHoleRemovalEverySideIsUprightAndCutToItsPaper) {
  const BatchSheet sheets[] = {kBatch[1], kBatch[3], kBatch[4]};
  LoadTheBatch(sheets);
  const RealisticBatch batch(BatchRun{"duplex_holes_colour150", "colour", 150, true, kAll}, sheets);
  const auto options = scantest::ParseCommandLine(batch.Arguments(m_Out / "page-%03d.tif"));
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false)) << "the settings were refused";
  ASSERT_EQ(isisscan::ScanBatch(m_Host, *options).exit, isisscan::kExitOk);
  batch.CheckFiles(m_Out);
}

// A cover printed dark to its edges, which no edge finder sees on the backing, comes out whole by
// the device's measurement, from where the device found its leading edge: its four marks where the
// sheet lies and its number on the page, with deskew as with automatic size. At 300 dpi the
// device's line is a little wider than the page the driver delivers, and the measurement, which
// takes the whole line, still straightens and cuts the page.
TEST_F(ScanRealisticBatch, TheDarkCoverComesOutWhole) {
  struct Case {
    const char* what;
    std::vector<std::string> stages;
    int dpi;
    double length;  // the page's length in inches (the window's, deskew alone); 0: the paper's
  };
  // The driver keeps its settings from batch to batch: each case sets both.
  const Case cases[] = {
      {"deskew", {"--set", "4176=1", "--set", "1403=0"}, 150, 14},
      {"automatic size", {"--set", "4176=0", "--set", "1403=1"}, 150, 0},
      {"deskew and automatic size at 300 dpi", {"--set", "4176=1", "--set", "1403=1"}, 300, 0},
  };
  const char* const cover = "cover,marks,paper=a5";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device().ClearTray();
    const auto sheets = m470sim::scan::ParseTraySheets(cover, 1);
    ASSERT_TRUE(sheets.has_value());
    Device().LoadSheet(sheets->front());
    const fs::path folder = m_Out / ("cover" + std::to_string(n++));
    fs::create_directories(folder);
    std::vector<std::string> args{"--mode", "gray", "--resolution", std::to_string(c.dpi), "--page-size", "Legal",
                                  "-o", (folder / "page-%03d.png").string()};
    args.insert(args.end(), c.stages.begin(), c.stages.end());
    const auto options = scantest::ParseCommandLine(args);
    ASSERT_TRUE(options.has_value());
    ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
    ASSERT_EQ(isisscan::ScanBatch(m_Host, *options).exit, isisscan::kExitOk);
    const scantest::ReadBack file = scantest::ReadImage(folder / "page-001.png");
    ASSERT_TRUE(file.ok) << file.problem;
    PageSpec spec = sheets->front().front;
    spec.xres = spec.yres = static_cast<uint32_t>(c.dpi);
    const PageGenerator page(spec);
    const PageTruth& t = page.Truth();
    // The feeder's width.
    EXPECT_NEAR(file.width, page.Width(), 3) << "the page's width";
    EXPECT_NEAR(file.length, c.length > 0 ? c.length * c.dpi : t.paperLength, 3) << "the page's length";
    const FileGray gray{file};
    const double pxPerMm = c.dpi / 25.4;
    std::vector<PointF> found;
    for (const PointF& mark : t.marks) {
      const PointF where{mark.x, mark.y - t.top};
      const auto f = m470test::SearchMark(gray, where, 15 * pxPerMm, pxPerMm);
      ASSERT_TRUE(f.has_value()) << "the mark at (" << mark.x << ", " << mark.y << ") of the sheet is lost";
      EXPECT_LE(std::hypot(f->x - where.x, f->y - where.y), 3)
          << "mark at (" << f->x << ", " << f->y << "), not (" << where.x << ", " << where.y << ")";
      found.push_back(*f);
    }
    const Similarity toFile = Fit(t.marks, found);
    std::vector<PointF> cells;
    for (const PointF& cell : t.numberCells) cells.push_back(toFile(cell));
    EXPECT_EQ(m470test::ReadNumber(gray, cells), 1u);
  }
}

// In a window narrower than the feeder, deskew alone: the device's measurement of the dark cover
// is that window, so the page is the window as scanned, with no white band where the feeder's
// left part lies outside it.
TEST_F(ScanRealisticBatch, InANarrowWindowTheDarkCoverFillsTheWindow) {
  constexpr int kDpi = 150;
  const auto sheets = m470sim::scan::ParseTraySheets("cover,marks,paper=a5", 1);
  ASSERT_TRUE(sheets.has_value());
  Device().LoadSheet(sheets->front());
  const auto options = scantest::ParseCommandLine({"--mode", "gray", "--resolution", std::to_string(kDpi),
                                                   "--page-size", "A5", "--set", "4176=1", "--set", "1403=0", "-o",
                                                   (m_Out / "page-%03d.png").string()});
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  ASSERT_EQ(isisscan::ScanBatch(m_Host, *options).exit, isisscan::kExitOk);
  const scantest::ReadBack file = scantest::ReadImage(m_Out / "page-001.png");
  ASSERT_TRUE(file.ok) << file.problem;
  EXPECT_NEAR(file.width, 148 * kDpi / 25.4, 3) << "the window's width";
  // Cover and backing are dark; white is a part of the page the head did not see.
  for (const uint32_t x : {2u, file.width / 2, file.width - 3}) {
    uint64_t sum = 0;
    for (uint32_t y = 0; y < file.length; ++y) sum += file.At(x, y);
    EXPECT_LT(sum / file.length, 128u) << "column " << x << " is white";
  }
}

// ---- over the simulator program's socket ----

class ScanRealisticBatchOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
  }
  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
};

TEST_F(ScanRealisticBatchOverSocket, TheBatchThroughIsisScanGivesThePrintedSidesUprightAndCut) {
  ASSERT_TRUE(m_Simulator.Start());
  std::vector<std::string> loads{"--clear-tray"};
  for (const BatchSheet& b : kBatch) loads.push_back(std::string("--load=") + b.description);
  ASSERT_EQ(simtest::RunSimulator(loads).exitCode, 0);
  const RealisticBatch batch(BatchRun{"socket_gray150", "gray", 150, false, kAll});
  const isistest::ProgramRun run = isistest::RunIsisScan(batch.Arguments(m_Out / "page-%03d.png"));
  ASSERT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  batch.CheckFiles(m_Out);
}

}  // namespace
