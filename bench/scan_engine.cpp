// Pages per second through the scan engine and the data path: a producer of A4 pages at 300 dpi
// (gray, colour, and colour sent line-planar, which the chain makes chunky) on the scan thread,
// the application's side reading each page in 32 KB strips through ReadPageData, beside a plain
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>
#include <vector>

#include "framework/driver/SDKDriverBaseC.h"

namespace {

constexpr int64_t kA4Width = 2480;
constexpr int64_t kA4Length = 3508;
constexpr uint32_t kItemBytes = 65536;
constexpr int32_t kStripBytes = 32768;

// A driver whose device reads a page of known bytes in 64 KB items; a line-planar page is
// described as such, so that the chain converts it.
class PageProducerDriver final : public SDKDriverBaseC {
 public:
  PageProducerDriver(size_t pageBytes, bool linePlanar) : m_Page(pageBytes), m_LinePlanar(linePlanar) {
    for (size_t i = 0; i < m_Page.size(); ++i) m_Page[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
  }
  void ScanPageStart(int32_t) override { m_Offset = 0; }
  void ScanForwardTags(int32_t startMode) override {
    if (!m_LinePlanar) return SDKDriverBaseC::ScanForwardTags(startMode);
    const std::pair<uint32_t, int32_t> tags[] = {{ISIS_TAG_SAMPLES_PER_PIXEL, 3},  {ISIS_TAG_BITS_PER_SAMPLE, 8},
                                                 {ISIS_TAG_COMPRESSION, 1},        {ISIS_TAG_PHOTOMETRIC, 2},
                                                 {ISIS_TAG_PLANAR_CONFIGURATION, 5000}, {ISIS_TAG_IMAGE_WIDTH, kA4Width},
                                                 {ISIS_TAG_IMAGE_LENGTH, kA4Length}};
    for (const auto& [tag, value] : tags) {
      QueueScanItem(std::make_unique<SDKMsgTagLongC>(static_cast<int32_t>(tag), value));
    }
  }
  int32_t ScanReadDataFirst(std::unique_ptr<SDKMsgC>& item, int32_t mode) override { return ScanReadData(item, mode); }
  int32_t ScanReadData(std::unique_ptr<SDKMsgC>& item, int32_t) override {
    const size_t n = std::min<size_t>(kItemBytes, m_Page.size() - m_Offset);
    auto data = std::make_unique<SDKMsgDataC<kItemBytes>>();
    std::memcpy(data->GetData(), m_Page.data() + m_Offset, n);
    data->SetSize(static_cast<uint32_t>(n));
    m_Offset += n;
    item = std::move(data);
    return m_Offset >= m_Page.size() ? ZIZ_ERR_ENDZONE : 0;
  }

  // One page as the application takes it; the bytes delivered.
  size_t ReadOnePage(uint8_t* strip) {
    StartOrAwaitPage(true);
    size_t total = 0;
    for (;;) {
      try {
        total += static_cast<size_t>(ReadPageData(strip, kStripBytes));
      } catch (int code) {
        if (code == ZIZ_ERR_ENDZONE) return total;
        throw;
      }
    }
  }

 private:
  std::vector<uint8_t> m_Page;
  bool m_LinePlanar = false;
  size_t m_Offset = 0;
};

void PagesThroughTheEngine(benchmark::State& state) {
  const size_t pageBytes = static_cast<size_t>(kA4Width * kA4Length * state.range(0));
  PageProducerDriver driver(pageBytes, state.range(1) != 0);
  std::vector<uint8_t> strip(kStripBytes);
  for (auto _ : state) {
    const size_t got = driver.ReadOnePage(strip.data());
    if (got != pageBytes) state.SkipWithError("short page");
    benchmark::DoNotOptimize(strip.data());
  }
  driver.AbortScan();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pageBytes));
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void MemcpyOfTheSameBytes(benchmark::State& state) {
  const size_t pageBytes = static_cast<size_t>(kA4Width * kA4Length * state.range(0));
  std::vector<uint8_t> page(pageBytes, 0x5A);
  std::vector<uint8_t> out(pageBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), page.data(), pageBytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pageBytes));
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(PagesThroughTheEngine)
    ->ArgNames({"samples", "line-planar"})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MemcpyOfTheSameBytes)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
