// The page filter pipeline's stages on A4 pages at 300 dpi (2480 x 3508), gray and colour, each
// beside a memcpy of the same bytes in the same run ("x copy"). A stage that makes a new output
// image is timed without the making of it, which is shown apart. The stages run with the real image library
// from the build's staged install tree in a sysroot of their own.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchSysroot.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/pipeline/ShadingRecord.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 2480;
constexpr int32_t kLines = 3508;

// A sysroot with the staged install tree, for the life of the program.
const bench::StagedSysroot kSysroot{M470_BENCH_STAGE};

struct Page {
  int32_t bps, spp;
  std::vector<uint8_t> bytes;
  int32_t sync;
};

Page MakePage(int32_t bps, int32_t spp) {
  Page page{bps, spp, {}, 0};
  const int64_t lineBytes = bps == 12 ? (int64_t{kWidth} * spp * 3 + 1) / 2 : int64_t{kWidth} * spp * bps / 8;
  page.sync = static_cast<int32_t>((lineBytes + 3) / 4 * 4);
  page.bytes.resize(static_cast<size_t>(page.sync) * kLines);
  for (size_t i = 0; i < page.bytes.size(); ++i) page.bytes[i] = static_cast<uint8_t>((i * 131 + i / 977) & 0xFF);
  if (bps == 16) {
    auto* words = reinterpret_cast<uint16_t*>(page.bytes.data());
    for (size_t i = 0; i < page.bytes.size() / 2; ++i) words[i] &= 0xFFF;
  }
  return page;
}

std::unique_ptr<CImageInfo> Image(const Page& page) {
  auto image = std::make_unique<CImageInfo>(kWidth, page.sync, kLines, page.bps, page.spp, 0);
  std::memcpy(image->GetPtr(), page.bytes.data(), page.bytes.size());
  image->SetResolution(300, 300);
  return image;
}

struct Setup {
  OxaDriverC driver;
  CTIP tip;
  std::vector<uint8_t> black, white;
  ShadingRecord shading;
  Setup(int32_t bps, int32_t spp) {
    tip.Clear();
    tip.PhotometricInterpretation = 1;
    tip.BitsPerSample = bps;
    tip.UsedBitsPerSample = bps == 8 ? 8 : 12;
    tip.TrueBitsPerSample = 8;
    tip.TrueSamplesPerPixel = spp;
    tip.XResolution = tip.YResolution = {300, 1};
    tip.ImageWidth = kWidth;
    tip.ImageLength = kLines;
    tip.NegaPosiPolarity = 1;
    tip.EdgeEmphasisIntensity = 3;
    tip.ScannerState = SS_FRONT_SIDE | SS_GAMMA_ONLY;
    tip.nFilterIndex = 1;
    const size_t elements = size_t{kWidth} * spp;
    const size_t bytes = bps == 8 ? elements : elements * 2;
    black.assign(2 * bytes, 8);
    white.assign(2 * bytes, 240);
    shading.LineBytes = static_cast<int32_t>(bytes);
    for (auto& table : shading.Tables) table = white.data();
    shading.Tables[kShadingFirstSet.black] = black.data();
    shading.Resolution = {300, 1};
  }
};

using Stage = std::function<OxaDriverC::ImagePtr(Setup&, OxaDriverC::ImagePtr)>;

// What a stage that hands back a new image pays for it: the image made and each of its memory
// pages touched once (the faults of fresh memory), the best of a few.
double AllocationSeconds(const CImageInfo& made) {
  return bench::BestSeconds([&] {
    auto image = std::make_unique<CImageInfo>(made.Width(), made.Sync(), made.Height(), made.Bps(), made.Spp(),
                                              made.Order());
    uint8_t* bytes = image->GetPtr();
    for (size_t at = 0; at < image->GetSize(); at += 4096) bytes[at] = 1;
    benchmark::DoNotOptimize(bytes);
  }, 3);
}

// Reported: "ms" the stage's CPU time a page without the making of a new output image ("alloc ms",
// when the stage makes one), and "x copy" that time beside a memcpy of the page.
void RunStage(benchmark::State& state, int32_t bps, int32_t spp, const Stage& stage) {
  const Page page = MakePage(bps, spp);
  Setup setup(bps, spp);
  // One call before the time: the first output image of its size is fresh memory, which costs more
  // in page faults than the stage's work, and every later one reuses the memory the one before
  // gave back, as on a scan's second page.
  if (!stage(setup, Image(page))) {
    state.SkipWithError("the stage returned no image");
    return;
  }
  double seconds = 0, allocation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto image = Image(page);
    const CImageInfo* given = image.get();
    state.ResumeTiming();
    const double start = bench::ThreadSeconds();
    image = stage(setup, std::move(image));
    seconds += bench::ThreadSeconds() - start;
    if (!image) {
      state.SkipWithError("the stage returned no image");
      return;
    }
    benchmark::DoNotOptimize(image.get());
    state.PauseTiming();
    if (image.get() != given) allocation += AllocationSeconds(*image);
    image.reset();
    state.ResumeTiming();
  }
  const double pages = static_cast<double>(state.iterations());
  const double net = std::max(0.0, seconds - allocation);
  state.counters["ms"] = net / pages * 1e3;
  if (allocation > 0) state.counters["alloc ms"] = allocation / pages * 1e3;
  bench::CountAgainstMemcpy(state, net, page.bytes);
}

void Memcpy(benchmark::State& state, int32_t bps, int32_t spp) {
  const Page page = MakePage(bps, spp);
  std::vector<uint8_t> target(page.bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), page.bytes.data(), page.bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.bytes.size()));
}

const struct {
  const char* name;
  int32_t bps;
  Stage stage;
} kStages[] = {
    {"Unpack12", 12, [](Setup& s, OxaDriverC::ImagePtr i) { return s.driver.FltUnpack12(std::move(i), &s.tip, 0); }},
    {"Shading", 8,
     [](Setup& s, OxaDriverC::ImagePtr i) { return s.driver.FltShading(std::move(i), &s.tip, &s.shading); }},
    {"Clip", 8,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.XPosition = 40;
       s.tip.AddScaleWidth = kWidth - 80;
       return s.driver.FltClip(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"ColorToGray", 8,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.TrueSamplesPerPixel = 1;
       return s.driver.FltColorToGray(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"Gamma", 8,
     [](Setup& s, OxaDriverC::ImagePtr i) { return s.driver.FltGamma(std::move(i), &s.tip, kPageFlags, nullptr); }},
    {"Gamma16", 16,
     [](Setup& s, OxaDriverC::ImagePtr i) { return s.driver.FltGamma(std::move(i), &s.tip, kPageFlags, nullptr); }},
    {"Average", 8,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.ScannerState |= SS_DETECT_WAKU;
       return s.driver.FltAverage(std::move(i), &s.tip, kPageFlags, nullptr);
     }},
    {"Edge", 8,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       return s.driver.FltEdge(std::move(i), &s.tip, kFirstPiece | kLastPiece, nullptr);
     }},
    {"Median", 8,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       s.tip.ScannerState |= SS_MEDIAN;
       return s.driver.FltMedian(std::move(i), &s.tip, kFirstPiece | kLastPiece, nullptr);
     }},
    {"PageFilterProcess", 8,
     [](Setup& s, OxaDriverC::ImagePtr i) {
       return s.driver.PageFilterProcess(std::move(i), &s.tip, &s.shading, nullptr);
     }},
};

const bool kRegistered = [] {
  for (int32_t spp : {1, 3}) {
    const std::string kind = spp == 1 ? "gray" : "colour";
    for (int32_t bps : {8, 12, 16}) {
      benchmark::RegisterBenchmark(("memcpy/" + kind + "/" + std::to_string(bps)).c_str(),
                                   [=](benchmark::State& s) { Memcpy(s, bps, spp); })
          ->Unit(benchmark::kMillisecond);
    }
    for (const auto& k : kStages) {
      if (spp == 1 && std::string(k.name) == "ColorToGray") continue;
      const Stage stage = k.stage;
      const int32_t bps = k.bps;
      benchmark::RegisterBenchmark((std::string(k.name) + "/" + kind).c_str(),
                                   [=](benchmark::State& s) { RunStage(s, bps, spp, stage); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
