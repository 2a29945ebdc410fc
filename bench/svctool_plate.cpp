// The plate adjustment's Gaussian smoothing of one side's near/far ratio line (the maximum width:
// 2552 columns at 300 dpi, 5104 at 600), default width 11. Bytes processed = the line's 32-bit
// elements; "x copy" sets the time against memcpy of the same bytes in the same run. The result
// is checked against the whole 2n + 1 taps of every kernel, bit for bit, whose time is measured
// beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "BenchSysroot.h"
#include "svctool/adjust/PlateAdjustment.h"
#include "tests/svctool/adjust/PlateSmoothingReference.h"

namespace {

using namespace brisko::adjust;
using platetest::EveryTapSmoothing;
using platetest::NoisyRatioLine;

size_t LineColumns(uint32_t dpi) { return dpi == 600 ? 5104 : 2552; }

// range(0): dpi.
void BM_SmoothPlateRatio(benchmark::State& state) {
  bench::StagedSysroot sysroot{""};
  const uint32_t dpi = uint32_t(state.range(0));
  const CSumBuf in = NoisyRatioLine(LineColumns(dpi));
  CSumBuf out(in.GetSize());
  SmoothPlateRatio(out, in, dpi, true);  // the kernels for this length, as after the first record
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    SmoothPlateRatio(out, in, dpi, true);
    benchmark::DoNotOptimize(out.Elements().data());
    seconds += bench::ThreadSeconds() - start;
  }
  const std::vector<uint32_t> expected = EveryTapSmoothing(in.GetSize(), dpi)(in);
  if (!std::equal(expected.begin(), expected.end(), out.Elements().begin(), out.Elements().end())) {
    state.SkipWithError("the smoothed line differs from the one over all taps");
  }
  std::vector<uint8_t> bytes(in.GetSize() * sizeof(uint32_t));
  std::memcpy(bytes.data(), in.Elements().data(), bytes.size());
  bench::CountAgainstMemcpy(state, seconds, bytes);
}
BENCHMARK(BM_SmoothPlateRatio)->Arg(300)->Arg(600)->ArgName("dpi");

// The same line summed over every tap, kernels made beforehand: what skipping the taps of 0.0
// saves.
void BM_SmoothPlateRatioEveryTap(benchmark::State& state) {
  bench::StagedSysroot sysroot{""};
  const uint32_t dpi = uint32_t(state.range(0));
  const CSumBuf in = NoisyRatioLine(LineColumns(dpi));
  const EveryTapSmoothing smoothing(in.GetSize(), dpi);
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    std::vector<uint32_t> out = smoothing(in);
    benchmark::DoNotOptimize(out.data());
    seconds += bench::ThreadSeconds() - start;
  }
  std::vector<uint8_t> bytes(in.GetSize() * sizeof(uint32_t));
  std::memcpy(bytes.data(), in.Elements().data(), bytes.size());
  bench::CountAgainstMemcpy(state, seconds, bytes);
}
BENCHMARK(BM_SmoothPlateRatioEveryTap)->Arg(300)->Arg(600)->ArgName("dpi");

}  // namespace

BENCHMARK_MAIN();
