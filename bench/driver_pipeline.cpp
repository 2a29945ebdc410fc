// The page filter pipeline's stages on A4 pages at 300 dpi (2480 x 3508), gray and colour, each
// beside a memcpy of the same bytes in the same run. The stages run with the real image library
// from the build's staged install tree in a sysroot of their own.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
const bool kSysroot = [] {
  std::string pattern = (fs::temp_directory_path() / "m470-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  setenv("M470_SYSROOT", pattern.c_str(), 1);
  std::error_code ec;
  for (const char* top : {"Program Files", "lib"}) fs::create_directory_symlink(fs::path(M470_BENCH_STAGE) / top, fs::path(pattern) / top, ec);
  return true;
}();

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

void RunStage(benchmark::State& state, int32_t bps, int32_t spp, const Stage& stage) {
  const Page page = MakePage(bps, spp);
  Setup setup(bps, spp);
  for (auto _ : state) {
    state.PauseTiming();
    auto image = Image(page);
    state.ResumeTiming();
    image = stage(setup, std::move(image));
    if (!image) state.SkipWithError("the stage returned no image");
    benchmark::DoNotOptimize(image.get());
    state.PauseTiming();
    image.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.bytes.size()));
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
  return kSysroot;
}();

}  // namespace

BENCHMARK_MAIN();
