// Blank-page skip as an application meets it: the simulated M-470 feeds a batch of A4 sheets in
// gray at 300 dpi, the virtual scanner and the installed driver deliver them through DivOrod. Three
// batches: text sheets scanned plainly, the same with blank-page skip on (every sheet read whole and
// tested before it goes on), and text and blank sheets in turn with the skip on (half the sheets
// dropped). Milliseconds per sheet fed and per side delivered; the device itself takes 500 ms a
// side. Every batch must deliver exactly the sides it should, or the figure is an error.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchSysroot.h"
#include "bench/HostPage.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"

namespace {

constexpr size_t kApplicationBuffer = 60 * 1024;
constexpr int kSheetsPerBatch = 4;

struct Job {
  const char* label;
  const char* blankSkip;
  const char* sheets[2];  // fed in turn
  int delivered;          // sides per batch
};
constexpr Job kJobs[] = {
    {.label = "plain scan, text", .blankSkip = "0", .sheets = {"text", "text"}, .delivered = 4},
    {.label = "blank skip, text", .blankSkip = "1", .sheets = {"text", "text"}, .delivered = 4},
    {.label = "blank skip, text and blank", .blankSkip = "1", .sheets = {"text", "blank"}, .delivered = 2},
};

void BM_BlankSkip(benchmark::State& state) {
  const Job& job = kJobs[state.range(0)];
  state.SetLabel(std::string(job.label) + ", gray simplex A4 300 dpi");
  static bench::StagedSysroot machine(M470_STAGE_DIR);
  Dv1HostReset();
  auto simulator = std::make_unique<m470sim::Simulator>();
  StiHostSetAccess(simulator.get());
  isis::IsisHost host;
  std::string problem = bench::StartHostDriver(host);
  const std::vector<isisscan::TagSetting> settings = {
      {"SamplesPerPixel", "1", "--mode"},         {"BitsPerSample", "8", "--mode"},
      {"XResolution", "300", "--resolution"},     {"YResolution", "300", "--resolution"},
      {"PageSize", "A4 - 210 x 297 mm", "--page-size"}, {"ScanType", "3", "--simplex"},
      {"5440", job.blankSkip, "--set"},
  };
  if (problem.empty() && !isisscan::ApplySettings(host, settings, false)) problem = "the driver refuses the settings";
  std::vector<m470sim::scan::Sheet> sheets;
  for (const char* description : job.sheets) sheets.push_back(m470sim::scan::ParseTraySheets(description, 1)->front());
  std::vector<uint8_t> buffer(kApplicationBuffer);
  int64_t sidesDone = 0, sheetsFed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!problem.empty()) break;
    for (int n = 0; n < kSheetsPerBatch; ++n) simulator->GetDevice().LoadSheet(sheets[static_cast<size_t>(n % 2)]);
    for (int side = 0; side < job.delivered && problem.empty(); ++side) {
      if (bench::ReadHostPage(host, buffer, problem)) ++sidesDone;
    }
    // The batch ends where the feeder is empty: a blank last sheet is dropped on the way.
    if (const int32_t end = host.Send(ZIZ_DRV_SPAGE); problem.empty() && IsisErrorCode(end) != ZIZ_ERR_NOPAGE) {
      problem = "the batch does not end after its sheets";
    }
    if (problem.empty() && simulator->GetDevice().SheetsInTray() != 0) problem = "sheets were left in the tray";
    sheetsFed += kSheetsPerBatch;
  }
  const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!problem.empty()) state.SkipWithError(problem.c_str());
  host.Close();
  host.Unload();
  StiHostSetAccess(nullptr);
  simulator.reset();
  Dv1HostReset();
  if (sidesDone == 0 || sheetsFed == 0) return;
  state.counters["ms_per_sheet_fed"] = wallMs / static_cast<double>(sheetsFed);
  state.counters["ms_per_side_delivered"] = wallMs / static_cast<double>(sidesDone);
}
BENCHMARK(BM_BlankSkip)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
