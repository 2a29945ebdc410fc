// Whole pages as an application receives them: the simulated M-470 feeds a batch of A4 sheets,
// the virtual scanner and the driver turn their raw lines into pages, and the application reads
// them through DivOrod into its buffer of 60 KB, side after side. Each batch starts with the
// virtual scanner's calibration, spread over its sheets; the driver scans ahead, as an application
// that wants speed asks it to. Gray and colour at 300 dpi, one side and
// both; milliseconds per side and pages (sides) per minute of wall time, beside memcpy of the
// same bytes in the same pieces, and the process's peak resident memory. The device itself takes
// 500 ms a side.

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchSysroot.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kApplicationBuffer = 60 * 1024;
constexpr int kSheetsPerBatch = 4;

struct Job {
  const char* mode;
  const char* sheet;
  bool duplex;
};
constexpr Job kJobs[] = {
    {.mode = "gray", .sheet = "text", .duplex = false},
    {.mode = "gray", .sheet = "text,back=text", .duplex = true},
    {.mode = "colour", .sheet = "colour", .duplex = false},
    {.mode = "colour", .sheet = "colour,back=text", .duplex = true},
};

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_WholePages(benchmark::State& state) {
  const Job& job = kJobs[state.range(0)];
  state.SetLabel(std::string(job.mode) + (job.duplex ? " duplex" : " simplex") + " A4 300 dpi");
  static bench::StagedSysroot machine(M470_STAGE_DIR);
  Dv1HostReset();
  auto simulator = std::make_unique<m470sim::Simulator>();
  StiHostSetAccess(simulator.get());
  isis::IsisHost host;
  std::string problem;
  if (host.Load() < 0) problem = "the driver does not load: " + host.LastError();
  if (problem.empty() && (host.Open() < 0 || host.LinkNextModule() < 0 || host.Send(ZIZ_DRV_SDRIVER) < 0)) {
    problem = "the driver does not start";
  }
  const std::vector<isisscan::TagSetting> settings = {
      {"SamplesPerPixel", job.mode == std::string("colour") ? "3" : "1", "--mode"},
      {"BitsPerSample", "8", "--mode"},
      {"XResolution", "300", "--resolution"},
      {"YResolution", "300", "--resolution"},
      {"PageSize", "A4 - 210 x 297 mm", "--page-size"},
      {"ScanType", job.duplex ? "4" : "3", "--duplex"},
      {"ScanAhead", "1", "--set"},
  };
  if (problem.empty() && !isisscan::ApplySettings(host, settings, false)) problem = "the driver refuses the settings";
  const auto sheet = m470sim::scan::ParseTraySheets(job.sheet, 1);
  std::vector<uint8_t> buffer(kApplicationBuffer);
  const int sides = job.duplex ? 2 : 1;
  uint64_t bytes = 0;
  int64_t sidesDone = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!problem.empty()) break;
    for (int n = 0; n < kSheetsPerBatch; ++n) simulator->GetDevice().LoadSheet(sheet->front());
    for (int side = 0; side < sides * kSheetsPerBatch && problem.empty(); ++side) {
      const int32_t started = host.Send(ZIZ_DRV_SPAGE);
      if (started < 0) {
        problem = "page start: " + isisscan::DriverErrorText(host, started);
        break;
      }
      for (;;) {
        const int32_t n =
            host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(buffer.size()), reinterpret_cast<intptr_t>(buffer.data()));
        if (n > 0) {
          bytes += static_cast<uint64_t>(n);
          continue;
        }
        if (n < 0 && IsisErrorCode(n) != ZIZ_ERR_ENDZONE) problem = "page data: " + isisscan::DriverErrorText(host, n);
        break;
      }
      benchmark::DoNotOptimize(buffer.data());
      if (problem.empty()) ++sidesDone;
    }
    // The batch ends where the feeder is empty, as the application sees it.
    if (const int32_t end = host.Send(ZIZ_DRV_SPAGE); problem.empty() && IsisErrorCode(end) != ZIZ_ERR_NOPAGE) {
      problem = "the batch does not end after its sheets";
    }
  }
  const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!problem.empty()) state.SkipWithError(problem.c_str());
  host.Close();
  host.Unload();
  StiHostSetAccess(nullptr);
  simulator.reset();
  Dv1HostReset();
  if (sidesDone == 0) return;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  const double msPerSide = wallMs / static_cast<double>(sidesDone);
  state.counters["ms_per_side"] = msPerSide;
  state.counters["sides_per_minute"] = 60000 / msPerSide;
  state.counters["bytes_per_side"] = static_cast<double>(bytes) / static_cast<double>(sidesDone);
  state.counters["peak_rss_MB"] = static_cast<double>(PeakResidentKilobytes()) / 1024;
}
BENCHMARK(BM_WholePages)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same bytes copied in the application's pieces: A4 at 300 dpi, gray and colour, per side.
void BM_MemcpyOfASide(benchmark::State& state) {
  const size_t size = size_t{2480} * 3508 * static_cast<size_t>(state.range(0));
  state.SetLabel(state.range(0) == 3 ? "colour A4 300 dpi" : "gray A4 300 dpi");
  const std::vector<uint8_t> page(size, 0x5A);
  std::vector<uint8_t> strip(kApplicationBuffer);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) bench::CopyToStrips(page.data(), page.size(), page.size(), strip);
  const double msPerSide = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ms_per_side"] = msPerSide;
  state.counters["sides_per_minute"] = 60000 / msPerSide;
}
BENCHMARK(BM_MemcpyOfASide)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
