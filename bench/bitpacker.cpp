// Line-planar colour to chunky lines through the bit packer, as the image data path does it for
// a line cut by the end of an item: A4 at 300 dpi (2480 samples per line), whole items or items
// cut at odd offsets; and through the line kernel, as it does for whole lines. Bytes processed =
// plane input bytes; "x memcpy" sets the time against memcpy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKBitPackerC.h"

namespace {

constexpr uint32_t kSamples = 2480;
constexpr uint32_t kAlign = 4;
constexpr size_t kLines = 64;

// memcpy of the plane bytes into the output buffer, the same bytes in the same run.
void ReportRatio(benchmark::State& state, double seconds, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kLines), benchmark::Counter::kIsRate);
  const size_t n = std::min(in.size(), out.size());
  const double copy = bench::BestSeconds([&] {
    std::memcpy(out.data(), in.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }, 21);
  state.counters["x memcpy"] = seconds / static_cast<double>(state.iterations()) / copy;
}

// range(0): bits per sample; range(1): input piece size in bytes (0 = all lines in one piece).
void BM_PlanarToChunky(benchmark::State& state) {
  const uint32_t bits = static_cast<uint32_t>(state.range(0));
  const size_t piece = static_cast<size_t>(state.range(1));
  const size_t outLine = (size_t{bits} * kSamples * 3 + 7) / 8;

  SDKBitPackerC packer;
  packer.Setup(kSamples, bits, kAlign, static_cast<uint32_t>(outLine));
  packer.SetInputLayout(0, 0);
  packer.SetOutputLayout(0, 2 * bits);
  const size_t planeLine = packer.GetInputLineBytes();

  std::vector<uint8_t> in(planeLine * 3 * kLines);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  std::vector<uint8_t> out(outLine * kLines);

  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    // The bit path ORs into the line; the byte path stores every byte.
    if (bits != 8) std::memset(out.data(), 0, out.size());
    size_t fed = 0;
    auto feed = [&] {
      const size_t n = piece ? std::min(piece, in.size() - fed) : in.size() - fed;
      packer.SetInput(in.data() + fed, n);
      fed += n;
    };
    packer.Reset();
    for (size_t line = 0; line < kLines; ++line) {
      packer.SetOutput(out.data() + line * outLine);
      for (uint32_t p = 0; p < 3; ++p) {
        packer.SetOutputLayout(p * bits, 2 * bits);
        while (packer.Run() == SDKBitPackerC::kNeedInput) feed();
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    seconds += bench::ThreadSeconds() - start;
  }
  ReportRatio(state, seconds, in, out);
}

// Byte path (8-bit colour) and bit path (1-bit and 4-bit); whole items, then odd-sized items.
BENCHMARK(BM_PlanarToChunky)
    ->ArgNames({"bits", "piece"})
    ->Args({8, 0})
    ->Args({8, 4093})
    ->Args({8, 1021})
    ->Args({1, 0})
    ->Args({1, 1021})
    ->Args({1, 127})
    ->Args({4, 0})
    ->Args({4, 1021})
    ->Args({16, 0});

// Whole lines through the line kernel. range(0): bits per sample; range(1): kernel level.
void BM_InterleaveLines(benchmark::State& state) {
  const uint32_t bits = static_cast<uint32_t>(state.range(0));
  const datapath::KernelLevel before = datapath::CurrentKernelLevel();
  const datapath::KernelLevel used = datapath::UseKernelLevel(static_cast<datapath::KernelLevel>(state.range(1)));
  static const char* const kNames[] = {"plain", "ssse3", "avx2"};
  state.SetLabel(kNames[static_cast<int>(used)]);
  const size_t planeLine = ((size_t{bits} * kSamples + 7) / 8 + kAlign - 1) / kAlign * kAlign;
  const size_t outLine = (size_t{bits} * kSamples * 3 + 7) / 8;
  std::vector<uint8_t> in(planeLine * 3 * kLines);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  std::vector<uint8_t> out(outLine * kLines);
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    for (size_t line = 0; line < kLines; ++line) {
      const uint8_t* r = in.data() + line * 3 * planeLine;
      datapath::InterleavePlanes(bits, r, r + planeLine, r + 2 * planeLine, kSamples, out.data() + line * outLine);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    seconds += bench::ThreadSeconds() - start;
  }
  ReportRatio(state, seconds, in, out);
  datapath::UseKernelLevel(before);
}

BENCHMARK(BM_InterleaveLines)->ArgNames({"bits", "level"})->ArgsProduct({{8, 4, 1}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
