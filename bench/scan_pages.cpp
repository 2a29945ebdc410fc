// Whole pages as isis-scan receives them: the simulated M-470 runs as its own program
// (m470-simulator --serve) and feeds a batch of four A4 sheets over its socket; the virtual scanner
// and the driver in this process turn their raw lines into pages, and the application reads them
// through DivOrod into its buffer of 60 KB, side after side. Each batch starts with the virtual
// scanner's calibration, spread over its sheets. Gray and colour at 300 dpi, one side and both,
// page by page and scanned ahead.
//
// Per side: the CPU (user + system, all threads) of this process, which is the driver, the virtual
// scanner and the application, and apart from it that of the simulator program; the page faults of
// each; the wall time and the sides a minute. Every result is checked and only the bytes that
// arrived are counted. Beside them, memcpy of the same bytes in the same pieces. The device itself
// takes 500 ms a side.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchSysroot.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "simulator/Client.h"
#include "simulator/Protocol.h"
#include "simulator/Verbs.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kApplicationBuffer = 60 * 1024;
constexpr int kSheetsPerBatch = 4;

struct Job {
  const char* mode;
  const char* sheets;
  bool duplex;
  bool ahead;
};
constexpr Job kJobs[] = {
    {.mode = "gray", .sheets = "text,sheets=4", .duplex = false, .ahead = false},
    {.mode = "gray", .sheets = "text,back=text,sheets=4", .duplex = true, .ahead = false},
    {.mode = "colour", .sheets = "colour,sheets=4", .duplex = false, .ahead = false},
    {.mode = "colour", .sheets = "colour,back=text,sheets=4", .duplex = true, .ahead = false},
    {.mode = "gray", .sheets = "text,sheets=4", .duplex = false, .ahead = true},
    {.mode = "gray", .sheets = "text,back=text,sheets=4", .duplex = true, .ahead = true},
    {.mode = "colour", .sheets = "colour,sheets=4", .duplex = false, .ahead = true},
    {.mode = "colour", .sheets = "colour,back=text,sheets=4", .duplex = true, .ahead = true},
};

// CPU milliseconds (user + system, every thread) and page faults (minor + major).
struct Usage {
  double cpuMs = 0;
  double faults = 0;
};

Usage OwnUsage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {ms(u.ru_utime) + ms(u.ru_stime), static_cast<double>(u.ru_minflt + u.ru_majflt)};
}

// Another process's usage from /proc/PID/stat (all its threads); nothing when it is gone.
std::optional<Usage> ProcessUsage(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // The name in parentheses may hold spaces: the fields are counted after its closing one.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string field; fields >> field;) f.push_back(field);
  // state is field 3; minflt 10, majflt 12, utime 14, stime 15 (counted from 1 with pid and name).
  if (f.size() < 13) return std::nullopt;
  const auto at = [&](int field) { return std::strtod(f[static_cast<size_t>(field - 3)].c_str(), nullptr); };
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  return Usage{(at(14) + at(15)) * 1e3 / tick, at(10) + at(12)};
}

// The simulator program on the staged sysroot's socket, for the whole run.
class SimulatorProgram {
 public:
  SimulatorProgram() {
    const char* root = std::getenv("M470_SYSROOT");
    if (!root) {
      m_Problem = "no sysroot";
      return;
    }
    const std::string program = (fs::path(root) / "bin" / "m470-simulator").string();
    int ready[2];
    if (pipe(ready) != 0) {
      m_Problem = "no pipe";
      return;
    }
    const std::string readyFd = "--ready-fd=" + std::to_string(ready[1]);
    m_Pid = fork();
    if (m_Pid == 0) {
      close(ready[0]);
      execl(program.c_str(), program.c_str(), "--serve", readyFd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    if (m_Pid < 0) {
      close(ready[0]);
      m_Problem = "cannot start " + program;
      return;
    }
    pollfd waiting{ready[0], POLLIN, 0};
    char word[8] = {};
    const bool up = poll(&waiting, 1, 30000) == 1 && read(ready[0], word, sizeof word - 1) > 0 &&
                    std::string(word).starts_with("ready");
    close(ready[0]);
    if (!up) m_Problem = program + " did not start serving";
  }
  ~SimulatorProgram() {
    if (m_Pid <= 0) return;
    kill(m_Pid, SIGTERM);
    int status = 0;
    waitpid(m_Pid, &status, 0);
  }
  SimulatorProgram(const SimulatorProgram&) = delete;
  SimulatorProgram& operator=(const SimulatorProgram&) = delete;

  const std::string& Problem() const { return m_Problem; }
  pid_t Pid() const { return m_Pid; }
  // How the program ended, when it has.
  std::optional<std::string> Ended() {
    int status = 0;
    if (m_Pid <= 0 || waitpid(m_Pid, &status, WNOHANG) != m_Pid) return std::nullopt;
    m_Pid = -1;
    if (WIFSIGNALED(status)) return "the simulator program was ended by signal " + std::to_string(WTERMSIG(status));
    return "the simulator program exited with " + std::to_string(WEXITSTATUS(status));
  }

 private:
  pid_t m_Pid = -1;
  std::string m_Problem;
};

// Puts sheets into the program's tray; the problem, or nothing.
std::optional<std::string> LoadTray(m470sim::Client& client, const char* sheets) {
  m470sim::proto::Writer payload;
  payload.Text(sheets);
  const auto reply = client.Call(static_cast<uint8_t>(m470sim::VerbRequest::LoadTray), payload.Payload());
  if (!reply) return "the simulator does not answer";
  if (reply->empty() || (*reply)[0] != 1) return std::string("the simulator refuses the sheets ") + sheets;
  return std::nullopt;
}

void BM_WholePages(benchmark::State& state) {
  const Job& job = kJobs[state.range(0)];
  state.SetLabel(std::string(job.mode) + (job.duplex ? " duplex" : " simplex") +
                 (job.ahead ? " scanned ahead" : " page by page") + " A4 300 dpi");
  static bench::StagedSysroot machine(M470_STAGE_DIR);
  static SimulatorProgram simulator;
  std::string problem = simulator.Problem();
  if (problem.empty() && simulator.Pid() <= 0) problem = "the simulator program has ended";
  Dv1HostReset();
  m470sim::Client client;
  isis::IsisHost host;
  if (problem.empty() && host.Load() < 0) problem = "the driver does not load: " + host.LastError();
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
      {"ScanAhead", job.ahead ? "1" : "0", "--set"},
  };
  if (problem.empty() && !isisscan::ApplySettings(host, settings, false)) problem = "the driver refuses the settings";
  std::vector<uint8_t> buffer(kApplicationBuffer);
  const int sides = job.duplex ? 2 : 1;
  uint64_t bytes = 0;
  int64_t sidesDone = 0;
  double wallMs = 0;
  Usage ours, theirs;
  for (auto _ : state) {
    if (!problem.empty()) break;
    if (const auto refused = LoadTray(client, job.sheets)) {
      problem = *refused;
      break;
    }
    const Usage ownBefore = OwnUsage();
    const std::optional<Usage> simBefore = ProcessUsage(simulator.Pid());
    const auto start = std::chrono::steady_clock::now();
    for (int side = 0; side < sides * kSheetsPerBatch && problem.empty(); ++side) {
      const int32_t started = host.Send(ZIZ_DRV_SPAGE);
      if (started < 0) {
        problem = "page start: " + isisscan::DriverErrorText(host, started);
        break;
      }
      uint64_t sideBytes = 0;
      for (;;) {
        const int32_t n =
            host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(buffer.size()), reinterpret_cast<intptr_t>(buffer.data()));
        if (n > 0 && static_cast<size_t>(n) <= buffer.size()) {
          sideBytes += static_cast<uint64_t>(n);
          continue;
        }
        if (n > 0) problem = "page data: " + std::to_string(n) + " bytes into a buffer of " + std::to_string(buffer.size());
        if (n < 0 && IsisErrorCode(n) != ZIZ_ERR_ENDZONE) problem = "page data: " + isisscan::DriverErrorText(host, n);
        break;
      }
      benchmark::DoNotOptimize(buffer.data());
      if (problem.empty() && sideBytes == 0) problem = "a side without data";
      if (!problem.empty()) break;
      bytes += sideBytes;
      ++sidesDone;
    }
    // The batch ends where the feeder is empty, as the application sees it.
    if (const int32_t end = host.Send(ZIZ_DRV_SPAGE); problem.empty() && IsisErrorCode(end) != ZIZ_ERR_NOPAGE) {
      problem = "the batch does not end after its sheets";
    }
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const Usage ownAfter = OwnUsage();
    const std::optional<Usage> simAfter = ProcessUsage(simulator.Pid());
    if (!simBefore || !simAfter) {
      problem = "the simulator program is gone";
      break;
    }
    ours.cpuMs += ownAfter.cpuMs - ownBefore.cpuMs;
    ours.faults += ownAfter.faults - ownBefore.faults;
    theirs.cpuMs += simAfter->cpuMs - simBefore->cpuMs;
    theirs.faults += simAfter->faults - simBefore->faults;
  }
  if (const auto ended = simulator.Ended()) problem += "; " + *ended;
  if (!problem.empty()) state.SkipWithError(problem.c_str());
  host.Close();
  host.Unload();
  Dv1HostReset();
  if (sidesDone == 0) return;
  const double perSide = 1.0 / static_cast<double>(sidesDone);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["wall_ms_per_side"] = wallMs * perSide;
  state.counters["sides_per_minute"] = 60000 / (wallMs * perSide);
  state.counters["ours_cpu_ms_per_side"] = ours.cpuMs * perSide;
  state.counters["ours_faults_per_side"] = ours.faults * perSide;
  state.counters["sim_cpu_ms_per_side"] = theirs.cpuMs * perSide;
  state.counters["sim_faults_per_side"] = theirs.faults * perSide;
  state.counters["bytes_per_side"] = static_cast<double>(bytes) * perSide;
}
BENCHMARK(BM_WholePages)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
