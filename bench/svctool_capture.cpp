// A raw adjustment capture as the tool handles it: 64 two-sided 12-bit gray lines of the maximum
// width, unpacked from the device's packing (from the centre, sides apart) and summed into column
// averages. Bytes processed = the packed line bytes; "x copy" sets the time against memcpy of the
// same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchSupport.h"
#include "svctool/adjust/SumBuf.h"
#include "svctool/scan/RawCapture.h"

namespace {

constexpr int kLines = 64;

uint16_t SampleAt(size_t k, int line) { return static_cast<uint16_t>((k * 7 + size_t(line) * 3) & 0xFFF); }

// Lines packed as the device sends them: two samples in three bytes, the first in the low 12 bits.
std::vector<uint8_t> PackedLines(size_t samples, size_t lineBytes) {
  std::vector<uint8_t> data(lineBytes * kLines, 0);
  for (int line = 0; line < kLines; ++line) {
    uint8_t* p = data.data() + size_t(line) * lineBytes;
    for (size_t k = 0; k + 1 < samples; k += 2, p += 3) {
      const uint16_t a = SampleAt(k, line), b = SampleAt(k + 1, line);
      p[0] = static_cast<uint8_t>(a);
      p[1] = static_cast<uint8_t>((a >> 8) | (b << 4));
      p[2] = static_cast<uint8_t>(b >> 4);
    }
  }
  return data;
}

// Front samples (even) belong to the mirrored left half, back samples (odd) to the right half.
bool SumsAreAverages(const CSumBuf& sums, size_t width) {
  if (sums.GetLineCount() != 1 || sums.GetSize() != 2 * width) return false;
  for (size_t k = 0; k < 2 * width; k += 331) {
    uint64_t total = 0;
    for (int line = 0; line < kLines; ++line) total += SampleAt(k, line);
    const size_t column = k % 2 == 0 ? width - 1 - k / 2 : width + k / 2;
    if (sums.GetAt(column) != (total + kLines / 2) / kLines) return false;
  }
  return true;
}

// range(0): dpi.
void BM_RawCapture(benchmark::State& state) {
  CSetting s;
  s.duplex = 1;
  s.sourceType = kSourceFeeder;
  s.bitsPerSample = 12;
  s.samplesPerPixel = 1;
  s.width = state.range(0) == 600 ? 5104 : 2552;
  const size_t lineBytes = size_t(s.GetBytesPerLine(s.width));
  const std::vector<uint8_t> data = PackedLines(2 * size_t(s.width), lineBytes);
  CSumBuf sums;
  brisko::RawLineScratch scratch;
  double seconds = 0;
  bool ok = true;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    ok = brisko::SumRawLines(sums, data, s, scratch) == kLines && ok;
    benchmark::DoNotOptimize(sums.Elements().data());
    seconds += bench::ThreadSeconds() - start;
  }
  if (!ok) state.SkipWithError("a capture summed another number of lines");
  if (!SumsAreAverages(sums, size_t(s.width))) state.SkipWithError("the sums are not the column averages");
  bench::CountAgainstMemcpy(state, seconds, data);
}
BENCHMARK(BM_RawCapture)->Arg(300)->Arg(600)->ArgName("dpi");

}  // namespace

BENCHMARK_MAIN();
