// What the simulated M-470 costs per sheet side, in-process: a tray of A4 sheets at 300 dpi, each
// side read in 64 KiB READs as the driver reads it, from the first READ (which feeds and draws the
// sheet) to the short transfer that ends it. CPU and page faults are the process's, so the drawing
// and the sampling onto the backing count; the figures stand beside memcpy of the side's bytes.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "simulator/pages/ChannelShift.h"
#include "simulator/scan/Feeder.h"
#include "simulator/scan/TraySheets.h"
#include "wire/ScanSettingsPages.h"

namespace {

using m470sim::scan::BatchSettings;
using m470sim::scan::Feeder;

constexpr uint32_t kReadBytes = 64 * 1024;
constexpr uint32_t kSheetsPerTray = 4;
constexpr int kWarmTrays = 3;
constexpr uint16_t kMud = 1200;

struct Case {
  const char* document;
  bool colour;
  uint8_t bits = 8;  // 12: the raw levels a calibrated scan reads before shading
};

int64_t MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

BatchSettings A4Settings(bool colour, uint8_t bits) {
  BatchSettings s;
  s.window.xResolution = s.window.yResolution = 300;
  s.window.width = static_cast<uint32_t>(8.5 * kMud);
  s.window.length = static_cast<uint32_t>(14.0 * kMud);
  s.window.composition = colour ? wire::kCompositionColor : wire::kCompositionGray;
  s.window.bitsPerPixel = bits;
  s.mode.batch = true;
  s.mode.autoSize = true;
  s.mud = kMud;
  return s;
}

// One side read to its end; false when a READ ends other than GOOD or short at the side's end.
bool ReadSide(Feeder& feeder, std::vector<uint8_t>& data, uint64_t& bytes) {
  for (;;) {
    const auto sense = feeder.ReadImage(kReadBytes, data);
    bytes += data.size();
    if (!sense) continue;
    // The short transfer (ILI) that ends the page.
    return sense->ili && data.size() < kReadBytes;
  }
}

void BM_SheetSide(benchmark::State& state, Case c) {
  Feeder feeder;
  const BatchSettings settings = A4Settings(c.colour, c.bits);
  std::vector<uint8_t> data;
  uint64_t seed = 1, bytes = 0, sides = 0;
  int64_t faults = 0;
  double seconds = 0;
  // The simulator serves batch after batch: the first trays, not counted, bring it to where it
  // stays (drawn sheets kept up to their budget, then their memory reused from side to side).
  for (int round = 0;; ++round) {
    const bool warm = round < kWarmTrays;
    if (!warm && !state.KeepRunning()) break;
    if (!warm) state.PauseTiming();
    // A fresh tray of different sheets each round: every side is drawn anew, as in a batch.
    const auto sheets =
        m470sim::scan::ParseTraySheets(std::string(c.document) + ",sheets=" + std::to_string(kSheetsPerTray), seed);
    if (!sheets) {
      state.SkipWithError("the tray does not parse");
      return;
    }
    seed += 2 * kSheetsPerTray;
    for (const auto& sheet : *sheets) feeder.Load(sheet);
    feeder.Start(settings);
    if (!warm) state.ResumeTiming();
    const int64_t faultsBefore = MinorFaults();
    const double start = bench::ProcessSeconds();
    for (uint32_t i = 0; i < kSheetsPerTray; ++i) {
      if (!ReadSide(feeder, data, bytes)) {
        state.SkipWithError("a READ failed before the side's end");
        return;
      }
      if (!warm) ++sides;
    }
    if (warm) {
      bytes = 0;
      continue;
    }
    seconds += bench::ProcessSeconds() - start;
    faults += MinorFaults() - faultsBefore;
  }
  if (sides == 0) return;
  const double sideBytes = static_cast<double>(bytes) / static_cast<double>(sides);
  std::vector<uint8_t> source(static_cast<size_t>(sideBytes), 0x5A), copy(source.size());
  const double copySeconds = bench::BestSeconds([&] {
    std::memcpy(copy.data(), source.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }, 3);
  state.counters["cpu ms/side"] = seconds / static_cast<double>(sides) * 1e3;
  state.counters["faults/side"] = static_cast<double>(faults) / static_cast<double>(sides);
  state.counters["MB/side"] = sideBytes / 1e6;
  state.counters["copy ms"] = copySeconds * 1e3;
  state.counters["x copy"] = seconds / static_cast<double>(sides) / copySeconds;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK_CAPTURE(BM_SheetSide, gray_text, Case{"text", false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, gray_letter, Case{"letter", false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, gray_article, Case{"article", false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, colour_text, Case{"text", true})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, colour_letter, Case{"letter", true})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, colour_article, Case{"article", true})->Unit(benchmark::kMillisecond);
// Skewed sheets cross each line of the sheet at a slant.
BENCHMARK_CAPTURE(BM_SheetSide, gray_article_skewed, Case{"article,skew=-3..3", false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, colour_article_skewed, Case{"article,skew=-3..3", true})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, gray12_text, Case{"text", false, 12})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, colour12_text, Case{"text", true, 12})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetSide, colour12_letter, Case{"letter", true, 12})->Unit(benchmark::kMillisecond);

// The sensor's colour lag on the lines of a colour A4 side at 300 dpi, plain and vector, beside
// memcpy of the same bytes.
template <bool kVector>
void BM_ShiftChannels(benchmark::State& state) {
  constexpr size_t kPixels = 2480, kLines = 64;
  std::vector<uint8_t> lines((kLines + 1) * 3 * kPixels);
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  const std::array<double, 3> lag{0.0, 1.0 / 3, 2.0 / 3};
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    for (size_t y = 0; y < kLines; ++y) {
      uint8_t* line = lines.data() + y * 3 * kPixels;
      if (kVector) {
        m470sim::pages::ShiftChannelsLine(line, line + 3 * kPixels, kPixels, lag);
      } else {
        m470sim::pages::ShiftChannelsLinePlain(line, line + 3 * kPixels, kPixels, lag);
      }
    }
    benchmark::ClobberMemory();
    seconds += bench::ThreadSeconds() - start;
  }
  const size_t bytes = kLines * 3 * kPixels;
  std::vector<uint8_t> copy(bytes);
  const double copySeconds = bench::BestSeconds([&] {
    std::memcpy(copy.data(), lines.data(), bytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }, 21);
  state.counters["memcpy us"] = copySeconds * 1e6;
  state.counters["x memcpy"] = seconds / static_cast<double>(state.iterations()) / copySeconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK_TEMPLATE(BM_ShiftChannels, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ShiftChannels, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
