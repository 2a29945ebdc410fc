// Every pair of the options a user combines, in each image mode, through isis-scan against the
// simulated M-470 program: a quarter and a half turn, automatic size, deskew, hole
// removal, blank skip, a second window, red dropout, brightness and contrast away from their
// defaults, and the text direction. A fault that each option alone hides shows in a pair.
//
// The tray is a punched A5 letter lying 9 degrees askew (fed upside down and 3 degrees askew where
// the text direction is asked, so that the direction has a page to turn), with the colour test
// sheet behind it where dropout is asked and a blank sheet with show-through last where blank skip
// is. Each page is judged by the registration marks on its sheet: its size against the sheet (or
// the window), its angle within 0.1 degree of where the options put it, the sheet's number read
// where it should be, its holes filled with the paper around them where hole removal is on, and its
// tone (paper, print, sheet and backing levels) against the same options without the second one:
// the same where the second option is no tone, moved the way a tone option moves it where it is
// one. Pairs the driver refuses by design (dropout in colour, a fixed turn with the text
// direction) are refused when they are set, with no sheet fed. The M-470 offers no margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/MarkFit.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/SheetMarksFinder.h"
#include "tests/support/TestSysroot.h"

namespace scanpairs {

namespace fs = std::filesystem;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using m470sim::pages::PointF;
using scantest::FileGray;
using scantest::PlainTruth;
using scantest::ReadBack;
using scantest::Similarity;

constexpr uint32_t kDpi = 150;
constexpr double kPxPerMm = kDpi / 25.4;
// The A4 window the pages are scanned in; the feeder's width (8.5 inches), beyond which no window
// reaches.
constexpr double kWindowWidthMm = 210, kWindowLengthMm = 297, kFeederWidthMm = 215.9;
// The colour test sheet's red and green patches, from its left-top corner.
constexpr double kRedXMm = 32.5, kGreenXMm = 60.5, kPatchYMm = 27.5, kPatchPaperYMm = 15;

// ---- the options ----

enum class Option : uint8_t {
  kQuarterTurn,
  kHalfTurn,
  kAutoSize,
  kDeskew,
  kHoleRemoval,
  kBlankSkip,
  kTwoWindows,
  kDropout,
  kBrightness,
  kContrast,
  kTextDirection,
};

struct OptionRow {
  Option option;
  const char* name;
  std::vector<std::string> args;  // as a user gives them (the second window is set up apart)
  bool tone;                      // a setting of the window's tone, kept per window
};

// In the table's order, which is also the order of the pairs' names and of the settings.
const OptionRow kOptions[] = {
    {.option = Option::kQuarterTurn, .name = "QuarterTurn", .args = {"--set", "DataOrientation=2"}, .tone = false},
    {.option = Option::kHalfTurn, .name = "HalfTurn", .args = {"--set", "DataOrientation=3"}, .tone = false},
    {.option = Option::kAutoSize, .name = "AutoSize", .args = {"--set", "1403=1"}, .tone = false},
    {.option = Option::kDeskew, .name = "Deskew", .args = {"--set", "4176=1"}, .tone = false},
    {.option = Option::kHoleRemoval, .name = "HoleRemoval", .args = {"--set", "1891=1"}, .tone = false},
    {.option = Option::kBlankSkip, .name = "BlankSkip", .args = {"--set", "5440=1"}, .tone = false},
    {.option = Option::kTwoWindows, .name = "TwoWindows", .args = {}, .tone = false},
    {.option = Option::kDropout, .name = "Dropout", .args = {"--set", "1410=1"}, .tone = false},
    {.option = Option::kBrightness, .name = "Brightness", .args = {"--brightness", "80"}, .tone = true},
    {.option = Option::kContrast, .name = "Contrast", .args = {"--contrast", "7"}, .tone = true},
    {.option = Option::kTextDirection, .name = "TextDirection", .args = {"--set", "1840=1"}, .tone = false},
};

const OptionRow& RowOf(Option o) { return kOptions[static_cast<size_t>(o)]; }

using Options = uint32_t;
constexpr Options Bit(Option o) { return Options{1} << static_cast<unsigned>(o); }
bool Has(Options set, Option o) { return (set & Bit(o)) != 0; }

// Whether a black-and-white page shows something as dark as the backing (level 40) white. The
// device's black-and-white curve at contrast 7 is x^(1/3) x 280 - 10 (x the level over 255), which
// lifts 40 to 141, and the page is cut into black and white at 255 - brightness (127 by default).
bool DarkReadsWhite(Options set) {
  if (!Has(set, Option::kContrast)) return false;
  const double lifted = std::cbrt(40 / 255.0) * 280 - 10;
  const double level = 255 - (Has(set, Option::kBrightness) ? 80 : 128);
  return lifted > level;
}

// Settings the driver does not keep together by design: refused when they are set.
struct Refusal {
  const char* mode;  // nullptr: in every mode
  Options options;   // all of them set
  const char* why;
};

const Refusal kRefusals[] = {
    {.mode = "colour", .options = Bit(Option::kDropout), .why = "a dropout colour has no meaning in colour"},
    {.mode = nullptr,
     .options = Bit(Option::kQuarterTurn) | Bit(Option::kTextDirection),
     .why = "the text direction sets the page's orientation itself"},
    {.mode = nullptr,
     .options = Bit(Option::kHalfTurn) | Bit(Option::kTextDirection),
     .why = "the text direction sets the page's orientation itself"},
};

const Refusal* RefusalOf(const std::string& mode, Options set) {
  for (const Refusal& r : kRefusals) {
    if ((!r.mode || mode == r.mode) && (set & r.options) == r.options) return &r;
  }
  return nullptr;
}

// ---- the rows ----

struct PairRow {
  std::string name;
  std::string mode;
  Option first;
  std::optional<Option> second;  // none: the first option alone, against no option
  Options Set() const { return Bit(first) | (second ? Bit(*second) : 0); }
  // The options the row's tone is measured against.
  Options Reference() const { return second ? Bit(first) : 0; }
  Option Added() const { return second ? *second : first; }
};

void PrintTo(const PairRow& row, std::ostream* out) { *out << row.name; }

std::vector<PairRow> AllRows() {
  std::vector<PairRow> rows;
  for (const char* mode : {"bw", "gray", "colour"}) {
    for (const OptionRow& a : kOptions) {
      rows.push_back({.name = std::string(mode) + "_" + a.name, .mode = mode, .first = a.option, .second = {}});
    }
    for (size_t i = 0; i < std::size(kOptions); ++i) {
      for (size_t j = i + 1; j < std::size(kOptions); ++j) {
        rows.push_back({.name = std::string(mode) + "_" + kOptions[i].name + "_" + kOptions[j].name,
                        .mode = mode,
                        .first = kOptions[i].option,
                        .second = kOptions[j].option});
      }
    }
  }
  return rows;
}

// ---- the tray ----

enum class SheetKind : uint8_t { kLetter, kPatches, kBlank };

struct TraySheet {
  std::string description;
  SheetKind kind;
  PageSpec spec;  // the front at the scan's resolution, numbered by its place
};

// The same tray for the row's options and its reference, so that the two scans show the same sheets.
std::vector<TraySheet> TrayOf(Options set) {
  std::vector<TraySheet> tray;
  auto add = [&](std::string description, SheetKind kind) {
    const auto sheets = m470sim::scan::ParseTraySheets(description, 2 * tray.size() + 1);
    PageSpec spec = sheets ? sheets->front().front : PageSpec{};
    spec.xres = spec.yres = kDpi;
    spec.format = m470sim::pages::PixelFormat::Gray8;
    tray.push_back({std::move(description), kind, spec});
  };
  // Fed upside down for the text direction, less askew: the direction is read from the page as it
  // lies, whose lines a turn of 9 degrees without deskew slants too far to read.
  add(Has(set, Option::kTextDirection) ? "letter,marks,paper=a5,skew=-3,holes=3:left:6,turn=180"
                                       : "letter,marks,paper=a5,skew=-9,holes=3:left:6",
      SheetKind::kLetter);
  if (Has(set, Option::kDropout)) add("colour,marks,paper=90x130,skew=3", SheetKind::kPatches);
  if (Has(set, Option::kBlankSkip)) add("blank,back=letter,through=5", SheetKind::kBlank);
  return tray;
}

// ---- where the options put a sheet ----

struct Placement {
  bool deskew = false;
  // Without deskew: the truth's image point at the page's left-top corner before the turn.
  PointF origin{0, 0};
  PointF size{0, 0};  // before the turn
  int turn = 0;       // clockwise degrees
};

Placement PlacementOf(Options set, const PageGenerator& page) {
  const PageTruth& t = page.Truth();
  Placement p{.deskew = Has(set, Option::kDeskew)};
  if (Has(set, Option::kAutoSize) && p.deskew) {
    // The paper upright.
    p.size = {t.paperWidth, t.paperLength};
  } else if (Has(set, Option::kAutoSize)) {
    // The area the paper covers.
    p.origin = {t.left, t.top};
    p.size = {t.width, t.height};
  } else {
    // The window, as wide as the feeder at most.
    p.size = {std::min(std::round(kWindowWidthMm * kPxPerMm), std::round(kFeederWidthMm * kPxPerMm)),
              std::round(kWindowLengthMm * kPxPerMm)};
  }
  // The text direction turns the page upright and takes the place of a fixed turn.
  if (Has(set, Option::kTextDirection)) {
    p.turn = static_cast<int>((4 - page.Spec().quarterTurns) % 4 * 90);
  } else if (Has(set, Option::kHalfTurn)) {
    p.turn = 180;  // set after the quarter turn, of the same tag
  } else if (Has(set, Option::kQuarterTurn)) {
    p.turn = 270;  // DataOrientation 2
  }
  return p;
}

// A point of the truth's image where the options should put it in a file of the given size.
PointF Placed(const PageTruth& t, const Placement& p, PointF at, uint32_t fileWidth, uint32_t fileLength) {
  PointF q{at.x - p.origin.x, at.y - p.origin.y};
  if (p.deskew) {
    const double a = t.angleDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double dx = at.x - t.leftTop.x, dy = at.y - t.leftTop.y;
    q = {dx * c + dy * s, -dx * s + dy * c};
  }
  // The page before the turn, as wide as the file is long after a quarter turn.
  const bool quarter = p.turn % 180 != 0;
  const double w = quarter ? fileLength : fileWidth, h = quarter ? fileWidth : fileLength;
  switch (p.turn) {
    case 90: return {h - q.y, q.x};
    case 180: return {w - q.x, h - q.y};
    case 270: return {q.y, w - q.x};
    default: return q;
  }
}

// A point of the sheet, in millimetres from its left-top corner, in the truth's image.
PointF OnSheet(const PageTruth& t, double xMm, double yMm) {
  const double a = t.angleDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  const double u = xMm * kPxPerMm, v = yMm * kPxPerMm;
  return {t.leftTop.x + u * c - v * s, t.leftTop.y + u * s + v * c};
}

// ---- what a page shows ----

// Mean levels over parts of the page: the plain paper and the plain print of the sheet, the whole
// sheet, and the backing beside it. -1 where the page shows none.
struct Tone {
  double paper = -1, ink = -1, sheet = -1, backing = -1;
};

struct PageFigures {
  bool located = false;
  Similarity toFile;
  Tone tone;
  double red = -1, green = -1, patchPaper = -1;  // the colour test sheet's patches and paper above them
};

// A sheet of the tray as the simulator draws it, with its plain paper and print: drawn once for the
// pages of both scans.
struct SheetTruth {
  explicit SheetTruth(const PageSpec& spec) : page(spec), plain(PlainTruth(page, page.RenderPage())) {}
  PageGenerator page;
  std::vector<int8_t> plain;
};

Tone ToneOf(const ReadBack& file, const SheetTruth& truth, const Similarity& toFile) {
  const PageGenerator& page = truth.page;
  const PageTruth& t = page.Truth();
  const std::vector<int8_t>& plain = truth.plain;
  const FileGray gray{file};
  const Similarity toTruth = scantest::Fit({toFile({0, 0}), toFile({1000, 0}), toFile({0, 1000})},
                                           {{0, 0}, {1000, 0}, {0, 1000}});
  const double a = t.angleDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  const double inset = 3 * kPxPerMm, edge = 2 * kPxPerMm;
  const uint32_t w = page.Width(), h = page.Length();
  double sums[4] = {0, 0, 0, 0}, counts[4] = {0, 0, 0, 0};
  for (uint32_t y = 0; y < file.length; ++y) {
    for (uint32_t x = 0; x < file.width; ++x) {
      const PointF p = toTruth({x + 0.5, y + 0.5});
      if (p.x < edge || p.y < edge || p.x >= w - edge || p.y >= h - edge) continue;
      const double dx = p.x - t.leftTop.x, dy = p.y - t.leftTop.y;
      const double u = dx * c + dy * s, v = -dx * s + dy * c;
      const double level = gray(x, y);
      if (u < -inset || v < -inset || u > t.paperWidth + inset || v > t.paperLength + inset) {
        sums[3] += level, ++counts[3];
        continue;
      }
      if (u < inset || v < inset || u > t.paperWidth - inset || v > t.paperLength - inset) continue;
      const bool nearHole = std::any_of(t.holes.begin(), t.holes.end(), [&](const PageTruth::Hole& hole) {
        return std::hypot(p.x - hole.centre.x, p.y - hole.centre.y) < hole.radiusX + inset;
      });
      if (nearHole) continue;
      sums[2] += level, ++counts[2];
      const int8_t kind = plain[static_cast<size_t>(p.y) * w + static_cast<size_t>(p.x)];
      if (kind >= 0) sums[kind] += level, ++counts[kind];
    }
  }
  // Too few pixels say nothing of a level.
  auto mean = [&](int k) { return counts[k] >= 500 ? sums[k] / counts[k] : -1.0; };
  return {.paper = mean(0), .ink = mean(1), .sheet = mean(2), .backing = mean(3)};
}

// The mean luma over a 2 mm square about a point of the file.
double MeanAbout(const ReadBack& file, PointF at) {
  const FileGray gray{file};
  double sum = 0, n = 0;
  for (double y = std::floor(at.y - kPxPerMm); y <= at.y + kPxPerMm; ++y) {
    for (double x = std::floor(at.x - kPxPerMm); x <= at.x + kPxPerMm; ++x) sum += gray(x, y), ++n;
  }
  return sum / n;
}

// Finds the sheet's marks where the options should have put them and measures the page; with
// `judge`, the page's size, angle, number and holes are checked too.
PageFigures Measure(const ReadBack& file, const TraySheet& sheet, const SheetTruth& truth, uint32_t number, Options set,
                    bool judge) {
  PageFigures figures;
  const PageTruth& t = truth.page.Truth();
  const Placement placement = PlacementOf(set, truth.page);
  if (judge) {
    PointF size = placement.size;
    if (placement.turn % 180 != 0) std::swap(size.x, size.y);
    EXPECT_NEAR(file.width, size.x, 6) << "the page's width";
    EXPECT_NEAR(file.length, size.y, 6) << "the page's length";
  }
  const FileGray gray{file};
  std::vector<PointF> found, wanted;
  for (const PointF& mark : t.marks) {
    const PointF e = Placed(t, placement, mark, file.width, file.length);
    const auto f = m470test::SearchMark(gray, e, 15 * kPxPerMm, kPxPerMm);
    if (!f) {
      if (judge) {
        ADD_FAILURE() << "no mark within 15 mm of (" << e.x << ", " << e.y << ") in " << file.width << " x "
                      << file.length;
      }
      return figures;
    }
    found.push_back(*f);
    wanted.push_back(e);
  }
  figures.located = true;
  figures.toFile = scantest::Fit(t.marks, found);
  if (judge) {
    // Four marks found within 0.6 px each give the angle to that over the distance between them.
    const double angle = scantest::Fit(wanted, found).Degrees();
    const double across = std::hypot(wanted[1].x - wanted[0].x, wanted[1].y - wanted[0].y);
    const double allowance = std::atan(0.6 / across) * 180 / M_PI;
    EXPECT_LT(std::fabs(angle), 0.1 + allowance) << "the page is turned " << angle << " degrees from where it belongs";
    if (Has(set, Option::kAutoSize)) {
      // Cut to the paper (or the area it covers).
      for (size_t k = 0; k < found.size(); ++k) {
        EXPECT_LE(std::hypot(found[k].x - wanted[k].x, found[k].y - wanted[k].y), 3)
            << "mark " << k << " at (" << found[k].x << ", " << found[k].y << "), not (" << wanted[k].x << ", "
            << wanted[k].y << ")";
      }
    }
    std::vector<PointF> cells;
    for (const PointF& cell : t.numberCells) cells.push_back(figures.toFile(cell));
    EXPECT_EQ(m470test::ReadNumber(gray, cells), number) << "the sheet's number is not where it belongs";
    if (Has(set, Option::kHoleRemoval)) {
      const double scale = figures.toFile.Scale();
      for (const auto& hole : t.holes) {
        const PointF centre = figures.toFile(hole.centre);
        const double r = hole.radiusX * scale;
        double inside = 0, n = 0;
        std::vector<int> ring;
        for (double y = std::floor(centre.y - r - 3 * kPxPerMm); y <= centre.y + r + 3 * kPxPerMm; ++y) {
          for (double x = std::floor(centre.x - r - 3 * kPxPerMm); x <= centre.x + r + 3 * kPxPerMm; ++x) {
            const double d = std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y);
            if (d <= r - 1) inside += gray(x, y), ++n;
            if (d >= r + 1 * kPxPerMm && d <= r + 2.5 * kPxPerMm) ring.push_back(gray(x, y));
          }
        }
        if (n == 0 || ring.empty()) continue;
        std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
        EXPECT_NEAR(inside / n, ring[ring.size() / 2], 10)
            << "the hole at (" << centre.x << ", " << centre.y << ") is not the paper around it";
      }
    }
  }
  figures.tone = ToneOf(file, truth, figures.toFile);
  // A page turned upright shows the white its turn fills in beside the paper, not the backing.
  if (placement.deskew) figures.tone.backing = -1;
  if (sheet.kind == SheetKind::kPatches) {
    figures.red = MeanAbout(file, figures.toFile(OnSheet(t, kRedXMm, kPatchYMm)));
    figures.green = MeanAbout(file, figures.toFile(OnSheet(t, kGreenXMm, kPatchYMm)));
    figures.patchPaper = MeanAbout(file, figures.toFile(OnSheet(t, kRedXMm, kPatchPaperYMm)));
  }
  return figures;
}

// ---- the scans ----

// A page the scan should give: a sheet of the tray through one window.
struct ExpectedPage {
  size_t sheet;  // index into the tray
  int window;    // 1 or 2
};

std::vector<ExpectedPage> PagesOf(const std::vector<TraySheet>& tray, Options set) {
  std::vector<ExpectedPage> pages;
  const int windows = Has(set, Option::kTwoWindows) ? 2 : 1;
  for (size_t s = 0; s < tray.size(); ++s) {
    if (tray[s].kind == SheetKind::kBlank && Has(set, Option::kBlankSkip)) continue;
    for (int w = 1; w <= windows; ++w) pages.push_back({s, w});
  }
  return pages;
}

std::vector<std::string> Arguments(const std::string& mode, Options set, const fs::path& folder) {
  const std::vector<std::string> window{"--mode", mode, "--resolution", std::to_string(kDpi), "--page-size", "A4"};
  std::vector<std::string> args{"--simplex"};
  if (Has(set, Option::kTwoWindows)) {
    // The second window in the same mode and area with the window's own defaults; what follows is
    // the first window's.
    args.insert(args.end(), {"--set", "WindowCountFront=2", "--set", "Window=2"});
    args.insert(args.end(), window.begin(), window.end());
    args.insert(args.end(), {"--set", "Window=1"});
  }
  args.insert(args.end(), window.begin(), window.end());
  for (const OptionRow& o : kOptions) {
    if (Has(set, o.option)) args.insert(args.end(), o.args.begin(), o.args.end());
  }
  args.insert(args.end(), {"-o", (folder / "page-%03d.png").string()});
  return args;
}

std::string Describe(const Tone& t) {
  char text[160];
  std::snprintf(text, sizeof text, "paper %.1f, print %.1f, sheet %.1f, backing %.1f", t.paper, t.ink, t.sheet,
                t.backing);
  return text;
}

class ScanPairs : public ::testing::TestWithParam<PairRow> {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
    ASSERT_TRUE(m_Simulator.Start());
  }

  // Loads the tray and scans it with the options; the files read back.
  struct Scan {
    isistest::ProgramRun run;
    std::vector<ReadBack> files;
    std::string unfed;  // what the simulator tells once one more sheet is added, when none was fed
  };
  Scan Run(const std::string& mode, Options set, const std::vector<TraySheet>& tray, const std::string& name) {
    Scan scan;
    std::vector<std::string> load{"--clear-tray"};
    for (const TraySheet& sheet : tray) load.push_back("--load=" + sheet.description);
    const simtest::RunResult loaded = simtest::RunSimulator(load);
    EXPECT_EQ(loaded.exitCode, 0) << loaded.errors;
    const size_t count = loaded.output.rfind(": ");
    if (count != std::string::npos) {
      scan.unfed = "sheets in the tray: " + std::to_string(std::stoi(loaded.output.substr(count + 2)) + 1) + "\n";
    }
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    scan.run = isistest::RunIsisScan(Arguments(mode, set, folder));
    for (const std::string& file : scantest::Names(folder)) scan.files.push_back(scantest::ReadImage(folder / file));
    return scan;
  }

  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
};

// The tone of a page against the page of the same sheet and window without the row's second
// option: the same, or moved as the added tone setting moves it.
void CompareTone(const std::string& mode, Options set, Option added, bool ownTone, const PageFigures& got,
                 const PageFigures& ref) {
  const Tone& g = got.tone;
  const Tone& r = ref.tone;
  SCOPED_TRACE("tone " + Describe(g) + "; without the option " + Describe(r));
  const bool bw = mode == "bw";
  auto both = [](double a, double b) { return a >= 0 && b >= 0; };
  if (ownTone && added == Option::kBrightness) {
    // Darker: the device's curve moves down in gray and colour, the level that cuts black from
    // white moves up in black and white, so that the print's edges and the grays turn black.
    if (bw) {
      EXPECT_LT(g.sheet, r.sheet - 1) << "brightness does not darken the page";
      EXPECT_NEAR(g.paper, r.paper, 6) << "the paper";
    } else {
      EXPECT_LT(g.ink, r.ink - 20) << "brightness does not darken the print";
      if (both(g.backing, r.backing)) {
        EXPECT_LT(g.backing, r.backing - 20) << "brightness does not darken the backing";
      }
      EXPECT_LE(g.paper, r.paper + 3) << "the paper lightens";
    }
    return;
  }
  if (ownTone && added == Option::kContrast) {
    if (bw) {
      // The steepest curve lifts the dark backing, but not the print, over the level of the cut.
      if (both(g.backing, r.backing) && DarkReadsWhite(set)) {
        EXPECT_GT(g.backing, 200) << "the backing does not read white";
      } else if (both(g.backing, r.backing)) {
        EXPECT_LT(g.backing, 60) << "the backing does not read black";
      }
      EXPECT_LT(g.ink, 60) << "the print does not stay black";
      EXPECT_NEAR(g.paper, r.paper, 6) << "the paper";
    } else {
      // Paper and print apart: the paper no darker, the print no lighter, the backing darker.
      EXPECT_GT(g.paper - g.ink, r.paper - r.ink + 10) << "contrast does not spread paper and print";
      EXPECT_GE(g.paper, r.paper - 3) << "the paper darkens";
      EXPECT_LE(g.ink, r.ink + 3) << "the print lightens";
      if (both(g.backing, r.backing)) {
        EXPECT_LT(g.backing, r.backing - 10) << "contrast does not darken the backing";
      }
    }
    return;
  }
  if (added == Option::kDropout) {
    // Read in red light: black print stays black and paper white; the device's curve for it is
    // its own, so the backing may differ.
    EXPECT_NEAR(g.paper, r.paper, 6) << "the paper";
    EXPECT_LE(g.ink, r.ink + 12) << "the print lightens";
    return;
  }
  EXPECT_NEAR(g.paper, r.paper, 6) << "the paper";
  EXPECT_NEAR(g.ink, r.ink, bw ? 30 : 12) << "the print";
  EXPECT_NEAR(g.sheet, r.sheet, bw ? 6 : 5) << "the sheet";
  if (both(g.backing, r.backing)) {
    EXPECT_NEAR(g.backing, r.backing, bw ? 30 : 10) << "the backing";
  }
}

TEST_P(ScanPairs, EachPageHasItsSizeAngleToneAndHoles) {
  const PairRow& row = GetParam();
  const Options set = row.Set();
  const std::vector<TraySheet> tray = TrayOf(set);
  ASSERT_FALSE(tray.front().description.empty());

  if (const Refusal* refusal = RefusalOf(row.mode, set)) {
    SCOPED_TRACE(refusal->why);
    const Scan scan = Run(row.mode, set, tray, "refused");
    EXPECT_EQ(scan.run.exitCode, isisscan::kExitUsage) << scan.run.out;
    EXPECT_TRUE(isistest::Has(scan.run, "refused") || isistest::Has(scan.run, "taken back")) << scan.run.out;
    EXPECT_TRUE(scan.files.empty()) << scan.files.size() << " files";
    EXPECT_EQ(simtest::RunSimulator({"--load=blank"}).output, scan.unfed) << "a sheet was fed";
    return;
  }

  const Options reference = row.Reference();
  const Scan before = Run(row.mode, reference, tray, "reference");
  const Scan after = Run(row.mode, set, tray, "options");
  ASSERT_EQ(after.run.exitCode, isisscan::kExitOk) << after.run.out;
  const std::vector<ExpectedPage> pages = PagesOf(tray, set), referencePages = PagesOf(tray, reference);
  ASSERT_EQ(after.files.size(), pages.size()) << "not the pages of the tray: " << after.run.out;
  const bool referenceWhole = before.run.exitCode == isisscan::kExitOk && before.files.size() == referencePages.size();
  EXPECT_TRUE(referenceWhole) << "without " << RowOf(row.Added()).name << ": " << before.run.out;

  std::vector<std::unique_ptr<SheetTruth>> truths;
  for (const TraySheet& sheet : tray) {
    truths.push_back(sheet.kind == SheetKind::kBlank ? nullptr : std::make_unique<SheetTruth>(sheet.spec));
  }
  const bool perWindow = RowOf(row.Added()).tone;
  for (size_t i = 0; i < pages.size(); ++i) {
    const ExpectedPage& page = pages[i];
    const TraySheet& sheet = tray[page.sheet];
    SCOPED_TRACE("page " + std::to_string(i + 1) + ": " + sheet.description + ", window " +
                 std::to_string(page.window));
    const ReadBack& file = after.files[i];
    ASSERT_TRUE(file.ok) << file.problem;
    EXPECT_EQ(file.samplesPerPixel, row.mode == "colour" ? 3u : 1u);
    if (sheet.kind == SheetKind::kBlank) continue;
    const auto number = static_cast<uint32_t>(page.sheet + 1);
    const PageFigures got = Measure(file, sheet, *truths[page.sheet], number, set, true);
    if (!got.located || !referenceWhole) continue;
    // The same sheet through the same window, or the first where the reference has one window.
    const auto same = std::find_if(referencePages.begin(), referencePages.end(), [&](const ExpectedPage& p) {
      return p.sheet == page.sheet && p.window == std::min(page.window, Has(reference, Option::kTwoWindows) ? 2 : 1);
    });
    ASSERT_NE(same, referencePages.end());
    const ReadBack& withoutIt = before.files[size_t(same - referencePages.begin())];
    const PageFigures ref = Measure(withoutIt, sheet, *truths[page.sheet], number, reference, false);
    if (!ref.located) {
      ADD_FAILURE() << "the page without " << RowOf(row.Added()).name << " shows no marks where they belong";
      continue;
    }
    std::printf("[ pairs ] %s page %zu: %u x %u; %s; without %s: %s\n", row.name.c_str(), i + 1, file.width,
                file.length, Describe(got.tone).c_str(), RowOf(row.Added()).name, Describe(ref.tone).c_str());
    // A tone is the first window's; a second window keeps its own.
    const bool ownTone = !perWindow || page.window == 1;
    if (sheet.kind == SheetKind::kLetter) CompareTone(row.mode, set, row.Added(), ownTone, got, ref);
    if (sheet.kind == SheetKind::kPatches) {
      // Red dropout reads the red patch (210 in red light) near the paper (about 240) and leaves
      // the green one, which red light reads as dark as the backing: white where black and white
      // shows the backing white.
      SCOPED_TRACE("paper " + std::to_string(got.patchPaper) + ", red " + std::to_string(got.red) + ", green " +
                   std::to_string(got.green));
      EXPECT_GT(got.red, got.patchPaper - 40) << "the red patch is not dropped";
      if (row.mode == "bw" && DarkReadsWhite(set)) {
        EXPECT_GT(got.green, 200) << "the green patch is not as white as the backing";
      } else {
        EXPECT_LT(got.green, got.patchPaper - 80) << "the green patch is dropped too";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ScanPairs, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<PairRow>& info) { return info.param.name; });

}  // namespace scanpairs
