// The plate adjustment's Gaussian smoothing of one side's near/far ratio line (the maximum width:
// 2552 columns at 300 dpi, 5104 at 600), default width 11. Bytes processed = the line's 32-bit
// elements; "x copy" sets the time against memcpy of the same bytes in the same run. The result
// is checked against the whole 2n + 1 taps of every kernel, bit for bit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "BenchSysroot.h"
#include "svctool/adjust/PlateAdjustment.h"

namespace {

using namespace brisko::adjust;

// A ratio around 1.05 with a slow wave and some column noise.
CSumBuf RatioLine(size_t n) {
  CSumBuf line(n);
  for (size_t i = 0; i < n; ++i) {
    const double wave = 200.0 * std::sin(double(i) / double(n) * 6.0);
    line.SetAt(i, uint32_t(4300.0 + wave) + uint32_t((i * 2654435761u) >> 27));
  }
  line.SetLineCount(1);
  return line;
}

// Every position over all 2n + 1 taps, mirrored, in the same order.
std::vector<uint32_t> Reference(const CSumBuf& in, uint32_t resolution) {
  const ptrdiff_t n = ptrdiff_t(in.GetSize());
  std::vector<uint32_t> out(static_cast<size_t>(n));
  std::vector<double> taps(size_t(2 * n + 1));
  for (ptrdiff_t i = 0; i < n; ++i) {
    const int s = GetPlateFilterWidth(size_t(i), size_t(n), resolution);
    double total = 0;
    for (ptrdiff_t j = -n; j <= n; ++j) {
      taps[size_t(j + n)] = std::exp(-double(j * j) / (2.0 * s * s));
      total += taps[size_t(j + n)];
    }
    double sum = 0;
    for (ptrdiff_t j = -n; j <= n; ++j) {
      ptrdiff_t m = i + j;
      if (m < 0) m = -m;
      if (m >= n) m = 2 * n - m - 1;
      sum += taps[size_t(j + n)] * double(in.GetAt(size_t(m)));
    }
    out[size_t(i)] = uint32_t(sum / total);
  }
  return out;
}

// range(0): dpi.
void BM_SmoothPlateRatio(benchmark::State& state) {
  bench::StagedSysroot sysroot{""};
  const uint32_t dpi = uint32_t(state.range(0));
  const CSumBuf in = RatioLine(dpi == 600 ? 5104 : 2552);
  CSumBuf out(in.GetSize());
  SmoothPlateRatio(out, in, dpi, true);  // the kernels for this length, as after the first record
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    SmoothPlateRatio(out, in, dpi, true);
    benchmark::DoNotOptimize(out.Elements().data());
    seconds += bench::ThreadSeconds() - start;
  }
  const std::vector<uint32_t> expected = Reference(in, dpi);
  if (!std::equal(expected.begin(), expected.end(), out.Elements().begin(), out.Elements().end())) {
    state.SkipWithError("the smoothed line differs from the one over all taps");
  }
  std::vector<uint8_t> bytes(in.GetSize() * sizeof(uint32_t));
  std::memcpy(bytes.data(), in.Elements().data(), bytes.size());
  bench::CountAgainstMemcpy(state, seconds, bytes);
}
BENCHMARK(BM_SmoothPlateRatio)->Arg(300)->Arg(600)->ArgName("dpi");

}  // namespace

BENCHMARK_MAIN();
