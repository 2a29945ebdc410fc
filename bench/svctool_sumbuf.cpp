// Column sums of an adjustment capture: 64 expanded lines of 16-bit samples (both sides, three
// colour planes, the maximum width at 300 and 600 dpi) added into the sums and averaged, and the
// same for 8-bit lines. Bytes processed = the line bytes; "x copy" sets the time against memcpy of
// the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchSupport.h"
#include "svctool/adjust/SumBuf.h"

namespace {

constexpr int kLines = 64;

// Samples of one line: two sides, three planes, the maximum width at the resolution.
size_t SamplesPerLine(int dpi) { return size_t{2} * 3 * (dpi == 600 ? 5104 : 2552); }

// Every column's expected average: the lines are a column's sample plus the line number.
template <typename Sample>
std::vector<Sample> MakeLines(size_t samples, uint32_t mask) {
  std::vector<Sample> lines(samples * kLines);
  for (int line = 0; line < kLines; ++line) {
    for (size_t i = 0; i < samples; ++i) lines[line * samples + i] = static_cast<Sample>((i * 7 + line) & mask);
  }
  return lines;
}

template <typename Sample>
bool SumsAreAverages(const CSumBuf& sums, const std::vector<Sample>& lines, size_t samples) {
  if (sums.GetLineCount() != 1 || sums.GetSize() != samples) return false;
  for (size_t i = 0; i < samples; i += 997) {
    uint64_t total = 0;
    for (int line = 0; line < kLines; ++line) total += lines[line * samples + i];
    if (sums.GetAt(i) != (total + kLines / 2) / kLines) return false;
  }
  return true;
}

// range(0): dpi. Lines of 16-bit samples (12 bits used) or of 8-bit samples.
template <class Sample>
void ColumnSums(benchmark::State& state) {
  const size_t samples = SamplesPerLine(static_cast<int>(state.range(0)));
  const std::vector<Sample> lines = MakeLines<Sample>(samples, sizeof(Sample) == 2 ? 0xFFF : 0xFF);
  CSumBuf sums(samples);
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    sums.Clear();
    if constexpr (sizeof(Sample) == 2) {
      sums.AddLines16(lines, samples, samples * sizeof(Sample), kLines);
    } else {
      sums.AddLines8(lines, samples, samples, kLines);
    }
    sums.Normalize();
    benchmark::DoNotOptimize(sums.Elements().data());
    seconds += bench::ThreadSeconds() - start;
  }
  if (!SumsAreAverages(sums, lines, samples)) state.SkipWithError("the sums are not the column averages");
  const std::vector<uint8_t> bytes(lines.size() * sizeof(Sample));
  bench::CountAgainstMemcpy(state, seconds, bytes);
}

void BM_ColumnSums16(benchmark::State& state) { ColumnSums<uint16_t>(state); }
BENCHMARK(BM_ColumnSums16)->Arg(300)->Arg(600)->ArgName("dpi");

void BM_ColumnSums8(benchmark::State& state) { ColumnSums<uint8_t>(state); }
BENCHMARK(BM_ColumnSums8)->Arg(300)->Arg(600)->ArgName("dpi");

}  // namespace

BENCHMARK_MAIN();
