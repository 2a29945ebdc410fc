#pragma once
// What the benchmark programs share: CPU clocks, context switch counts and the memcpy references
// that every figure is set against in the same run.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace bench {

// CPU seconds of this thread, or of the whole process: other programs on a shared machine do
// not count, unlike wall time.
inline double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
inline double ThreadSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Context switches of the process so far: voluntary (a thread waited) and involuntary (a thread
// was preempted).
struct Switches {
  int64_t voluntary = 0, involuntary = 0;
  int64_t Total() const { return voluntary + involuntary; }
  Switches operator-(const Switches& o) const { return {voluntary - o.voluntary, involuntary - o.involuntary}; }
  Switches& operator+=(const Switches& o) {
    voluntary += o.voluntary;
    involuntary += o.involuntary;
    return *this;
  }
};
inline Switches ContextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// Page faults of the process so far (minor and major): each one a fresh 4 KiB page touched.
inline int64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Copies bytes into a strip of the application's size, as its reads do, in pieces of itemBytes.
template <class Strip>
inline void CopyToStrips(const uint8_t* bytes, size_t size, size_t itemBytes, Strip& strip) {
  size_t fill = 0;
  for (size_t at = 0; at < size; at += itemBytes) {
    const uint8_t* p = bytes + at;
    for (size_t left = std::min(itemBytes, size - at); left;) {
      const size_t n = std::min(left, strip.size() - fill);
      std::memcpy(strip.data() + fill, p, n);
      fill = (fill + n) % strip.size();
      p += n;
      left -= n;
    }
  }
  benchmark::DoNotOptimize(strip.data());
  benchmark::ClobberMemory();
}

// The best of a few runs of fn, in CPU seconds of this thread.
template <class Fn>
double BestSeconds(Fn&& fn, int runs = 7) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double start = ThreadSeconds();
    fn();
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

// memcpy of size bytes in pieces of itemBytes into strips, the source in cache (warmed first).
inline double MemcpyInCache(size_t size, size_t itemBytes) {
  std::vector<uint8_t> source(size, 0x5A), strip(65536);
  CopyToStrips(source.data(), size, itemBytes, strip);
  return BestSeconds([&] { CopyToStrips(source.data(), size, itemBytes, strip); });
}

// The same with every byte read from memory: each run reads another part of a region larger
// than the last-level cache (made once per program; at most 1 GB).
inline double MemcpyOutOfCache(size_t size, size_t itemBytes) {
  static const std::vector<uint8_t> region = [] {
    const long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return std::vector<uint8_t>(std::min<size_t>(size_t{1} << 30, llc > 0 ? size_t(llc) + (64u << 20) : 256u << 20), 0x5A);
  }();
  std::vector<uint8_t> strip(65536);
  if (size > region.size()) return 0;
  size_t at = 0;
  return BestSeconds([&] {
    if (at + size > region.size()) at = 0;
    CopyToStrips(region.data() + at, size, itemBytes, strip);
    at += size;
  }, 3);
}

// The figures every page benchmark reports: bytes of the source page, and the time per iteration
// against a memcpy of the same bytes in the same run.
inline void CountAgainstMemcpy(benchmark::State& state, double seconds, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy(bytes.size());
  const double copySeconds = BestSeconds([&] {
    std::memcpy(copy.data(), bytes.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }, 3);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["copy ms"] = copySeconds * 1e3;
  state.counters["x copy"] = seconds / static_cast<double>(state.iterations()) / copySeconds;
}

}  // namespace bench
