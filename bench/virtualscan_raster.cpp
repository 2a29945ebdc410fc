// Whole-piece raster operations on A4 at 600 dpi in colour: pieces of 256 lines of 5100 pixels
// (15300 bytes, stored in 15360-byte lines), pixel order. Packing drops the line padding, the
// horizontal clip keeps the 4960 pixels of an A4 width, Invert complements every byte, and the
// colour line operations run over every line. "x memcpy" sets each against memcpy of the piece's
// bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "virtualscan/raster/ColorLine.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

constexpr uint32_t kWidth = 5100;
// Each line carries 15360 - 5100 * 3 = 60 bytes of padding, which gives PackLines something to
// remove.
constexpr uint32_t kSync = 15360;
constexpr uint32_t kLines = 256;

VSImageInfo PieceInfo() {
  VSImageInfo info = EmptyImageInfo();
  info.Width = kWidth;
  info.Height = kLines;
  info.Sync = kSync;
  info.Bps = 8;
  info.Spp = 3;
  info.Order = PIXEL_ORDER;
  info.XRes = info.YRes = 600;
  return info;
}

// Built once, on the first call, and shared by every benchmark, so all of them see the same
// 3932160 bytes. The multiply and shift spread the values without a random generator: byte 0 is 0,
// byte 1 is 187.
const std::vector<uint8_t>& PieceBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(size_t{kSync} * kLines);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    return b;
  }();
  return bytes;
}

// Sets the geometry again as well as the bytes, since packing and clipping leave the raster with
// another line length or height.
void Refill(COxaImageRaster& raster) {
  raster.CreateImageEx(PieceInfo());
  raster.Write(PieceBytes().data(), static_cast<uint32_t>(PieceBytes().size()));
}

// Takes the seconds of all iterations together and divides them down to one piece before setting
// them against one memcpy: 10 iterations in 0.02 s against a copy of 0.001 s give 2. The byte rate
// counts the whole padded piece, also for operations that keep less of it.
void Report(benchmark::State& state, double seconds) {
  const auto& bytes = PieceBytes();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  std::vector<uint8_t> out(bytes.size());
  const double copy = bench::BestSeconds([&] {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }, 21);
  state.counters["x memcpy"] = seconds / static_cast<double>(state.iterations()) / copy;
}

// Only the operation lies between the two clock readings, so "x memcpy" leaves the refill out,
// while the library's own time per iteration includes it. Without refill, each pass works on what
// the last one left: Invert alternates between the piece and its complement.
template <class Op>
void RunOnPiece(benchmark::State& state, Op op, bool refill) {
  COxaImageRaster raster;
  Refill(raster);
  double seconds = 0;
  for (auto _ : state) {
    if (refill) Refill(raster);
    const double start = bench::ThreadSeconds();
    benchmark::DoNotOptimize(op(raster));
    benchmark::ClobberMemory();
    seconds += bench::ThreadSeconds() - start;
  }
  Report(state, seconds);
}

void BM_PackLines(benchmark::State& state) {
  RunOnPiece(state, [](COxaImageRaster& r) { return r.PackLines(); }, true);
}
void BM_ClipHorizontal(benchmark::State& state) {
  // Of the 5100 pixels, 70 go on the left and 5100 - 70 - 4960 = 70 on the right.
  RunOnPiece(state, [](COxaImageRaster& r) { return r.ClipHorizontal(70, 4960); }, true);
}
void BM_ClipVertical(benchmark::State& state) {
  RunOnPiece(state, [](COxaImageRaster& r) { return r.ClipVertical(16, kLines - 32); }, true);
}
void BM_Invert(benchmark::State& state) {
  RunOnPiece(state, [](COxaImageRaster& r) { return r.Invert(); }, false);
}
void BM_ConvertToSRGB(benchmark::State& state) {
  RunOnPiece(state, [](COxaImageRaster& r) {
    uint8_t* image = r.GetBuffer();
    for (uint32_t y = 0; y < kLines; ++y) ConvertLineToSRGB(image + size_t{y} * kSync, kWidth, nullptr);
    return image;
  }, false);
}
void BM_DropOut(benchmark::State& state) {
  RunOnPiece(state, [](COxaImageRaster& r) {
    uint8_t* image = r.GetBuffer();
    for (uint32_t y = 0; y < kLines; ++y) DropOutLine(image + size_t{y} * kSync, DROPOUT_COLOR_GREEN, kWidth);
    return image;
  }, false);
}
void BM_Emphasis(benchmark::State& state) {
  RunOnPiece(state, [](COxaImageRaster& r) {
    uint8_t* image = r.GetBuffer();
    for (uint32_t y = 0; y < kLines; ++y) EmphasisLine(image + size_t{y} * kSync, DROPOUT_COLOR_RED, kWidth);
    return image;
  }, false);
}

BENCHMARK(BM_PackLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipHorizontal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipVertical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Invert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertToSRGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DropOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Emphasis)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
