// The image data path: each stage of the scan queue chain on its own (the others pass), and whole
// A4 pages at 300 dpi from a producer thread through the chain to a strip reader. Every figure
// comes with memcpy of the same bytes measured in the same run, in cache and out of cache, and
// the ratio to it ("x memcpy"). Times are CPU time (the page: of both threads), so that other
// programs on the machine do not count; run pinned to one core (taskset -c N) for the page
// figures to mean one core.
//
// Buffers lie on cache line boundaries, as a device's transfer buffers and the data items do:
// a copy between buffers that lie differently on their lines runs a third slower, and a figure
// must not depend on where the heap happened to put a vector.
//
// Stage benchmarks run on one thread: a page of about 4 MB is put as items of 8 KB or 64 KB that
// share one buffer (no copy on the producer side), then taken through the chain into 64 KB strips
// as the application's reads do. Bytes counted are the device bytes put in.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "framework/datapath/SDKFixJPEGQueueC.h"
#include "framework/queue/SDKMsgBufferC.h"

namespace {

template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  LineAligned() = default;
  template <class U>
  LineAligned(const LineAligned<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
  template <class U>
  bool operator==(const LineAligned<U>&) const { return true; }
};
using Bytes = std::vector<uint8_t, LineAligned<uint8_t>>;

struct PageFormat {
  const char* name;
  intptr_t width, bits, samples;
  intptr_t photometric = 0;
  intptr_t planar = sdktag::kPlanarChunky;
  intptr_t alignment = 1;
  intptr_t compression = sdktag::kCompressionNone;
  std::vector<std::pair<int32_t, intptr_t>> options = {};  // the stage switches

  // Bytes of one line as the application receives it: chunky, without padding. (Not for the
  // stages that change the format, such as the palette.)
  size_t OutLineBytes() const { return static_cast<size_t>((width * bits * samples + 7) / 8); }

  // Bytes of one device line (line-planar: the three plane lines).
  size_t LineBytes() const {
    auto align = [&](size_t n) { return alignment > 1 ? (n + alignment - 1) / alignment * alignment : n; };
    if (planar == sdktag::kPlanarLinePlanar) return 3 * align((width * bits + 7) / 8);
    return align((width * bits * samples + 7) / 8);
  }
};

// A page of the device's bytes; for JPEG a stream with a header to repair.
Bytes PageBytes(const PageFormat& f, size_t targetBytes) {
  std::mt19937 random(7);
  Bytes bytes;
  if (f.compression == sdktag::kCompressionJPEG) {
    static const uint8_t kHeader[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    bytes.reserve(targetBytes + 128);
    bytes.assign(kHeader, kHeader + sizeof kHeader);
    for (int i = 0; i < 64; ++i) bytes.push_back(1);
    static const uint8_t kFrame[] = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x00, 0x09, 0xB0, 0x03,
                                     0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    bytes.insert(bytes.end(), kFrame, kFrame + sizeof kFrame);
    static const uint8_t kScan[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
    bytes.insert(bytes.end(), kScan, kScan + sizeof kScan);
    while (bytes.size() < targetBytes) bytes.push_back(static_cast<uint8_t>(random() % 255));
    return bytes;
  }
  const size_t lines = (targetBytes + f.LineBytes() - 1) / f.LineBytes();
  bytes.resize(lines * f.LineBytes());
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

void PutWindowStart(SDKQueueC& queue, const PageFormat& f) {
  queue.Put(std::make_unique<SDKMsgWindowStartC>(1));
  const std::pair<int32_t, intptr_t> tags[] = {
      {277, f.samples},         {258, f.bits},        {259, f.compression}, {262, f.photometric},
      {284, f.planar},          {266, 1},             {sdktag::kLineAlignment, f.alignment},
      {256, f.width},           {257, 3508}};
  for (const auto& [tag, value] : tags) queue.Put(std::make_unique<SDKMsgTagLongC>(tag, value));
  queue.Put(std::make_unique<SDKMsgTagRatC>(282, 300, 1));
  for (const auto& [tag, value] : f.options) queue.Put(std::make_unique<SDKMsgTagLongC>(tag, value));
}

// Puts one window of the page, the data as items of itemBytes over the shared buffer.
void PutSharedPage(SDKQueueC& queue, const PageFormat& f, SDKMsgBufferC* buffer, size_t itemBytes) {
  PutWindowStart(queue, f);
  for (uint32_t at = 0; at < buffer->GetSize();) {
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(itemBytes), buffer->GetSize() - at);
    auto item = std::make_unique<SDKMsgDataC<16>>();
    item->AttachBuffer(buffer, at, n);
    queue.Put(std::move(item));
    at += n;
  }
  queue.Put(std::make_unique<SDKMsgWindowDoneC>());
}

// Puts one window as a scanner does: every 64 KB of the device's bytes read into an item of its
// own.
void PutScannedPage(SDKQueueC& queue, const PageFormat& f, const Bytes& page) {
  PutWindowStart(queue, f);
  for (size_t at = 0; at < page.size();) {
    const size_t n = std::min<size_t>(65536, page.size() - at);
    auto item = std::make_unique<SDKMsgDataC<65536>>();
    std::memcpy(item->GetData(), page.data() + at, n);
    item->SetSize(static_cast<uint32_t>(n));
    queue.Put(std::move(item));
    at += n;
  }
  queue.Put(std::make_unique<SDKMsgWindowDoneC>());
}

// Takes one window into strips as the application's data messages do (ReadPageData): the chain
// may write converted lines straight into the strip, the rest is copied from the items taken;
// returns the bytes delivered, and in *written those the chain wrote into the strip itself. An
// error or the end of the scan instead of the window done, or a Get that brings nothing, is
// recorded in *failure (the page ends there).
size_t TakePage(SDKFixJPEGQueueC& chain, Bytes& strip, size_t* written = nullptr,
                std::string* failure = nullptr) {
  size_t delivered = 0, fill = 0;
  auto fail = [&](std::string why) {
    if (failure && failure->empty()) *failure = std::move(why);
    return delivered;
  };
  for (;;) {
    SDKTakerBuffer rest{.data = strip.data() + fill, .room = strip.size() - fill};
    std::unique_ptr<SDKMsgC> item = chain.GetInto(rest, -1, nullptr, 16);
    fill = (fill + rest.filled) % strip.size();
    delivered += rest.filled;
    if (written) *written += rest.filled;
    if (!item) {
      if (rest.filled == 0) return fail("a Get without a wait brought nothing");
      continue;
    }
    if (item->GetType() == SDK_MSG_WINDOW_DONE) {
      chain.PageTaken();
      benchmark::DoNotOptimize(strip.data());
      benchmark::ClobberMemory();
      return delivered;
    }
    if (const SDKMsgErrorC* error = SDKMsgAsError(item.get())) {
      return fail("error " + std::to_string(error->GetCode()) + " instead of the window done");
    }
    if (item->GetType() == SDK_MSG_SCAN_DONE) return fail("scan done instead of the window done");
    if (const SDKMsgDataBaseC* data = SDKMsgAsData(item.get())) {
      const uint8_t* p = data->GetData();
      for (size_t left = data->GetSize(); left;) {
        const size_t n = std::min(left, strip.size() - fill);
        std::memcpy(strip.data() + fill, p, n);
        fill = (fill + n) % strip.size();
        p += n;
        left -= n;
        delivered += n;
      }
    }
  }
}

constexpr size_t kStageBytes = 4 << 20;
constexpr size_t kStrip = 65536;

// Sets the kernel level for one benchmark and the level before back afterwards.
class LevelScope {
 public:
  LevelScope(benchmark::State& state, int64_t level)
      : m_Before(datapath::CurrentKernelLevel()) {
    const datapath::KernelLevel used = datapath::UseKernelLevel(static_cast<datapath::KernelLevel>(level));
    static const char* const kNames[] = {"plain", "ssse3", "avx2"};
    state.SetLabel(kNames[static_cast<int>(used)]);
  }
  ~LevelScope() { datapath::UseKernelLevel(m_Before); }

 private:
  datapath::KernelLevel m_Before;
};

// The memcpy reference as bench::MemcpyInCache makes it, over buffers on line boundaries like the
// benchmarks' own (the shared one takes the heap's: a reference that ran a third slower or not from
// one run to the next).
double MemcpyInCache(size_t size, size_t itemBytes) {
  const Bytes source(size, 0x5A);
  Bytes strip(kStrip);
  bench::CopyToStrips(source.data(), size, itemBytes, strip);
  return bench::BestSeconds([&] { bench::CopyToStrips(source.data(), size, itemBytes, strip); });
}

void ReportAgainstMemcpy(benchmark::State& state, double seconds, size_t bytes, size_t itemBytes) {
  const double perIteration = seconds / static_cast<double>(state.iterations());
  const double inCache = MemcpyInCache(bytes, itemBytes);
  state.counters["memcpy ms"] = inCache * 1e3;
  state.counters["x memcpy"] = perIteration / inCache;
}

// One stage at work; the others pass. range(0): item bytes; range(1): kernel level.
void BM_Stage(benchmark::State& state, const PageFormat& format) {
  const size_t itemBytes = static_cast<size_t>(state.range(0));
  LevelScope level(state, state.range(1));
  const Bytes page = PageBytes(format, kStageBytes);
  SDKMsgBufferC* buffer = SDKMsgBufferC::Create(static_cast<uint32_t>(page.size()));
  SDKFixJPEGQueueC chain;
  chain.SetLimit(SDKMaxByteQueueC::kNoLimit);
  chain.SetMaxPages(2);
  Bytes strip(kStrip);
  size_t delivered = 0;
  double seconds = 0;
  std::string failure;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buffer->GetData(), page.data(), page.size());  // in-place stages change it
    PutSharedPage(chain, format, buffer, itemBytes);
    state.ResumeTiming();
    const double start = bench::ThreadSeconds();
    delivered = TakePage(chain, strip, nullptr, &failure);
    seconds += bench::ThreadSeconds() - start;
    if (failure.empty() && delivered == 0) failure = "the page brought no data";
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  buffer->Release();
  if (!failure.empty()) return;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["out/in"] = static_cast<double>(delivered) / static_cast<double>(page.size());
  ReportAgainstMemcpy(state, seconds, page.size(), itemBytes);
}

// A whole page as the driver runs it: a producer thread (started once) puts it as a scanner does
// under the scan queue's usual limits (2 MB, five pages) while this thread takes it in 64 KB
// strips. Time is CPU time of the process, both threads; switches are the process's.
class Producer {
 public:
  Producer(SDKFixJPEGQueueC& chain, const PageFormat& format, const Bytes& page)
      : m_Thread([this, &chain, &format, &page] {
          for (;;) {
            {
              std::unique_lock lk(m_Lock);
              m_Wake.wait(lk, [&] { return m_Pages > 0 || m_Quit; });
              if (m_Pages == 0) break;
              --m_Pages;
            }
            const double start = bench::ThreadSeconds();
            try {
              PutScannedPage(chain, format, page);
            } catch (...) {
              break;  // the taker gave up (AbortProducers)
            }
            std::lock_guard lk(m_Lock);
            m_Seconds += bench::ThreadSeconds() - start;
            ++m_Put;
            m_Idle.notify_all();
          }
          std::lock_guard lk(m_Lock);
          m_Gone = true;
          m_Idle.notify_all();
        }) {}
  ~Producer() {
    {
      std::lock_guard lk(m_Lock);
      m_Quit = true;
    }
    m_Wake.notify_one();
    m_Thread.join();
  }
  void PutPage() {
    {
      std::lock_guard lk(m_Lock);
      ++m_Pages;
      ++m_Asked;
    }
    m_Wake.notify_one();
  }
  // The CPU seconds the thread spent putting pages since the last call, once every page asked
  // for is put (or the thread gave up).
  double TakeSeconds() {
    std::unique_lock lk(m_Lock);
    m_Idle.wait(lk, [&] { return m_Put == m_Asked || m_Gone; });
    return std::exchange(m_Seconds, 0.0);
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Wake, m_Idle;
  int m_Pages = 0;
  int64_t m_Asked = 0, m_Put = 0;
  double m_Seconds = 0;
  bool m_Quit = false, m_Gone = false;
  std::thread m_Thread;
};

void BM_Page(benchmark::State& state, const PageFormat& format) {
  LevelScope level(state, state.range(0));
  const Bytes page = PageBytes(format, format.LineBytes() * 3508);
  SDKFixJPEGQueueC chain;
  chain.SetLimit(2048 * 1024);
  chain.SetMaxPages(5);
  Bytes strip(kStrip);
  const size_t expected = format.OutLineBytes() * 3508;
  size_t delivered = 0, written = 0, deliveredAll = 0;
  double seconds = 0, takerSeconds = 0, producerSeconds = 0, memcpySeconds = 0;
  bench::Switches switches;
  std::string failure;
  {
    Producer producer(chain, format, page);
    producer.PutPage();  // a first page warms the pools and the caches
    TakePage(chain, strip, nullptr, &failure);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    if (failure.empty()) producer.TakeSeconds();  // the warming page's
    for (auto _ : state) {
      const double start = bench::ProcessSeconds();
      const double takerStart = bench::ThreadSeconds();
      const bench::Switches switchesBefore = bench::ContextSwitches();
      producer.PutPage();
      delivered = TakePage(chain, strip, &written, &failure);
      takerSeconds += bench::ThreadSeconds() - takerStart;
      switches += bench::ContextSwitches() - switchesBefore;
      seconds += bench::ProcessSeconds() - start;
      state.SetIterationTime(bench::ProcessSeconds() - start);
      deliveredAll += delivered;
      if (failure.empty() && delivered != expected) {
        failure = "a page brought " + std::to_string(delivered) + " bytes, not " + std::to_string(expected);
      }
      if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        break;
      }
      // The reference in the same loop: the page's own bytes into strips, as the machine is now.
      state.PauseTiming();
      const double copyStart = bench::ThreadSeconds();
      bench::CopyToStrips(page.data(), page.size(), 65536, strip);
      memcpySeconds += bench::ThreadSeconds() - copyStart;
      state.ResumeTiming();
    }
    if (!failure.empty()) chain.AbortProducers();  // a producer waiting for room goes
    producerSeconds = producer.TakeSeconds();
  }
  if (!failure.empty()) return;
  const double iterations = static_cast<double>(state.iterations());
  // The bytes that arrived, as the device's bytes they came from: the rate compares with the
  // stage figures.
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(deliveredAll) / static_cast<double>(expected) *
                                               static_cast<double>(page.size())));
  state.counters["MB out"] = static_cast<double>(delivered) / 1e6;
  // The share of the page the chain wrote straight into the strips (no copy from an item).
  state.counters["into strip"] = static_cast<double>(written) / iterations / static_cast<double>(delivered);
  state.counters["switches/page"] = static_cast<double>(switches.Total()) / iterations;
  state.counters["waits/page"] = static_cast<double>(switches.voluntary) / iterations;
  // Where the time went: the taker's thread (the chain and the strips) and the producer's (the
  // copy into items and the puts).
  state.counters["taker ms"] = takerSeconds / iterations * 1e3;
  state.counters["producer ms"] = producerSeconds / iterations * 1e3;
  const double outOfCache = bench::MemcpyOutOfCache(page.size(), 65536);
  state.counters["memcpy ooc ms"] = outOfCache * 1e3;
  state.counters["x memcpy ooc"] = seconds / iterations / outOfCache;
  // x memcpy: the mean page against the mean memcpy of its bytes, each page's copy made right
  // after it. The best of a few copies in a row (x memcpy best, the figure the stages give) sets a
  // quiet moment against a mean over the whole run: on a busy machine it made the page look a
  // fifth to a third slower than it is.
  state.counters["memcpy ms"] = memcpySeconds / iterations * 1e3;
  state.counters["x memcpy"] = seconds / memcpySeconds;
  const double best = MemcpyInCache(page.size(), 65536);
  state.counters["memcpy best ms"] = best * 1e3;
  state.counters["x memcpy best"] = seconds / iterations / best;
}

// The reference alone: the same bytes, the same pieces, copied into strips.
void BM_Memcpy(benchmark::State& state, size_t pageBytes) {
  const size_t itemBytes = static_cast<size_t>(state.range(0));
  const Bytes page(pageBytes, 0x5A);
  Bytes strip(kStrip);
  for (auto _ : state) bench::CopyToStrips(page.data(), page.size(), itemBytes, strip);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

using sdktag::kPlanarLinePlanar;

const std::vector<PageFormat>& StageFormats() {
  static const std::vector<PageFormat> formats = {
      {"pass (gray, nothing to do)", 2480, 8, 1},
      {"photometric inversion (gray)", 2480, 8, 1, sdktag::kPhotometricBlackIsZero},
      {"strip padding (bilevel 1000, align 4)", 1000, 1, 1, 0, 1, 4},
      {"planar to chunky 8-bit", 2480, 8, 3, 2, kPlanarLinePlanar},
      {"planar to chunky 4-bit", 2480, 4, 3, 2, kPlanarLinePlanar},
      {"planar to chunky 1-bit (align 4)", 2480, 1, 3, 2, kPlanarLinePlanar, 4},
      {"mirror bilevel", 2480, 1, 1, 0, 1, 1, 1, {{sdktag::kMirror, 1}}},
      {"mirror gray", 2480, 8, 1, 0, 1, 1, 1, {{sdktag::kMirror, 1}}},
      {"mirror colour", 2480, 8, 3, 2, 1, 1, 1, {{sdktag::kMirror, 1}}},
      {"8 to 4", 2480, 8, 1, 0, 1, 1, 1, {{sdktag::kConvert8to4, 1}}},
      {"palette 8-bit colour", 2480, 8, 3, 2, 1, 1, 1, {{sdktag::kColorReductMethod, 3}}},
      {"palette 4-bit colour", 2480, 4, 3, 2, 1, 1, 1, {{sdktag::kColorReductMethod, 3}}},
      {"palette 1-bit colour", 2480, 1, 3, 2, 1, 1, 1, {{sdktag::kColorReductMethod, 3}}},
      {"JPEG repair", 2480, 8, 3, 2, 1, 1, sdktag::kCompressionJPEG, {{sdktag::kFixJPEG, 1}}},
  };
  return formats;
}

// A4 at 300 dpi, 2480 x 3508, in the device's own forms.
const std::vector<PageFormat>& PageFormats() {
  static const std::vector<PageFormat> formats = {
      {"A4 300 dpi colour 8-bit (line-planar)", 2480, 8, 3, 2, kPlanarLinePlanar},
      {"A4 300 dpi colour 4-bit (line-planar)", 2480, 4, 3, 2, kPlanarLinePlanar},
      {"A4 300 dpi colour 1-bit (line-planar, align 4)", 2480, 1, 3, 2, kPlanarLinePlanar, 4},
      {"A4 300 dpi gray (black is zero)", 2480, 8, 1, sdktag::kPhotometricBlackIsZero},
      {"A4 300 dpi bilevel (black is zero, align 4)", 2480, 1, 1, sdktag::kPhotometricBlackIsZero, 1, 4},
  };
  return formats;
}

int Register() {
  const int64_t best = static_cast<int64_t>(datapath::BestKernelLevel());
  for (const PageFormat& f : StageFormats()) {
    benchmark::RegisterBenchmark(("stage/" + std::string(f.name)).c_str(), BM_Stage, f)
        ->ArgNames({"item", "level"})
        ->Args({8192, best})
        ->Args({65536, best})
        ->Args({65536, 0})
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("stage/memcpy reference", BM_Memcpy, kStageBytes)
      ->ArgName("item")
      ->Arg(8192)
      ->Arg(65536)
      ->Unit(benchmark::kMillisecond);
  for (const PageFormat& f : PageFormats()) {
    benchmark::RegisterBenchmark(("page/" + std::string(f.name)).c_str(), BM_Page, f)
        ->ArgName("level")
        ->Arg(best)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
  return 0;
}

const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
