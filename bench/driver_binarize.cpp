// The binarisation, dot-erase, blank-test and side-join stages on an A4 letter at 300 dpi
// (2480 x 3508, the simulator's typeset letter), each beside a memcpy of the same gray page in the
// same run; and the libraries behind them called directly on the same page. The stages run with
// the libraries of the build's staged install tree in a sysroot of their own. Every stage's image
// and every library's result is checked; a failure ends the benchmark with an error.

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
#include "driver/core/DriverMembersC.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"
#include "makerlibs/lumlib32/LumLib32.h"
#include "makerlibs/mirvane/MirvaneEx.h"
#include "makerlibs/roruz/RorUz.h"
#include "platform/library/Library.h"
#include "simulator/pages/PageGenerator.h"

namespace {

namespace fs = std::filesystem;

// At 300 dpi the 210 mm of A4 make 2480 pixels. The value has to stay a multiple of 4: the gray
// page is copied in one block and described to the libraries with a pitch of kWidth, which leaves
// no room for padding.
constexpr int32_t kWidth = 2480;
constexpr int32_t kLines = 3508;

// A sysroot with the staged install tree, for the life of the program.
const bench::StagedSysroot kSysroot{M470_BENCH_STAGE};

// The letter, gray, lines of kWidth bytes (a 4-byte pitch already), and the same page binarised
// (white-is-zero, lines of 312 bytes).
struct Pages {
  std::vector<uint8_t> gray, bits;
  // One bit a pixel needs 310 bytes for 2480 pixels; rounding up to whole 32-bit words gives 2511
  // / 32 = 78 words, so 312 bytes with two of padding. The initialiser runs before the
  // constructor's body, which already uses the value.
  int32_t bitSync = (kWidth + 31) / 32 * 4;
  Pages() {
    m470sim::pages::PageSpec spec;
    spec.document.kind = m470sim::pages::DocumentKind::Letter;
    spec.paperWidthMm = 210.0;
    spec.paperLengthMm = 297.0;
    spec.offsetXmm = spec.offsetYmm = 0.0;
    spec.imageWidth = kWidth;
    spec.imageLength = kLines;
    const m470sim::pages::PageGenerator page(spec);
    gray = page.RenderPage();
    // Everything starts as zero, which is white here, so the loop only has to set the dark pixels
    // and the padding at the end of each line stays white.
    bits.assign(size_t(bitSync) * kLines, 0);
    for (int32_t y = 0; y < kLines; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        // Gray 127 becomes black and 128 stays white. The leftmost pixel is the highest bit: x =
        // 10 falls in byte 1 with the mask 0x80 >> 2 = 0x20.
        if (gray[size_t(y) * kWidth + x] < 128) bits[size_t(y) * bitSync + x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
};
// The pages are rendered on the first call and shared read-only by all benchmarks after that.
// Callers ask for them ahead of their timed loop, so that the rendering is not measured.
const Pages& ThePages() {
  static const Pages pages;
  return pages;
}

std::unique_ptr<CImageInfo> GrayImage() {
  auto image = std::make_unique<CImageInfo>(kWidth, kLines, 8, 1, 0);
  // One copy for the whole page works only while the image's own lines lie kWidth bytes apart, as
  // they do in the rendered page.
  std::memcpy(image->GetPtr(), ThePages().gray.data(), ThePages().gray.size());
  image->SetResolution(300, 300);
  return image;
}
std::unique_ptr<CImageInfo> BitImage() {
  auto image = std::make_unique<CImageInfo>(kWidth, kLines, 1, 1, 0);
  std::memcpy(image->GetPtr(), ThePages().bits.data(), ThePages().bits.size());
  image->SetResolution(300, 300);
  // Pages sets a bit for a dark pixel, so the image has to be marked to match; otherwise its black
  // and white would be read the other way round.
  image->MarkWhiteIsZero(true);
  return image;
}

// The driver and the page record a stage works with. One Setup serves all passes of a run, so
// whatever a stage leaves in it is still there on the next pass.
struct Setup {
  OxaDriverC driver;
  CTIP tip;
  Setup() {
    tip.Clear();
    tip.PhotometricInterpretation = 0;
    tip.TrueBitsPerSample = 1;
    tip.TrueSamplesPerPixel = 1;
    // Resolutions are fractions, 300 / 1 here, and agree with the 300 dpi set on the images.
    tip.XResolution = tip.YResolution = {300, 1};
    tip.ImageWidth = kWidth;
    tip.ImageLength = kLines;
    tip.ScannerState = SS_FRONT_SIDE;
    tip.nFilterIndex = 1;
  }
  // Writes the dot-erase mode straight into the driver's members, together with the flag that goes
  // with it. To be called from a case's prepare step, before the timed loop.
  void Gomi(int32_t mode) {
    driver.Members()->m_GomiEraseMode = mode;
    driver.Members()->m_GomiEraseModeRead = true;
  }
};

using ImagePtr = OxaDriverC::ImagePtr;
// One measured stage: prepare adjusts the Setup once before the loop, and run is the part that is
// timed.
struct StageCase {
  const char* name;
  // Picks both the input image and the byte count for the throughput, so it must agree with what
  // the stage accepts.
  bool grayInput;
  std::function<void(Setup&)> prepare;
  // Takes the image over and hands back the result; a null pointer counts as failure.
  std::function<ImagePtr(Setup&, ImagePtr)> run;
};

// Shared by the four FltBinarize cases, which differ only in what their prepare step wrote into
// the page record.
ImagePtr Binarize(Setup& s, ImagePtr i) { return s.driver.FltBinarize(std::move(i), &s.tip, kPageFlags, nullptr, 0); }

// The registered benchmarks keep references into this table, so it has to live as long as the
// program. The text-enhanced cases choose their path by TextEnhancedMode 0, 1 and 3; the one named
// "text mode 8" is the value 3.
const StageCase kStages[] = {
    {"FltBinarize/plain", true, [](Setup&) {}, Binarize},
    {"FltBinarize/lumlib32", true,
     [](Setup& s) { s.tip.ScannerState |= SS_TEXT_ENHANCED, s.tip.TextEnhancedMode = 0; }, Binarize},
    {"FltBinarize/Mirvane_Ex", true,
     [](Setup& s) { s.tip.ScannerState |= SS_TEXT_ENHANCED, s.tip.TextEnhancedMode = 1; }, Binarize},
    {"FltBinarize/text mode 8", true,
     [](Setup& s) { s.tip.ScannerState |= SS_TEXT_ENHANCED, s.tip.TextEnhancedMode = 3; }, Binarize},
    {"FltBinFilter/all modes", false,
     [](Setup& s) {
       // Added with |= so that the SS_FRONT_SIDE bit from Setup is kept.
       s.tip.ScannerState |= SS_SMOOTHING | SS_DOT_ERASE;
       s.tip.ScannerState2 |= SS2_BINFILTER_300;
       s.Gomi(1);
     },
     [](Setup& s, ImagePtr i) { return s.driver.FltBinFilter(std::move(i), &s.tip, kPageFlags, nullptr); }},
    {"FltIsolateErase", false,
     [](Setup& s) {
       s.tip.ScannerState |= SS_DOT_ERASE;
       s.Gomi(2);
     },
     [](Setup& s, ImagePtr i) { return s.driver.FltIsolateErase(std::move(i), &s.tip, kPageFlags, nullptr); }},
    {"FltBlankCheck/gray", true,
     [](Setup& s) {
       s.tip.BlankCheckRequest = 1;
       s.tip.BlankCheckParam2 = 128;
       s.tip.BlankCheckParam3 = 250;
     },
     [](Setup& s, ImagePtr i) { return s.driver.FltBlankCheck(std::move(i), &s.tip, kPageFlags, nullptr); }},
    {"PutImageOnSide/gray", true, [](Setup&) {},
     [](Setup& s, ImagePtr i) { return s.driver.PutImageOnSide(std::move(i), GrayImage(), 0, 0); }},
};

void RunStage(benchmark::State& state, const StageCase& c) {
  Setup setup;
  c.prepare(setup);
  // Asking for the size here also forces the pages to be rendered before the clock starts.
  const size_t bytes = c.grayInput ? ThePages().gray.size() : ThePages().bits.size();
  for (auto _ : state) {
    // The stage consumes its input, so each pass needs a new image; making it is kept out of the
    // time.
    state.PauseTiming();
    auto image = c.grayInput ? GrayImage() : BitImage();
    state.ResumeTiming();
    image = c.run(setup, std::move(image));
    // In a range-based loop SkipWithError does not leave the loop by itself, hence the break.
    if (!image) {
      state.SkipWithError("the stage returned no image");
      break;
    }
    benchmark::DoNotOptimize(image.get());
    // Freeing the result is not part of the stage. The clock must run again before the loop goes
    // round, because the next pass begins by pausing it.
    state.PauseTiming();
    image.reset();
    state.ResumeTiming();
  }
  // Counts the bytes of the input page, whatever size the result has, so the rate can be set
  // against the memcpy of the same page.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The yardstick for the stages: the page and the target exist before the loop, so only the copy is
// timed.
void Memcpy(benchmark::State& state, bool gray) {
  const std::vector<uint8_t>& page = gray ? ThePages().gray : ThePages().bits;
  std::vector<uint8_t> target(page.size());
  for (auto _ : state) {
    std::memcpy(target.data(), page.data(), page.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}

platform::library::Library Load(const char* name) {
  auto loaded = platform::library::Library::Load("Shared Files", name);
  // A failed load gives an empty Library instead of an error, so the caller has to test Loaded()
  // before resolving anything.
  return loaded ? loaded.Take() : platform::library::Library{};
}

// Wraps a buffer in the record the roruz calls take, for sources and destinations alike. The
// record only borrows the bytes: the vector must outlive it and must not be resized meanwhile.
RorUzImageInfo Describe(const std::vector<uint8_t>& bytes, uint32_t bps, uint32_t sync) {
  RorUzImageInfo info{};
  info.StructSize = sizeof info;
  // The record has no const pointer, so the cast is needed for source pages. Those are shared by
  // all benchmarks and must only be read through it.
  info.Image = const_cast<uint8_t*>(bytes.data());
  info.Width = kWidth;
  info.Height = kLines;
  info.Sync = sync;
  // The size of the whole vector, which for the output buffer is more than Sync times Height
  // because of its spare lines.
  info.Size = static_cast<uint32_t>(bytes.size());
  info.Bps = bps;
  info.Spp = 1;
  info.XRes = info.YRes = 300;
  return info;
}

// The libraries alone, on the page whole; `call` returns false for a result that is an error.
void RunLibrary(benchmark::State& state, const char* library, bool gray,
                const std::function<bool(platform::library::Library&, std::vector<uint8_t>&)>& call) {
  // Loaded once per run, outside the time, and held to the end so that the functions resolved from
  // it stay valid.
  platform::library::Library lib = Load(library);
  if (!lib.Loaded()) {
    state.SkipWithError("library not installed");
    return;
  }
  const size_t bytes = gray ? ThePages().gray.size() : ThePages().bits.size();
  // Room for the 1-bit page and four spare lines: 1,094,496 + 4 * 312 = 1,095,744 bytes. The
  // buffer is reused by all passes.
  std::vector<uint8_t> out(ThePages().bits.size() + 4 * size_t((kWidth + 31) / 32 * 4));
  for (auto _ : state) {
    // The whole call is timed, including resolving the functions and opening and releasing the
    // library's job or handle.
    if (!call(lib, out)) {
      state.SkipWithError("the library reported an error");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

const struct {
  const char* name;
  const char* library;
  // Used only for the byte count; the call picks its page itself, so the two have to name the same
  // one.
  bool gray;
  std::function<bool(platform::library::Library&, std::vector<uint8_t>&)> call;
} kLibraries[] = {
    {"lumlib32 QVRNBinarize32", "lumlib32.dll", true,
     [](platform::library::Library& lib, std::vector<uint8_t>& out) {
       auto* start = lib.Resolve<QvrnStartFn>("StartQVRNJOB32");
       auto* set = lib.Resolve<QvrnSetParameterFn>("SetQVRNParameter32");
       auto* binarize = lib.Resolve<QvrnBinarizeFn>("QVRNBinarize32");
       auto* end = lib.Resolve<QvrnEndFn>("EndQVRNJOB32");
       const uintptr_t job = start();
       QvrnParameters p;
       QvrnRequest r{const_cast<uint8_t*>(ThePages().gray.data()), out.data(), kWidth, kLines};
       // The steps run in this order and stop at the first that fails; a job of 0 means that none
       // was started.
       const bool ok = job != 0 && set(job, &p) == 1 && binarize(job, &r) == 1;
       // end stands on the left of && on purpose: the other way round, a failed step would leave
       // the job open.
       return end(job) == 1 && ok;
     }},
    {"Mirvane_Ex Table_Bina_Ex", "Mirvane_Ex.dll", true,
     [](platform::library::Library& lib, std::vector<uint8_t>& out) {
       auto* table = lib.Resolve<MirvaneTableBinaFn>("Table_Bina_Ex");
       const MirvaneSource source{const_cast<uint8_t*>(ThePages().gray.data()), kWidth, kLines, 0, 0, kWidth, kLines};
       // The destination carries its size and the 312-byte pitch. Success is 1 here, while the
       // roruz binarisation below answers 0.
       return table(source, MirvaneDestination{out.data(), uint32_t(out.size()), ThePages().bitSync}, 0) == 1;
     }},
    {"roruz BinalizeRectEx mode 0", "roruz.dll", true,
     [](platform::library::Library& lib, std::vector<uint8_t>& out) {
       auto* binalize = lib.Resolve<RorUzBinalizeRectExFn>("BinalizeRectEx");
       auto* release = lib.Resolve<RorUzBinalizeHandleFn>("ReleaseBinalizeHandle");
       // A new record for each pass, so nothing is carried over from the pass before. The second
       // value is the mode in the benchmark's name.
       RorUzBinalizeRecord record{sizeof record, 0, 127, 127, 0, 0};
       RorUzImageInfo src = Describe(ThePages().gray, 8, kWidth);
       RorUzImageInfo dst = Describe(out, 1, uint32_t(ThePages().bitSync));
       // The release takes the same record as the call, so the record must still exist unchanged
       // at that point.
       return binalize(&dst, &src, &record) == 0 && release(&record) == 0;
     }},
    {"roruz BinalizeRectEx mode 8", "roruz.dll", true,
     [](platform::library::Library& lib, std::vector<uint8_t>& out) {
       auto* binalize = lib.Resolve<RorUzBinalizeRectExFn>("BinalizeRectEx");
       auto* release = lib.Resolve<RorUzBinalizeHandleFn>("ReleaseBinalizeHandle");
       RorUzBinalizeRecord record{sizeof record, 8, 128, 4, 0, 0};
       RorUzImageInfo src = Describe(ThePages().gray, 8, kWidth);
       RorUzImageInfo dst = Describe(out, 1, uint32_t(ThePages().bitSync));
       return binalize(&dst, &src, &record) == 0 && release(&record) == 0;
     }},
    {"roruz BinFilter all modes", "roruz.dll", false,
     [](platform::library::Library& lib, std::vector<uint8_t>& out) {
       auto* filter = lib.Resolve<RorUzBinFilterFn>("BinFilter");
       auto* release = lib.Resolve<RorUzBinFilterReleaseFn>("ReleaseBinFilterHandle");
       RorUzBinFilterBlock block{sizeof block, 0x30F, 1, 0, 0};
       RorUzImageInfo src = Describe(ThePages().bits, 1, uint32_t(ThePages().bitSync));
       RorUzImageInfo dst = Describe(out, 1, uint32_t(ThePages().bitSync));
       // The filter answers with the number of lines it did, so anything but the full 3508 is an
       // error, whereas the release reports success with 0.
       return filter(&dst, &src, &block) == kLines && release(&block) == 0;
     }},
    {"roruz EraseDot", "roruz.dll", false,
     [](platform::library::Library& lib, std::vector<uint8_t>& out) {
       auto* erase = lib.Resolve<RorUzEraseDotFn>("EraseDot");
       auto* release = lib.Resolve<RorUzEraseDotReleaseFn>("ReleaseEraseDotHandle");
       RorUzEraseDotBlock block{sizeof block, 1, 0};
       RorUzImageInfo src = Describe(ThePages().bits, 1, uint32_t(ThePages().bitSync));
       RorUzImageInfo dst = Describe(out, 1, uint32_t(ThePages().bitSync));
       return erase(&dst, &src, &block) == kLines && release(&block) == 0;
     }},
    {"roruz IsBlankPageEx2 gray", "roruz.dll", true,
     [](platform::library::Library& lib, std::vector<uint8_t>&) {
       auto* count = lib.Resolve<RorUzIsBlankPageEx2Fn>("IsBlankPageEx2");
       RorUzBlankPageRecord record{};
       record.Size = sizeof record;
       record.Level = 128;
       record.Ink = 1;
       RorUzImageInfo src = Describe(ThePages().gray, 8, kWidth);
       // The letter carries print, so a result of zero or less cannot be right for it. This call
       // writes no image, which is why the output buffer goes unnamed.
       return count(&src, &record) > 0;
     }},
};

// Initialising this constant registers the benchmarks before main runs. It must stay below the two
// tables, since objects in one source file are initialised from top to bottom.
const bool kRegistered = [] {
  benchmark::RegisterBenchmark("memcpy/gray page", [](benchmark::State& s) { Memcpy(s, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("memcpy/1-bit page", [](benchmark::State& s) { Memcpy(s, false); })
      ->Unit(benchmark::kMillisecond);
  for (const auto& c : kStages) {
    // The lambda refers to the table's own element, not to a loop copy, so the reference is still
    // good when the benchmark runs later.
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& s) { RunStage(s, c); })->Unit(benchmark::kMillisecond);
  }
  for (const auto& l : kLibraries) {
    benchmark::RegisterBenchmark(l.name, [&l](benchmark::State& s) { RunLibrary(s, l.library, l.gray, l.call); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

// Supplies main, which runs what was registered, and so has to stand outside the unnamed
// namespace.
BENCHMARK_MAIN();
