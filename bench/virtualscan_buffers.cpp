// A4 at 600 dpi in colour (5100 × 7016 pixels, 15300 bytes per line, about 107 MB) through the
// virtual scanner's buffers as the driver-side stage moves it: pieces of range(0) lines appended
// into a page, then taken out with READs of 64 KiB into the application's strip. The list takes
// pieces without copying, so its one copy is the extract; the memory buffer copies each piece once
// more on append. "x memcpy" sets the time against memcpy of the same bytes in 64 KiB pieces;
// "x fresh" against memcpy of the page into one newly allocated block. A memory page that grows
// piece by piece touches new memory on every append; where first touches are dear (some virtual
// machines take milliseconds per MB) that, not the copying, sets its time. Freed blocks stay with the process
// between pages, as in a scanner that runs page after page.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "virtualscan/raster/ListBuffer.h"
#include "virtualscan/raster/VectorBuffer.h"

namespace {

constexpr uint32_t kLineBytes = 5100 * 3;
constexpr uint32_t kLines = 7016;
constexpr uint32_t kRead = 64 * 1024;

const bool kKeepFreedMemory = [] {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

// memcpy of the page into a new block, first touch included.
double FreshCopySeconds(const std::vector<uint8_t>& page) {
  return bench::BestSeconds([&] {
    std::unique_ptr<uint8_t[]> out(new uint8_t[page.size()]);
    std::memcpy(out.get(), page.data(), page.size());
    benchmark::DoNotOptimize(out.get());
  }, 1);
}

std::vector<std::unique_ptr<rst::COxaBufferBase>> Pieces(const std::vector<uint8_t>& page, uint32_t pieceLines) {
  std::vector<std::unique_ptr<rst::COxaBufferBase>> pieces;
  for (size_t at = 0; at < page.size(); at += size_t{pieceLines} * kLineBytes) {
    auto piece = std::make_unique<rst::COxaVectorBuffer>();
    const size_t n = std::min<size_t>(size_t{pieceLines} * kLineBytes, page.size() - at);
    piece->Copy(page.data() + at, static_cast<uint32_t>(n));
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

template <class Page>
void BM_AppendExtract(benchmark::State& state) {
  const uint32_t pieceLines = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> page(size_t{kLineBytes} * kLines);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  std::vector<uint8_t> strip(kRead);
  double seconds = 0;
  for (auto _ : state) {
    auto pieces = Pieces(page, pieceLines);
    Page buffer;
    const double start = bench::ThreadSeconds();
    for (auto& piece : pieces) buffer.Append(piece);
    buffer.Seek(0, rst::OXA_SEEK_SET);
    while (buffer.Extract(strip.data(), kRead)) benchmark::DoNotOptimize(strip.data());
    benchmark::ClobberMemory();
    seconds += bench::ThreadSeconds() - start;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  const double copy = bench::BestSeconds([&] { bench::CopyToStrips(page.data(), page.size(), kRead, strip); }, 3);
  state.counters["x memcpy"] = seconds / static_cast<double>(state.iterations()) / copy;
  state.counters["x fresh"] = seconds / static_cast<double>(state.iterations()) / FreshCopySeconds(page);
}

BENCHMARK_TEMPLATE(BM_AppendExtract, rst::COxaListBuffer)->ArgName("lines")->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AppendExtract, rst::COxaVectorBuffer)->ArgName("lines")->Arg(512)->Unit(benchmark::kMillisecond);

// A page made one block (GetBuffer of a list of pieces): one copy of every byte.
void BM_ListCompact(benchmark::State& state) {
  const uint32_t pieceLines = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> page(size_t{kLineBytes} * kLines, 0x5A);
  double seconds = 0;
  for (auto _ : state) {
    auto pieces = Pieces(page, pieceLines);
    rst::COxaListBuffer list;
    for (auto& piece : pieces) list.Append(piece);
    const double start = bench::ThreadSeconds();
    benchmark::DoNotOptimize(list.GetBuffer());
    seconds += bench::ThreadSeconds() - start;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  std::vector<uint8_t> out(page.size());
  const double copy = bench::BestSeconds([&] {
    std::memcpy(out.data(), page.data(), page.size());
    benchmark::DoNotOptimize(out.data());
  }, 3);
  state.counters["x memcpy"] = seconds / static_cast<double>(state.iterations()) / copy;
  state.counters["x fresh"] = seconds / static_cast<double>(state.iterations()) / FreshCopySeconds(page);
}

BENCHMARK(BM_ListCompact)->ArgName("lines")->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
