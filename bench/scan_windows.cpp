// Sheets of several images: the simulated M-470 feeds a batch of A4 sheets at 300 dpi and the
// application reads them through DivOrod, once with one colour window (the plain scan, one SCAN a
// sheet) and once with a colour and a black-and-white front window (one SCAN a sheet and a RESCAN
// of the kept sheet for each window, then DISCARD). Milliseconds per sheet; the difference per
// sheet is what the second window's re-scan costs. The device itself takes 500 ms a side.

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
#include "host/isisscan/Settings.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"

namespace {

constexpr size_t kApplicationBuffer = 60 * 1024;
constexpr int kSheetsPerBatch = 4;

void BM_SheetWithWindows(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  state.SetLabel(windows == 1 ? "one colour window (plain scan)" : "colour and black-and-white windows");
  static bench::StagedSysroot machine(M470_STAGE_DIR);
  Dv1HostReset();
  auto simulator = std::make_unique<m470sim::Simulator>();
  StiHostSetAccess(simulator.get());
  isis::IsisHost host;
  std::string problem = bench::StartHostDriver(host);
  std::vector<isisscan::TagSetting> settings = {
      {"PageSize", "A4 - 210 x 297 mm", "--page-size"},
      {"ScanType", "3", "--simplex"},
  };
  if (windows == 2) settings.push_back({"WindowCountFront", "2", "--set"});
  for (int w = 1; w <= windows; ++w) {
    const bool colour = w == 1;
    if (windows == 2) settings.push_back({"Window", std::to_string(w), "--set"});
    settings.push_back({"SamplesPerPixel", colour ? "3" : "1", "--mode"});
    settings.push_back({"BitsPerSample", colour ? "8" : "1", "--mode"});
    settings.push_back({"XResolution", "300", "--resolution"});
    settings.push_back({"YResolution", "300", "--resolution"});
  }
  if (windows == 2) settings.push_back({"Window", "1", "--set"});
  if (problem.empty() && !isisscan::ApplySettings(host, settings, false)) problem = "the driver refuses the settings";
  const auto sheet = m470sim::scan::ParseTraySheets("colour", 1);
  std::vector<uint8_t> buffer(kApplicationBuffer);
  int64_t sheets = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!problem.empty()) break;
    for (int n = 0; n < kSheetsPerBatch; ++n) simulator->GetDevice().LoadSheet(sheet->front());
    for (int image = 0; image < windows * kSheetsPerBatch && problem.empty(); ++image) {
      bench::ReadHostPage(host, buffer, problem);
    }
    if (problem.empty()) sheets += kSheetsPerBatch;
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
  if (sheets == 0) return;
  state.counters["ms_per_sheet"] = wallMs / static_cast<double>(sheets);
}
BENCHMARK(BM_SheetWithWindows)->DenseRange(1, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
