// Whole pages through the virtual scanner with the simulated M-470 below, as the driver reads them:
// SCAN, then OBJECT POSITION and READs of 64 KiB per side up to the short one, with logging off.
// Reported: pages a minute (sides count once per sheet), the time from SCAN to the first READ that
// brings data, and the process's peak resident memory. Every command's result is checked: a side ends
// only on a short READ (the sense's ILI with the residue), any other failure fails the benchmark,
// and only the bytes that arrived count. The sheets are the simulator's article, turned by 4 degrees.
// The simulator renders the sheets as it goes in this process, in the threads that call the device:
// the CPU time spent inside the device's commands is counted apart ("simulator ms/side"), and
// "cpu ms/side" is the rest of the process, the virtual scanner's (beside memcpy of a side's bytes
// in the READs' pieces, "copy ms/side"). "pages/min" is sheets a minute of wall time, the
// simulator's rendering included. The virtual scanner finds the image library in a private sysroot
// with the build's install tree linked in.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchSysroot.h"
#include "simulator/Simulator.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "wire/Bytes.h"
#include "wire/SenseData.h"
#include "wire/ScanSettingsPages.h"

namespace {

constexpr uint32_t kMaxTransfer = 0x10000;
constexpr uint32_t kFullWidth = 10208;
constexpr uint32_t kA4Length = 14031;  // 297 mm in 1/1200 inch
constexpr uint32_t kPagesPerBatch = 2;

// The driver's three callbacks over the simulated device (REQUEST SENSE after a failed command).
class Driver {
 public:
  Driver(m470sim::Device& device, COxaVSBrisko& vs) : m_Device(device), m_Vs(vs), m_Session(device.OpenSession()) {}
  ~Driver() { m_Device.CloseSession(m_Session); }
  VSDriverInformation Information() {
    return {.write = &Write, .read = &Read, .noData = &None, .context = this, .maxTransferBytes = kMaxTransfer};
  }
  // CPU seconds the calling threads spent inside the device's commands so far.
  double DeviceSeconds() const { return static_cast<double>(m_DeviceNanoseconds.load()) * 1e-9; }

 private:
  int32_t Run(const uint8_t* cdb, wire::StiDirection direction, std::span<const uint8_t> out, uint8_t* in,
              uint32_t length) {
    const COxaVS::Opcode* row = COxaVS::FindOpcode(cdb[0]);
    double started = bench::ThreadSeconds();
    const auto outcome = m_Device.Execute(m_Session, {cdb, row ? row->cdbLength : 10u}, direction, out,
                                          direction == wire::StiDirection::In ? length : 0);
    Count(started);
    if (in) std::copy_n(outcome.dataIn.begin(), std::min<size_t>(outcome.dataIn.size(), length), in);
    if (outcome.status == wire::kStiStatusGood) return 0;
    const uint8_t requestSense[] = {0x03, 0, 0, 0, wire::kSenseDataSize, 0};
    started = bench::ThreadSeconds();
    const auto sense = m_Device.Execute(m_Session, requestSense, wire::StiDirection::In, {}, wire::kSenseDataSize);
    Count(started);
    m_Vs.SetSenseData(sense.dataIn.data(), static_cast<uint32_t>(sense.dataIn.size()));
    const auto decoded = wire::DecodeSense(sense.dataIn);
    return decoded && decoded->ili ? -4700 : -4411;
  }
  static int32_t Write(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* c) {
    return static_cast<Driver*>(c)->Run(cdb, wire::StiDirection::Out, {data, length}, nullptr, 0);
  }
  static int32_t Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* c) {
    return static_cast<Driver*>(c)->Run(cdb, wire::StiDirection::In, {}, data, length);
  }
  static int32_t None(const uint8_t* cdb, uint32_t, void* c) {
    return static_cast<Driver*>(c)->Run(cdb, wire::StiDirection::None, {}, nullptr, 0);
  }

  void Count(double started) {
    m_DeviceNanoseconds += static_cast<int64_t>((bench::ThreadSeconds() - started) * 1e9);
  }

  m470sim::Device& m_Device;
  COxaVSBrisko& m_Vs;
  m470sim::Session m_Session;
  std::atomic<int64_t> m_DeviceNanoseconds{0};  // the scan thread and this one both call the device
};

// Why a command failed: the sense the virtual scanner keeps for the driver, fetched as the driver
// fetches it.
wire::SenseData SenseAfter(COxaVSBrisko& vs) {
  std::array<uint8_t, wire::kSenseDataSize> sense{};
  if (!vs.GetSenseData(sense.data(), wire::kSenseDataSize)) return {};
  return wire::DecodeSense(sense).value_or(wire::SenseData{});
}

std::string Describe(const char* what, int32_t result, const wire::SenseData& sense) {
  char text[160];
  std::snprintf(text, sizeof text, "%s failed: %d, sense key %u, ASC/ASCQ %04X, ILI %d, information %u", what,
                static_cast<int>(result), sense.senseKey, sense.Code(), sense.ili ? 1 : 0, sense.information);
  return text;
}

template <size_t N>
int32_t Send(COxaVSBrisko& vs, const uint8_t* cdb, const std::array<uint8_t, N>& data) {
  return vs.ExecWrite(cdb, data.data(), static_cast<uint32_t>(N));
}

bench::StagedSysroot& TheMachine() {
  static bench::StagedSysroot machine(M470_STAGE_DIR);
  return machine;
}

void Pages(benchmark::State& state, uint8_t composition, uint16_t resolution, bool duplex) {
  TheMachine();
  m470sim::Simulator sim;
  COxaVSBrisko vs;
  Driver driver(sim.GetDevice(), vs);
  if (!vs.SetDriverInformation(driver.Information())) {
    state.SkipWithError("the virtual scanner did not bind to the device");
    return;
  }
  const uint8_t modeSelect[6] = {0x15, 0x10, 0, 0, 12, 0};
  std::array<uint8_t, 12> units{};
  units[4] = 0x03;
  units[5] = 6;
  wire::StoreBE16(&units[8], 1200);
  bool set = Send(vs, modeSelect, units) == 0;
  const uint8_t define[6] = {0xD6, 0x10, 0, 0, 0x14, 0};
  set = set && Send(vs, define, wire::EncodeScanMode({.scanSide = static_cast<uint8_t>(duplex ? 2 : 0), .batch = true,
                                                      .maximumDocuments = kPagesPerBatch})) == 0;
  set = set && Send(vs, define, wire::MakeScanModePage(wire::kScanModePageDropOut)) == 0;
  set = set && Send(vs, define, wire::MakeScanModePage(wire::kScanModePageAddOn)) == 0;
  const uint8_t setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
  for (uint8_t id = 0; id < (duplex ? 2 : 1); ++id) {
    set = set && Send(vs, setWindow, wire::EncodeWindow({.identifier = id, .xResolution = resolution,
                                                         .yResolution = resolution, .width = kFullWidth,
                                                         .length = kA4Length, .composition = composition,
                                                         .bitsPerPixel = 8})) == 0;
  }
  if (!set) {
    state.SkipWithError(Describe("setting the scan", -1, SenseAfter(vs)).c_str());
    return;
  }
  m470sim::pages::PageSpec sheet;
  sheet.document.kind = m470sim::pages::DocumentKind::Article;
  sheet.angleDegrees = 4;
  sheet.offsetYmm = 0;
  std::vector<uint8_t> buffer(kMaxTransfer);
  const uint8_t read[10] = {0x28, 0, 0x00, 0, 0, 0, kMaxTransfer >> 16, 0, 0, 0};
  const uint8_t load[10] = {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t ids[2] = {0, 1};
  const uint8_t scan[6] = {0x1B, 0, 0, 0, static_cast<uint8_t>(duplex ? 2 : 1), 0};
  double firstData = 0;
  uint64_t bytes = 0, pages = 0, sides = 0;
  const double cpuStart = bench::ProcessSeconds(), deviceStart = driver.DeviceSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kPagesPerBatch; ++i) sim.GetDevice().LoadSheet({.front = sheet, .back = sheet});
    const auto start = std::chrono::steady_clock::now();
    if (const int32_t r = vs.ExecWrite(scan, ids, scan[4]); r != 0) {
      state.SkipWithError(Describe("SCAN", r, SenseAfter(vs)).c_str());
      break;
    }
    bool first = true;
    std::string failure;
    for (uint32_t side = 0; failure.empty() && side < kPagesPerBatch * (duplex ? 2 : 1); ++side) {
      if (const int32_t r = vs.ExecNone(load, 10); r != 0) {
        failure = Describe("OBJECT POSITION", r, SenseAfter(vs));
        break;
      }
      uint64_t sideBytes = 0;
      for (;;) {
        const int32_t r = vs.ExecRead(read, buffer.data(), kMaxTransfer);
        uint32_t arrived = kMaxTransfer;
        if (r != 0) {
          const wire::SenseData sense = SenseAfter(vs);
          if (!sense.ili || sense.information > kMaxTransfer) {
            failure = Describe("READ", r, sense);
            break;
          }
          arrived = kMaxTransfer - sense.information;
        }
        if (first && arrived != 0) {
          firstData += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
          first = false;
        }
        sideBytes += arrived;
        if (r != 0) break;
      }
      if (failure.empty() && sideBytes == 0) failure = "a side brought no bytes";
      bytes += sideBytes;
      ++sides;
    }
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    pages += kPagesPerBatch;
  }
  const double cpu = bench::ProcessSeconds() - cpuStart, device = driver.DeviceSeconds() - deviceStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (sides > 0) {
    const size_t sideBytes = static_cast<size_t>(bytes / sides);
    const double copy = bench::MemcpyOutOfCache(sideBytes, kMaxTransfer);
    const double scanner = std::max(0.0, cpu - device) / static_cast<double>(sides);
    state.counters["cpu ms/side"] = scanner * 1e3;
    state.counters["simulator ms/side"] = device / static_cast<double>(sides) * 1e3;
    state.counters["copy ms/side"] = copy * 1e3;
    state.counters["x copy"] = scanner / copy;
  }
  // Worked out here: a counter marked as a rate is shown per second.
  if (wall > 0) state.counters["pages/min"] = static_cast<double>(pages) * 60 / wall;
  state.counters["first READ ms"] = firstData / std::max<double>(1, static_cast<double>(state.iterations()));
  state.counters["peak MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void Gray300(benchmark::State& state) { Pages(state, wire::kCompositionGray, 300, false); }
void Colour300(benchmark::State& state) { Pages(state, wire::kCompositionColor, 300, false); }
void Colour600Duplex(benchmark::State& state) { Pages(state, wire::kCompositionColor, 600, true); }

BENCHMARK(Gray300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Colour300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Colour600Duplex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
