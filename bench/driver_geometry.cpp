// The page filter's geometry stages on A4 text sheets at 300 dpi, each as the driver runs it and
// beside a memcpy of the same page in the same run ("copy ms", "x copy"): the whole geometry step
// (deskew by the device's corner record or by the measured slant, then automatic size), deskew alone
// in the window's size, automatic size alone, the text direction on an upright letter, and the image
// library's frame detection and clip that automatic size calls. The text sheet lies turned by 4 degrees
// on the backing of a page ten inches across, so that its turned corners lie on the page (on the
// device's 8.5 inches an A4 sheet at 4 degrees reaches past the edge and deskew takes the clip).
// Gray, colour and 1 bit (the gray page thresholded, a set bit black) wherever the stage takes it.
// The time is the CPU time of the whole process (the rotation libraries work on several threads);
// a fresh copy of the page is made before each call, outside the time. Every result is checked; a
// stage that fails, falls back to the clip or misses the sheet ends its benchmark with an error, and
// only pages that came through are counted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchSysroot.h"
#include "bench/DriverPages.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/PipelineStages.h"
#include "simulator/pages/PageGenerator.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using ImagePtr = OxaDriverC::ImagePtr;

// A sysroot with the staged install tree (the driver's image libraries), for the life of the program.
const bench::StagedSysroot kSysroot{M470_BENCH_STAGE};

constexpr int32_t kDpi = 300;
constexpr double kSkewDegrees = 4;

using Page = bench::DriverPage;
using Setup = bench::StageSetup;
using bench::BitsKind;

// The A4 text sheet turned by 4 degrees on the backing, the whole page.
const Page& SkewedPage(int32_t bits) {
  static std::map<int32_t, std::unique_ptr<Page>> pages;
  auto& slot = pages[bits];
  if (slot) return *slot;
  slot = std::make_unique<Page>();
  Page& page = *slot;
  PageSpec spec;
  spec.xres = spec.yres = kDpi;
  spec.angleDegrees = kSkewDegrees;
  spec.imageWidth = 10 * kDpi;
  spec.offsetXmm = 22;
  spec.offsetYmm = 15;
  spec.document.kind = DocumentKind::Text;
  bench::RenderDriverPage(page, spec, bits);
  const PageTruth& t = page.truth;
  if (t.marginLeft <= 0 || t.marginTop <= 0 || t.marginRight <= 0 || t.marginBottom <= 0) {
    page.problem = "the turned sheet does not lie on the page";
  }
  return page;
}

// An A4 letter (set ragged right, as the direction library needs: it leaves justified text
// unrecognised, and the plain text sheet's lines all end within 2.5 mm of its margin) upright, cut
// from its page a few pixels inside its edges: the page the direction is recognised on after
// deskew and automatic size.
const Page& UprightSheet(int32_t bits) {
  static std::map<int32_t, std::unique_ptr<Page>> pages;
  auto& slot = pages[bits];
  if (slot) return *slot;
  slot = std::make_unique<Page>();
  Page& page = *slot;
  PageSpec spec;
  spec.xres = spec.yres = kDpi;
  spec.document.kind = DocumentKind::Letter;
  spec.format = bench::RenderFormat(bits);
  const PageGenerator generator(spec);
  page.bits = bits;
  page.truth = generator.Truth();
  const PageTruth& t = page.truth;
  constexpr int32_t kInset = 4;
  page.width = t.width - 2 * kInset;
  page.length = t.height - 2 * kInset;
  bench::FillDriverPage(page, generator, generator.RenderPage(), t.left + kInset, t.top + kInset);
  return page;
}

// The library through the driver's wrapper, as automatic size calls it on a 1-bit page or with
// frame detection. A code thrown, or a result that is not the sheet, fails the call.
ImagePtr DetectWaku(Setup&, const Page& page, ImagePtr image, std::string& problem) {
  try {
    CDetectWidth detect(false);
    detect.SetDefault({.left = 0, .top = 0, .width = image->Width(), .height = image->Height()});
    detect.SetLevels(2000, 2000);
    const DetectRect found = detect.Detect(*image->GetInfo());
    if (detect.Failed()) {
      problem = "DetectWaku could not look at the page";
    } else if (!bench::NearSize(found.width, page.truth.width) || !bench::NearSize(found.height, page.truth.height)) {
      problem = "DetectWaku found " + bench::AreaText(found.width, found.height) + ", not " + bench::SheetAreaText(page);
    } else {
      return image;
    }
  } catch (int32_t code) {
    problem = "DetectWaku: " + std::to_string(code);
  }
  return nullptr;
}

// The sheet's area copied out of the page into an image of its size, as automatic size cuts it;
// the destination is made once per page, before the first timed call.
CImageInfo& ClipDestination(const Page& page) {
  static std::map<const Page*, std::unique_ptr<CImageInfo>> targets;
  auto& target = targets[&page];
  if (!target) {
    target = std::make_unique<CImageInfo>(page.truth.width, page.truth.height, page.bits == 1 ? 1 : 8,
                                          page.bits == 24 ? 3 : 1, 0);
  }
  return *target;
}

ImagePtr ClipView(Setup&, const Page& page, ImagePtr image, std::string& problem) {
  try {
    CClipImage clip;
    clip.SetPosition(0, 0);
    clip.SetSourceRect(page.truth.left, page.truth.top, page.truth.width, page.truth.height);
    const int32_t result = clip.Process(ClipDestination(page), *image);
    if (result == 0) return image;
    problem = "ClipView gave " + std::to_string(result);
  } catch (int32_t code) {
    problem = "ClipView: " + std::to_string(code);
  }
  return nullptr;
}

struct Stage {
  const char* name;
  bench::StageCall call;
  uint32_t state, state2;  // the page record's (set before the time starts)
  bool upright;            // on the upright letter, else on the skewed page
};

// Each in gray, colour and 1 bit: every stage takes all three.
const Stage kStages[] = {
    {"FLTSkewCorrection/record+size", bench::GeometryStep, SS_SKEW_CORRECT | SS_AUTO_SIZE, SS2_IMAGE_ROT, false},
    {"FLTSkewCorrection/slant+size", bench::GeometryStep, SS_SKEW_CORRECT | SS_AUTO_SIZE, 0, false},
    {"FltDeskew/record", bench::DeskewStep, SS_SKEW_CORRECT, SS2_IMAGE_ROT, false},
    {"FltDeskew/slant", bench::DeskewStep, SS_SKEW_CORRECT, 0, false},
    {"FltAutoSize", bench::AutoSizeStep, SS_AUTO_SIZE, 0, false},
    {"RunDirectionRecognition", bench::DirectionStep, SS_RECOGNIZE_DIRECTION, 0, true},
    {"DetectWaku", DetectWaku, 0, 0, false},
    {"ClipView", ClipView, 0, 0, false},
};

void RunStage(benchmark::State& state, const Page& page, const Stage& stage) {
  if (!page.problem.empty()) return state.SkipWithError(page.problem.c_str());
  if (stage.call == ClipView) ClipDestination(page);
  Setup setup;
  double seconds = 0;
  for (auto _ : state) {
    ImagePtr image = bench::DriverImage(page);
    setup.Page(page, stage.state, stage.state2);
    std::string problem;
    const double start = bench::ProcessSeconds();
    ImagePtr out = stage.call(setup, page, std::move(image), problem);
    const double spent = bench::ProcessSeconds() - start;
    state.SetIterationTime(spent);
    if (!out) {
      state.SkipWithError(problem.c_str());
      return;
    }
    seconds += spent;
    benchmark::DoNotOptimize(out.get());
  }
  // Every page came through: the bytes of each count.
  bench::CountAgainstMemcpy(state, seconds, page.bytes);
}

const bool kRegistered = [] {
  for (const Stage& stage : kStages) {
    for (const int32_t bits : {8, 24, 1}) {
      const std::string name = std::string(stage.name) + "/" + BitsKind(bits);
      benchmark::RegisterBenchmark(name.c_str(), [&stage, bits](benchmark::State& s) {
        RunStage(s, stage.upright ? UprightSheet(bits) : SkewedPage(bits), stage);
      })->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
