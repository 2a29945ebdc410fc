// The page geometry, output and hole stages on A4 pages at 300 dpi, each beside a memcpy of the
// same bytes in the same run: scaling, mirror, the quarter turn, packing (bottom-up), the outline mask, the hole
// stage and the hole library itself. The pages are the simulator's punched sheet on the backing;
// the libraries come from the build's staged install tree in a sysroot of the program's own.
// Every stage's result is checked: a run whose stage failed or filled no hole reports an error.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSysroot.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"
#include "makerlibs/Kestrum/Kestrum.h"
#include "platform/library/Library.h"
#include "simulator/pages/PageGenerator.h"

namespace {

namespace fs = std::filesystem;

// A sysroot with the staged install tree, for the life of the program.
const bench::StagedSysroot kSysroot{M470_BENCH_STAGE};

// The punched A4 sheet on the backing, gray or colour, rendered once.
struct Page {
  // sync is the length of a line in bytes with its padding. The default spp of 1 is what the 1-bit
  // page relies on, as it never sets the field.
  int32_t width = 0, lines = 0, spp = 1, sync = 0;
  // Empty means not rendered yet; both page functions test this to do their work only once.
  std::vector<uint8_t> bytes;
};

// Keeps gray in slot 0 and colour in slot 1, and renders each at its first request. The pages are
// static, so the references stay valid.
const Page& PunchedPage(int32_t spp) {
  static Page pages[2];
  Page& page = pages[spp == 3];
  if (!page.bytes.empty()) return page;
  m470sim::pages::PageSpec spec;
  spec.document.kind = m470sim::pages::DocumentKind::PunchHoles;
  spec.format = spp == 3 ? m470sim::pages::PixelFormat::Rgb8 : m470sim::pages::PixelFormat::Gray8;
  const m470sim::pages::PageGenerator generator(spec);
  const std::vector<uint8_t> rendered = generator.RenderPage();
  page.width = static_cast<int32_t>(generator.Width());
  page.lines = static_cast<int32_t>(generator.Length());
  page.spp = spp;
  // Rounds a line up to a multiple of 4 bytes: a colour line of 2550 pixels has 7650 bytes and
  // would take 7652.
  page.sync = (page.width * spp + 3) / 4 * 4;
  page.bytes.assign(size_t(page.sync) * page.lines, 0);
  for (int32_t y = 0; y < page.lines; ++y) {
    // Copied line by line because the generator's lines may be shorter than the padded ones; the
    // bytes between stay zero.
    std::memcpy(page.bytes.data() + size_t(y) * page.sync, rendered.data() + size_t(y) * generator.LineBytes(),
                generator.LineBytes());
  }
  return page;
}

// A 1-bit page of the gray one (dark is a set bit).
const Page& OneBitPage() {
  // Derived from the gray page by threshold, so both show the same sheet and the same holes.
  static Page page;
  if (!page.bytes.empty()) return page;
  const Page& gray = PunchedPage(1);
  page.width = gray.width;
  page.lines = gray.lines;
  // Whole 32-bit words again: 2550 pixels need 319 bytes and would get 2581 / 32 = 80 words, or
  // 320 bytes.
  page.sync = (gray.width + 31) / 32 * 4;
  page.bytes.assign(size_t(page.sync) * page.lines, 0);
  for (int32_t y = 0; y < page.lines; ++y) {
    for (int32_t x = 0; x < page.width; ++x) {
      // The two pages have different pitches, so each index uses its own sync. Gray 127 sets the
      // bit, 128 leaves it clear.
      if (gray.bytes[size_t(y) * gray.sync + x] < 128) page.bytes[size_t(y) * page.sync + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return page;
}

// Makes a fresh image of the page. The page's sync is handed over, so the image has the same pitch
// and one memcpy is enough. A Page does not know its depth: bps must be 1 for the 1-bit page and 8
// for the others.
std::unique_ptr<CImageInfo> Image(const Page& page, int32_t bps) {
  auto image = std::make_unique<CImageInfo>(page.width, page.sync, page.lines, bps, page.spp, 0);
  std::memcpy(image->GetPtr(), page.bytes.data(), page.bytes.size());
  image->SetResolution(300, 300);
  // The bits are already set for dark, so only the marking may change. The two calls have to stay
  // together for that.
  if (bps == 1) {
    image->SetWhiteIsZero(true);
    image->Invert();  // the flag without turning the bits
  }
  return image;
}

// The driver and page record for one run. The stages write their settings into tip again on every
// pass, which is harmless because they set the same bits and values each time.
struct Setup {
  OxaDriverC driver;
  CTIP tip;
  Setup() {
    tip.Clear();
    tip.PhotometricInterpretation = 1;
    tip.XResolution = tip.YResolution = {300, 1};
    tip.NegaPosiPolarity = 1;
    tip.ScannerState = SS_FRONT_SIDE;
    tip.nFilterIndex = 1;
  }
};

using Stage = std::function<OxaDriverC::ImagePtr(Setup&, OxaDriverC::ImagePtr)>;

// Times one stage on a page; the clock runs only while the stage itself works.
void RunStage(benchmark::State& state, const Page& page, int32_t bps, const Stage& stage) {
  Setup setup;
  for (auto _ : state) {
    state.PauseTiming();
    auto image = Image(page, bps);
    // Set anew for each pass, so that a pass starts from the page's own size whatever the one
    // before left in the record.
    setup.tip.AddScaleWidth = page.width;
    setup.tip.AddScaleLength = page.lines;
    state.ResumeTiming();
    image = stage(setup, std::move(image));
    // A null image is how a stage shows failure; the break is needed because SkipWithError does
    // not end a range-based loop.
    if (!image) {
      state.SkipWithError("the stage returned no image");
      break;
    }
    benchmark::DoNotOptimize(image.get());
    state.PauseTiming();
    image.reset();
    state.ResumeTiming();
  }
  // The input's bytes, padding included. Stretch200 produces four times the pixels but is still
  // counted by the page it was given.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.bytes.size()));
}

// Copies the same bytes as the stages are counted by, so the rates can be compared directly.
void Memcpy(benchmark::State& state, const Page& page) {
  std::vector<uint8_t> target(page.bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), page.bytes.data(), page.bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.bytes.size()));
}

// The library alone, as its wrapper calls it; both holes of the sheet must be filled.
void Kestrum(benchmark::State& state, const Page& page) {
  auto loaded = platform::library::Library::Load("Shared Files", "Kestrum.dll");
  if (!loaded) {
    state.SkipWithError("Kestrum.dll is not installed");
    return;
  }
  // Has to outlive hole1, which points into the loaded library.
  platform::library::Library library = loaded.Take();
  auto* hole1 = library.Resolve<KestrumDeleteHole1Fn>("ImgDeleteHole1");
  // The library fills the holes in place, so it gets a working copy and the shared page stays
  // punched. The block below points into this buffer, which therefore must not be resized.
  std::vector<uint8_t> work(page.bytes.size());
  const KestrumHoleOptions options{.Size = sizeof(KestrumHoleOptions), .Level = 128, .Extended = 0};
  const KestrumImage block{.Buffer = work.data(), .Width = page.width, .Height = page.lines, .Pitch = page.sync,
                           .Size = uint32_t(work.size()), .Resolution = 300, .Bits = uint32_t(8 * page.spp), .Order = 0};
  for (auto _ : state) {
    state.PauseTiming();
    // Restored before each call, outside the time: after a pass the holes are filled, and the next
    // one would no longer find the two it is checked for.
    std::memcpy(work.data(), page.bytes.data(), work.size());
    state.ResumeTiming();
    const int32_t filled = hole1(&block, nullptr, &options);
    if (filled != 2) {
      state.SkipWithError(("the library filled " + std::to_string(filled) + " holes, not 2").c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.bytes.size()));
}

// Takes the scale as fractions, separately across and down: {3, 2} is 150 percent and {3, 4} is 75
// percent.
OxaDriverC::ImagePtr Stretch(Setup& s, OxaDriverC::ImagePtr image, TipRational across, TipRational down) {
  s.tip.ImageWidthPercentage = across;
  s.tip.ImageLengthPercentage = down;
  return s.driver.FltStretch(std::move(image), &s.tip, kPageFlags, nullptr);
}

// A name may appear twice, since the kind of page is added to it on registration. Entries with bps
// 1 run on the 1-bit page, so their spp has to be 1.
const struct {
  const char* name;
  int32_t bps, spp;
  Stage stage;
} kStages[] = {
    {"Stretch200", 8, 1, [](Setup& s, OxaDriverC::ImagePtr i) { return Stretch(s, std::move(i), {2, 1}, {2, 1}); }},
    {"Stretch50", 8, 1, [](Setup& s, OxaDriverC::ImagePtr i) { return Stretch(s, std::move(i), {1, 2}, {1, 2}); }},
    {"Stretch150x75", 8, 1, [](Setup& s, OxaDriverC::ImagePtr i) { return Stretch(s, std::move(i), {3, 2}, {3, 4}); }},
    {"Mirror", 8, 1,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.ScannerState |= SS_MIRROR;
       return s.driver.FltMirror(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"Mirror", 8, 3,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.ScannerState |= SS_MIRROR;
       return s.driver.FltMirror(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"PackingBottomUp", 1, 1,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.BottomUp(1);
       return s.driver.FLTPacking(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"PackingBottomUp", 8, 3,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.BottomUp(1);
       return s.driver.FLTPacking(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"Rotate90", 8, 1,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.ScannerState |= SS_ROTATE90;
       return s.driver.FltRotate90(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"Rotate90", 1, 1,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.ScannerState |= SS_ROTATE90;
       return s.driver.FltRotate90(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"Mask", 8, 1,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.CropDetect = 1;
       return s.driver.FltMask(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"DeleteHole", 8, 1,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       // Assigned, not added, so these two are the only bits of ScannerState2 that are set.
       s.tip.ScannerState2 = SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE;
       return s.driver.FltDeleteHole(std::move(i), &s.tip, nullptr);
     }},
    {"DeleteHole", 8, 3,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.ScannerState2 = SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE;
       return s.driver.FltDeleteHole(std::move(i), &s.tip, nullptr);
     }},
};

// Depth is tested first, so a 1-bit page is "1bit" whatever its spp; 8 bits give "gray" for one
// sample and "colour" for three.
std::string Kind(int32_t bps, int32_t spp) { return bps == 1 ? "1bit" : spp == 1 ? "gray" : "colour"; }

// Runs before main, as the constant's initialiser, and only registers. The pages are asked for
// inside the lambdas, so a sheet is rendered only when a benchmark that needs it is run.
const bool kRegistered = [] {
  for (int32_t spp : {1, 3}) {
    benchmark::RegisterBenchmark(("memcpy/" + Kind(8, spp)).c_str(),
                                 [=](benchmark::State& s) { Memcpy(s, PunchedPage(spp)); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Kestrum/" + Kind(8, spp)).c_str(),
                                 [=](benchmark::State& s) { Kestrum(s, PunchedPage(spp)); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("memcpy/1bit", [](benchmark::State& s) { Memcpy(s, OneBitPage()); })
      ->Unit(benchmark::kMillisecond);
  for (const auto& k : kStages) {
    // Local copies for the lambda, which captures by value and is called long after this loop has
    // ended.
    const Stage stage = k.stage;
    const int32_t bps = k.bps, spp = k.spp;
    benchmark::RegisterBenchmark((std::string(k.name) + "/" + Kind(bps, spp)).c_str(), [=](benchmark::State& s) {
      // The page is fetched as an argument, so any rendering is over before RunStage starts its
      // timed loop.
      RunStage(s, bps == 1 ? OneBitPage() : PunchedPage(spp), bps, stage);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

// Expands to a main function, so it belongs in the global namespace.
BENCHMARK_MAIN();
