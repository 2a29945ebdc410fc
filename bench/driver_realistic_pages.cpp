// The driver's clean-up and geometry stages and the blank test on realistic A4 pages at 300 dpi, in
// gray, colour and 1 bit, each beside memcpy of the same page in the same run: the simulator's
// article (text in columns, a ruled table, photographs) punched with two holes at its left edge and
// turned by 4 degrees on the backing, and a blank sheet with the print of its other side showing
// through. The sheet lies on a page ten inches across, so that its turned corners stay on the page.
// Every page is rendered once, outside the time; each call gets a fresh copy, made outside the time.
//
// Stages: hole removal, deskew (by the device's corner record and by the measured slant), automatic
// size, the two together, the blank test as the scan runs it on a sheet read whole (the page brought
// to 100 dpi and its dots counted) on the blank sheet and on the article, binarisation (plain and
// text-enhanced), the text direction on the upright article, and the whole pass of a side: the blank
// test, then the page filter with hole removal, deskew by the record and automatic size (and
// binarisation for 1 bit, from the gray reading).
//
// Reported: "ms" the stage's CPU time per page, all threads of the process (the hole and rotation
// libraries work on several); "first ms" that of the first call, apart (it loads the libraries and
// makes their memory); "faults" the page faults within the stage per page after the first call;
// "copy ms" memcpy of the page, "x copy" the ratio of the two. Every result
// is checked (holes filled, sizes found, blank or not as the sheet is, the direction upright); a
// stage that fails ends its benchmark with an error, and only pages that came through count.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchSysroot.h"
#include "bench/DriverPages.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/DriverMembersC.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/scan/BlankSkipImage.h"
#include "driver/scan/BlankSkipParams.h"
#include "simulator/pages/PageGenerator.h"

namespace {

using bench::DriverImagePtr;
using bench::DriverPage;
using bench::StageSetup;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;

// A sysroot with the staged install tree (the driver's image libraries), for the life of the program.
const bench::StagedSysroot kSysroot{M470_BENCH_STAGE};

constexpr uint32_t kDpi = 300;
constexpr double kSkewDegrees = 4;
constexpr uint8_t kShowThrough = 20;  // levels below the paper
// A hole 12 mm in from the edge reaches the article's 15 mm margin from 6 mm across: 8 mm holes are
// punched into the photograph beside them, one dark shape with it, as users' punches leave them.
constexpr double kHoleMm = 8;
// The scan's blank test: the sheet's border left out (5 mm at 100 dpi), the dark level, and the
// driver's default slice.
constexpr int32_t kSheetBorder = 20;
constexpr int32_t kBlankLevel = 128;
// A filled hole's centre: well above the backing (40), near the paper (235).
constexpr int32_t kFilledLevel = 150;

enum class Sheet { Article, ShowThroughBlank, UprightArticle };

PageSpec SheetSpec(Sheet sheet) {
  PageSpec spec;
  spec.xres = spec.yres = kDpi;
  if (sheet == Sheet::UprightArticle) {
    spec.document.kind = DocumentKind::Article;
    return spec;
  }
  spec.angleDegrees = kSkewDegrees;
  spec.imageWidth = 10 * kDpi;
  spec.offsetXmm = 22;
  spec.offsetYmm = 15;
  if (sheet == Sheet::Article) {
    spec.document.kind = DocumentKind::Article;
    spec.holes = {.count = 2, .edge = m470sim::pages::HoleEdge::Left, .diameterMm = kHoleMm};
  } else {
    spec.document.kind = DocumentKind::Blank;
    spec.document.through = kShowThrough;
  }
  return spec;
}

const DriverPage& ThePage(Sheet sheet, int32_t bits) {
  static std::map<std::pair<Sheet, int32_t>, std::unique_ptr<DriverPage>> pages;
  auto& slot = pages[{sheet, bits}];
  if (slot) return *slot;
  slot = std::make_unique<DriverPage>();
  DriverPage& page = *slot;
  try {
    if (sheet == Sheet::UprightArticle) {
      // Cut from its page a few pixels inside the sheet's edges, as deskew and automatic size leave it.
      PageSpec spec = SheetSpec(sheet);
      spec.format = bench::RenderFormat(bits);
      spec.inkTruth = false;
      const PageGenerator generator(spec);
      page.bits = bits;
      page.truth = generator.Truth();
      constexpr int32_t kInset = 4;
      page.width = page.truth.width - 2 * kInset;
      page.length = page.truth.height - 2 * kInset;
      bench::FillDriverPage(page, generator, generator.RenderPage(), page.truth.left + kInset, page.truth.top + kInset);
      return page;
    }
    bench::RenderDriverPage(page, SheetSpec(sheet), bits);
  } catch (const std::exception& e) {
    page.problem = std::string("the simulator makes no page: ") + e.what();
    return page;
  }
  const auto& t = page.truth;
  if (t.marginLeft <= 0 || t.marginTop <= 0 || t.marginRight <= 0 || t.marginBottom <= 0) {
    page.problem = "the turned sheet does not lie on the page";
  } else if (sheet == Sheet::Article && t.holes.size() != 2) {
    page.problem = "the article has " + std::to_string(t.holes.size()) + " holes, not 2";
  }
  return page;
}

// The level of the pixel at a hole's centre (colour: green; 1 bit: 0 black, 255 white).
int32_t LevelAt(const CImageInfo& image, const m470sim::pages::PointF& p) {
  const int32_t x = static_cast<int32_t>(p.x), y = static_cast<int32_t>(p.y);
  const uint8_t* line = image.GetPtr() + size_t(y) * size_t(image.Sync());
  if (image.Bpp() == 1) {
    const bool set = line[x / 8] & (0x80 >> (x % 8));
    return set == image.IsWhiteIsZero() ? 0 : 255;
  }
  return image.Bpp() == 24 ? line[3 * x + 1] : line[x];
}

DriverImagePtr DeleteHoles(StageSetup& s, const DriverPage& page, DriverImagePtr image, std::string& problem) {
  try {
    image = s.driver.FltDeleteHole(std::move(image), &s.tip, nullptr);
  } catch (int32_t code) {
    problem = "hole removal failed: " + std::to_string(code);
    return nullptr;
  }
  if (!image) {
    problem = "hole removal gave no image";
    return nullptr;
  }
  for (const auto& hole : page.truth.holes) {
    if (const int32_t level = LevelAt(*image, hole.centre); level < kFilledLevel) {
      problem = "a hole was left unfilled: level " + std::to_string(level) + " at its centre";
      return nullptr;
    }
  }
  return image;
}

// The scan's blank test on a sheet read whole: its kept lines brought to 100 dpi without the
// backing, the dark dots counted against the default slice's threshold.
struct BlankTest {
  std::vector<uint8_t> kept;  // the side's lines, as the page buffer keeps them
  CLargeBuffer buffer;
  KeptPageLayoutC layout;

  explicit BlankTest(const DriverPage& page) : kept(page.bytes) {
    buffer.Attach(kept.data(), static_cast<uint32_t>(kept.size()));
    layout.width = page.width;
    layout.lineBytes = page.pitch;
    layout.bitsPerSample = page.bits == 1 ? 1 : 8;
    layout.samplesPerPixel = page.bits == 24 ? 3 : 1;
    layout.whiteIsZero = page.bits == 1;
    layout.xResolution = layout.yResolution = page.dpi;
  }
  // Blank or not; false with the problem when the test could not look at the page.
  bool Run(OxaDriverC& driver, bool& blank, std::string& problem) {
    BlankSkipParamsC& params = driver.Members()->m_Spine.m_BlankSkipParams;
    const BlankImageResult made = MakeBlankTestImage(buffer, layout, kSheetBorder, params.Work);
    if (made != BlankImageResult::Made) {
      problem = made == BlankImageResult::NoPaper ? "the blank test sees no paper" : "the blank test cannot read the page";
      return false;
    }
    BlankImageWorkC& work = params.Work;
    CImageInfo image(work.width, work.width, work.height, 8, 1, 0, work.gray.data(),
                     static_cast<uint32_t>(work.gray.size()));
    image.SetResolution(BlankImageWorkC::kResolution, BlankImageWorkC::kResolution);
    image.MarkWhiteIsZero(false);
    blank = driver.IsBlankPage(&image, 0, kBlankLevel, BlankSkipThreshold(params, params.Default));
    return true;
  }
};

// The blank test alone: the sheet must come out as it is (blank, or not).
bool CheckBlank(StageSetup& s, BlankTest& test, bool expectBlank, std::string& problem) {
  bool blank = false;
  if (!test.Run(s.driver, blank, problem)) return false;
  if (blank == expectBlank) return true;
  problem = expectBlank ? "the blank sheet with show-through was kept as not blank" : "the article was found blank";
  return false;
}

DriverImagePtr Binarize(StageSetup& s, const DriverPage& page, DriverImagePtr image, std::string& problem) {
  DriverImagePtr out = s.driver.FltBinarize(std::move(image), &s.tip, kPageFlags, nullptr, 0);
  if (!out) {
    problem = "binarisation ended in an error";
  } else if (out->Bpp() != 1 || out->Width() != page.width || out->Height() != page.length) {
    problem = "binarisation gave " + std::to_string(out->Bpp()) + " bits, " + bench::SizeText(*out);
  } else {
    return out;
  }
  return nullptr;
}

// The page filter of a side with hole removal, deskew by the record and automatic size.
DriverImagePtr PagePass(StageSetup& s, const DriverPage& page, DriverImagePtr image, std::string& problem) {
  DriverImagePtr out;
  try {
    out = s.driver.PageFilterProcess(std::move(image), &s.tip, nullptr, nullptr);
  } catch (int32_t code) {
    problem = "the page filter failed: " + std::to_string(code);
    return nullptr;
  }
  if (!out) {
    problem = "the page filter gave no image";
  } else if (!s.tip.IsSkewCorrect()) {
    problem = "deskew failed and took the clip";
  } else if (!bench::NearSize(out->Width(), page.truth.paperWidth) ||
             !bench::NearSize(out->Height(), page.truth.paperLength)) {
    problem = "the page came out " + bench::SizeText(*out) + ", not the paper's size";
  } else if ((s.tip.TrueBitsPerSample == 1) != (out->Bpp() == 1)) {
    problem = "the page came out with " + std::to_string(out->Bpp()) + " bits a pixel";
  } else {
    return out;
  }
  return nullptr;
}

enum class Kind { Stage, Blank, WholePass };

struct Stage {
  const char* name;
  Kind kind;
  Sheet sheet;
  bench::StageCall call;   // Kind::Stage and Kind::WholePass
  uint32_t state, state2;  // the page record's (set before the time starts)
  std::vector<int32_t> bits;
  int32_t textMode = -1;  // binarisation: the text-enhanced mode, or -1 for the plain one
};

constexpr uint32_t kHoles = SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE;
constexpr uint32_t kGeometry = SS_SKEW_CORRECT | SS_AUTO_SIZE;

const Stage kStages[] = {
    {"DeleteHole", Kind::Stage, Sheet::Article, DeleteHoles, 0, kHoles, {8, 24}},
    {"Deskew/record", Kind::Stage, Sheet::Article, bench::DeskewStep, SS_SKEW_CORRECT, SS2_IMAGE_ROT, {8, 24, 1}},
    {"Deskew/slant", Kind::Stage, Sheet::Article, bench::DeskewStep, SS_SKEW_CORRECT, 0, {8, 24, 1}},
    {"AutoSize", Kind::Stage, Sheet::Article, bench::AutoSizeStep, SS_AUTO_SIZE, 0, {8, 24, 1}},
    {"Deskew+AutoSize/record", Kind::Stage, Sheet::Article, bench::GeometryStep, kGeometry, SS2_IMAGE_ROT, {8, 24, 1}},
    {"Deskew+AutoSize/slant", Kind::Stage, Sheet::Article, bench::GeometryStep, kGeometry, 0, {8, 24, 1}},
    {"BlankTest/show-through blank", Kind::Blank, Sheet::ShowThroughBlank, nullptr, 0, 0, {8, 24, 1}},
    {"BlankTest/article", Kind::Blank, Sheet::Article, nullptr, 0, 0, {8, 24, 1}},
    {"Binarize/plain", Kind::Stage, Sheet::Article, Binarize, 0, 0, {8}},
    {"Binarize/text-enhanced", Kind::Stage, Sheet::Article, Binarize, SS_TEXT_ENHANCED, 0, {8}, 0},
    {"Direction", Kind::Stage, Sheet::UprightArticle, bench::DirectionStep, SS_RECOGNIZE_DIRECTION, 0, {8, 24, 1}},
    {"WholePass", Kind::WholePass, Sheet::Article, PagePass, kGeometry, SS2_IMAGE_ROT | kHoles, {8, 24, 1}},
};

// The page record as the stage's side has it. 1 bit from a binarising pass is read in gray.
void SetPage(StageSetup& setup, const DriverPage& page, const Stage& stage, bool binarise) {
  setup.Page(page, stage.state, stage.state2);
  setup.tip.nFilterIndex = 1;
  if (binarise || stage.call == Binarize) {
    setup.tip.PhotometricInterpretation = 0;
    setup.tip.TrueBitsPerSample = 1;
    setup.tip.TrueSamplesPerPixel = 1;
  }
  if (stage.textMode >= 0) setup.tip.TextEnhancedMode = stage.textMode;
}

void RunStage(benchmark::State& state, const Stage& stage, int32_t bits) {
  // A 1-bit side of the whole pass is read in gray and binarised on the way.
  const bool binarise = stage.kind == Kind::WholePass && bits == 1;
  const DriverPage& page = ThePage(stage.sheet, binarise ? 8 : bits);
  if (!page.problem.empty()) return state.SkipWithError(page.problem.c_str());
  StageSetup setup;
  BlankTest blankTest(page);
  int64_t faults = 0;  // within the stage, all calls
  // One call: its seconds, or a negative number with the problem.
  const auto call = [&](std::string& problem) {
    DriverImagePtr image = stage.kind == Kind::Blank ? nullptr : bench::DriverImage(page);
    SetPage(setup, page, stage, binarise);
    bool ok = true;
    const int64_t faultsAtStart = bench::PageFaults();
    const double start = bench::ProcessSeconds();
    if (stage.kind != Kind::Stage) ok = CheckBlank(setup, blankTest, stage.sheet == Sheet::ShowThroughBlank, problem);
    if (ok && stage.kind != Kind::Blank) {
      image = stage.call(setup, page, std::move(image), problem);
      ok = image != nullptr;
    }
    const double spent = bench::ProcessSeconds() - start;
    faults += bench::PageFaults() - faultsAtStart;
    benchmark::DoNotOptimize(image.get());
    return ok ? spent : -1.0;
  };
  // The first call loads the libraries and makes their memory and threads; it is shown apart, as a
  // batch's first page pays it.
  std::string problem;
  const double first = call(problem);
  const int64_t firstFaults = faults;
  if (first < 0) return state.SkipWithError(problem.c_str());
  double seconds = 0;
  for (auto _ : state) {
    const double spent = call(problem);
    if (spent < 0) return state.SkipWithError(problem.c_str());
    state.SetIterationTime(spent);
    seconds += spent;
  }
  state.counters["faults"] = static_cast<double>(faults - firstFaults) / static_cast<double>(state.iterations());
  state.counters["first ms"] = first * 1e3;
  state.counters["ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
  bench::CountAgainstMemcpy(state, seconds, page.bytes);
}

// memcpy of the page alone, for the table.
void Memcpy(benchmark::State& state, int32_t bits) {
  const DriverPage& page = ThePage(Sheet::Article, bits);
  if (!page.problem.empty()) return state.SkipWithError(page.problem.c_str());
  std::vector<uint8_t> copy(page.bytes);  // its memory touched before the time
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ProcessSeconds();
    std::memcpy(copy.data(), page.bytes.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const double spent = bench::ProcessSeconds() - start;
    state.SetIterationTime(spent);
    seconds += spent;
  }
  state.counters["ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bytes.size()));
}

const bool kRegistered = [] {
  for (const int32_t bits : {8, 24, 1}) {
    benchmark::RegisterBenchmark(("memcpy/" + bench::BitsKind(bits)).c_str(),
                                 [bits](benchmark::State& s) { Memcpy(s, bits); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const Stage& stage : kStages) {
    for (const int32_t bits : stage.bits) {
      const std::string name = std::string(stage.name) + "/" + bench::BitsKind(bits);
      benchmark::RegisterBenchmark(name.c_str(), [&stage, bits](benchmark::State& s) { RunStage(s, stage, bits); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
