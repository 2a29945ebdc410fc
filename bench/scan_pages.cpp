// Whole pages as isis-scan receives them: the simulated M-470 runs as its own program
// (m470-simulator --serve) and feeds a batch of four A4 articles over its socket; the virtual
// scanner and the driver in this process turn their raw lines into pages, and the application reads
// them through DivOrod into its buffer of 60 KB, side after side. Each batch starts with the virtual
// scanner's calibration, spread over its sheets. Gray and colour at 300 dpi, one side and both,
// page by page and scanned ahead.
//
// Per side: the CPU (user + system, all threads) of this process, which is the driver, the virtual
// scanner and the application (its heap kept as isis-scan keeps it), and apart from it that of the
// simulator program; the page faults of each; the wall time and the sides a minute. Every result is
// checked and only the bytes that arrived are counted. Beside them, memcpy of the same bytes in the
// same pieces. The device itself takes 500 ms a side.
//
// Then a mixed batch through the isis-scan program, with the page options on and off (below).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <libdeflate.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchSysroot.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/PageWriters.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "platform/memory/KeptHeap.h"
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
  bool autoBrightness = false;  // every side is made whole for its histogram
};
// The article (text in columns, a table, photographs) with a letter on its back.
constexpr const char* kSimplexSheets = "article,sheets=4";
constexpr const char* kDuplexSheets = "article,back=letter,sheets=4";
constexpr Job kJobs[] = {
    {.mode = "gray", .sheets = kSimplexSheets, .duplex = false, .ahead = false},
    {.mode = "gray", .sheets = kDuplexSheets, .duplex = true, .ahead = false},
    {.mode = "colour", .sheets = kSimplexSheets, .duplex = false, .ahead = false},
    {.mode = "colour", .sheets = kDuplexSheets, .duplex = true, .ahead = false},
    {.mode = "gray", .sheets = kSimplexSheets, .duplex = false, .ahead = true},
    {.mode = "gray", .sheets = kDuplexSheets, .duplex = true, .ahead = true},
    {.mode = "colour", .sheets = kSimplexSheets, .duplex = false, .ahead = true},
    {.mode = "colour", .sheets = kDuplexSheets, .duplex = true, .ahead = true},
    // Automatic brightness is the black-and-white image type's alone.
    {.mode = "bw", .sheets = kSimplexSheets, .duplex = false, .ahead = true},
    {.mode = "bw", .sheets = kSimplexSheets, .duplex = false, .ahead = true, .autoBrightness = true},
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

// The staged sysroot and the program on its socket, for the whole run.
SimulatorProgram& TheSimulator() {
  static bench::StagedSysroot machine(M470_STAGE_DIR);
  static SimulatorProgram simulator;
  return simulator;
}

// Puts sheets into the program's tray; the problem, or nothing.
std::optional<std::string> LoadTray(m470sim::Client& client, const char* sheets) {
  m470sim::proto::Writer payload;
  payload.Text(sheets);
  const auto reply = client.Call(static_cast<uint8_t>(m470sim::VerbRequest::LoadTray), payload.Payload());
  if (!reply) return "the simulator does not answer";
  if (reply->empty() || (*reply)[0] != 1) return std::string("the simulator refuses the sheets ") + sheets;
  return std::nullopt;
}

// Loads and starts the driver for A4 at 300 dpi in `mode` ("bw", "gray" or "colour"), the heap kept as
// isis-scan keeps it; the problem, or nothing.
std::string StartDriver(isis::IsisHost& host, const std::string& mode, bool duplex, bool ahead,
                        bool autoBrightness = false) {
  platform::memory::KeepFreedHeapMemory();
  Dv1HostReset();
  if (host.Load() < 0) return "the driver does not load: " + host.LastError();
  if (host.Open() < 0 || host.LinkNextModule() < 0 || host.Send(ZIZ_DRV_SDRIVER) < 0) return "the driver does not start";
  const std::vector<isisscan::TagSetting> settings = {
      {"SamplesPerPixel", mode == "colour" ? "3" : "1", "--mode"},
      {"BitsPerSample", mode == "bw" ? "1" : "8", "--mode"},
      {"XResolution", "300", "--resolution"},
      {"YResolution", "300", "--resolution"},
      {"PageSize", "A4 - 210 x 297 mm", "--page-size"},
      {"ScanType", duplex ? "4" : "3", "--duplex"},
      {"ScanAhead", ahead ? "1" : "0", "--set"},
  };
  if (!isisscan::ApplySettings(host, settings, false)) return "the driver refuses the settings";
  if (autoBrightness && !isisscan::ApplySettings(host, {{"Brightness", "-3", "--brightness"}}, false)) {
    return "the driver refuses automatic brightness";
  }
  return {};
}

void BM_WholePages(benchmark::State& state) {
  const Job& job = kJobs[state.range(0)];
  state.SetLabel(std::string(job.mode) + (job.duplex ? " duplex" : " simplex") +
                 (job.ahead ? " scanned ahead" : " page by page") + " A4 300 dpi" +
                 (job.autoBrightness ? ", automatic brightness" : ""));
  SimulatorProgram& simulator = TheSimulator();
  std::string problem = simulator.Problem();
  if (problem.empty() && simulator.Pid() <= 0) problem = "the simulator program has ended";
  m470sim::Client client;
  isis::IsisHost host;
  if (problem.empty()) problem = StartDriver(host, job.mode, job.duplex, job.ahead, job.autoBrightness);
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
BENCHMARK(BM_WholePages)->DenseRange(0, std::size(kJobs) - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A batch through the isis-scan program itself, as a user runs it against the simulator program:
// articles and letters punched with two holes, A4 nearly straight and A5 turned anywhere within 10
// degrees, and blank sheets with show-through from their other side, in gray and colour, with the
// page options (deskew, automatic size, blank-page skip, hole removal) off, on but automatic size,
// and all on. Every side goes to a TIFF file in a folder of the run's own. The program must end normally with exactly the sides it
// should write (the blank sheets skipped with the options on). Reported: sides a minute (wall),
// isis-scan's CPU and page faults per side, its peak resident memory, and the simulator's CPU per side.
struct BatchLoad {
  const char* sheets;
  int count;
  bool blank;
};
constexpr BatchLoad kBatch[] = {
    {.sheets = "article,skew=-1..1,holes=2:left:5.5,sheets=2", .count = 2, .blank = false},
    {.sheets = "blank,through=20", .count = 1, .blank = true},
    {.sheets = "letter,paper=a5,skew=-10..10,holes=2:left:5.5,sheets=2", .count = 2, .blank = false},
    {.sheets = "article,paper=a5,skew=-10..10,sheets=2", .count = 2, .blank = false},
    {.sheets = "blank,through=20", .count = 1, .blank = true},
};
// The page options; isis-scan takes them by number.
struct PageOption {
  const char* name;
  const char* tag;
};
constexpr PageOption kOptions[] = {
    {.name = "OxaDeskew", .tag = "4176"},
    {.name = "TagAutoSize", .tag = "1403"},
    {.name = "TagBlankSkip", .tag = "5440"},
    {.name = "TagDeleteHole", .tag = "1891"},
};

struct BatchJob {
  const char* mode;
  bool on[4];  // kOptions in order
};
constexpr BatchJob kBatchJobs[] = {
    {.mode = "gray", .on = {false, false, false, false}},
    {.mode = "gray", .on = {true, false, true, true}},
    {.mode = "gray", .on = {true, true, true, true}},
    {.mode = "colour", .on = {false, false, false, false}},
    {.mode = "colour", .on = {true, false, true, true}},
    {.mode = "colour", .on = {true, true, true, true}},
};
constexpr size_t kAutoSize = 1, kBlankSkip = 2;

// A folder of the run's own, gone at the end.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "m470-batch-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Runs isis-scan with `args` to its end; its exit status (or -1 when it could not run) and usage.
int RunIsisScan(const std::vector<std::string>& args, const fs::path& log, rusage& usage) {
  const char* root = std::getenv("M470_SYSROOT");
  if (!root) return -1;
  const std::string program = (fs::path(root) / "bin" / "isis-scan").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Tail(const fs::path& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

void BM_IsisScanBatch(benchmark::State& state) {
  const BatchJob& job = kBatchJobs[state.range(0)];
  std::string label = std::string(job.mode) + ", A4 300 dpi window, simplex, on:";
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    if (job.on[i]) label += std::string(" ") + kOptions[i].name;
  }
  if (!job.on[0] && !job.on[1] && !job.on[2] && !job.on[3]) label += " none";
  state.SetLabel(label);
  SimulatorProgram& simulator = TheSimulator();
  std::string problem = simulator.Problem();
  if (problem.empty() && simulator.Pid() <= 0) problem = "the simulator program has ended";
  m470sim::Client client;
  int expected = 0, sheets = 0, blanks = 0;
  for (const BatchLoad& load : kBatch) {
    sheets += load.count;
    if (load.blank) blanks += load.count;
    if (!job.on[kBlankSkip] || !load.blank) expected += load.count;
  }
  // With automatic size the driver reads every sheet for a re-scan and tests it only on the
  // re-scan's image, which this scan does not ask for: the blank sheets come out. Counted, not
  // hidden, so that the figure stays a figure of this batch.
  const bool blanksKept = job.on[kBlankSkip] && job.on[kAutoSize];
  int kept = 0;
  int64_t sides = 0;
  double wallMs = 0, peakMiB = 0;
  Usage ours, theirs;
  for (auto _ : state) {
    if (!problem.empty()) break;
    for (const BatchLoad& load : kBatch) {
      if (const auto refused = LoadTray(client, load.sheets)) {
        problem = *refused;
        break;
      }
    }
    if (!problem.empty()) break;
    TempFolder folder;
    if (folder.path.empty()) {
      problem = "no folder for the pages";
      break;
    }
    std::vector<std::string> args = {"--mode", job.mode, "--resolution", "300", "--page-size", "A4 - 210 x 297 mm",
                                      "--simplex", "-o", (folder.path / "side-%03d.tif").string()};
    for (size_t i = 0; i < std::size(kOptions); ++i) {
      args.push_back("--set");
      args.push_back(std::string(kOptions[i].tag) + "=" + (job.on[i] ? "1" : "0"));
    }
    const std::optional<Usage> simBefore = ProcessUsage(simulator.Pid());
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const int status = RunIsisScan(args, folder.path / "isis-scan.log", usage);
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::optional<Usage> simAfter = ProcessUsage(simulator.Pid());
    if (status != 0) {
      problem = "isis-scan ended with " + std::to_string(status) + ": " + Tail(folder.path / "isis-scan.log");
      break;
    }
    int written = 0;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
      if (entry.path().extension() != ".tif") continue;
      if (entry.file_size() == 0) problem = "an empty page file " + entry.path().filename().string();
      ++written;
    }
    if (blanksKept && written == expected + blanks) {
      kept += blanks;
    } else if (problem.empty() && written != expected) {
      problem = std::to_string(written) + " sides written of " + std::to_string(sheets) + " sheets, not " +
                std::to_string(expected);
    }
    if (!simBefore || !simAfter) problem = "the simulator program is gone";
    if (!problem.empty()) break;
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    ours.cpuMs += ms(usage.ru_utime) + ms(usage.ru_stime);
    ours.faults += static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    theirs.cpuMs += simAfter->cpuMs - simBefore->cpuMs;
    peakMiB = std::max(peakMiB, static_cast<double>(usage.ru_maxrss) / 1024);
    sides += written;
  }
  if (const auto ended = simulator.Ended()) problem += "; " + *ended;
  if (!problem.empty()) state.SkipWithError(problem.c_str());
  if (sides == 0) return;
  const double perSide = 1.0 / static_cast<double>(sides);
  const double sideMiB = 2480.0 * 3508 * (job.mode == std::string("colour") ? 3 : 1) / (1 << 20);
  state.counters["sides_per_minute"] = 60000 / (wallMs * perSide);
  state.counters["isis_scan_cpu_ms_per_side"] = ours.cpuMs * perSide;
  state.counters["isis_scan_faults_per_side"] = ours.faults * perSide;
  state.counters["isis_scan_peak_MiB"] = peakMiB;
  // The peak against the bytes of one A4 side in the mode.
  state.counters["peak_per_A4_side"] = peakMiB / sideMiB;
  state.counters["sim_cpu_ms_per_side"] = theirs.cpuMs * perSide;
  if (kept > 0) {
    state.counters["blank_sheets_kept"] = kept;
    state.SetLabel(label + " (the blank sheets were kept)");
  }
}
BENCHMARK(BM_IsisScanBatch)->DenseRange(0, std::size(kBatchJobs) - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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

// The PNG writer's settings, each on the same scanned sides: an article (text, a table and
// photographs), a letter (text) and halftone screens, A4 at 300 dpi in gray and colour, scanned once
// from the simulator program through the driver and kept. Each candidate writes every side into
// memory; reported: milliseconds a side, beside memcpy of its bytes, and each document's file size.
struct PngCandidate {
  const char* name;
  bool libpngDefaults;  // none of the fields below is set
  int level;
  int strategy;
  int filter;
  bool libdeflate = false;  // the rows unfiltered, deflated whole by libdeflate at `level`
  bool writer = false;      // isis-scan's own PNG writer, into a file
};
constexpr PngCandidate kPngCandidates[] = {
    {.name = "libpng defaults", .libpngDefaults = true, .level = 0, .strategy = 0, .filter = 0},
    {.name = "level 1, no filter", .libpngDefaults = false, .level = 1, .strategy = Z_DEFAULT_STRATEGY, .filter = PNG_FILTER_NONE},
    {.name = "level 1, Z_RLE, no filter", .libpngDefaults = false, .level = 1, .strategy = Z_RLE, .filter = PNG_FILTER_NONE},
    {.name = "level 1, Z_RLE, up", .libpngDefaults = false, .level = 1, .strategy = Z_RLE, .filter = PNG_FILTER_UP},
    {.name = "level 1, up", .libpngDefaults = false, .level = 1, .strategy = Z_DEFAULT_STRATEGY, .filter = PNG_FILTER_UP},
    {.name = "level 1, Z_RLE, paeth", .libpngDefaults = false, .level = 1, .strategy = Z_RLE, .filter = PNG_FILTER_PAETH},
    {.name = "level 3, no filter", .libpngDefaults = false, .level = 3, .strategy = Z_DEFAULT_STRATEGY, .filter = PNG_FILTER_NONE},
    {.name = "libdeflate 1, no filter", .libpngDefaults = false, .level = 1, .strategy = 0, .filter = PNG_FILTER_NONE, .libdeflate = true},
    {.name = "libdeflate 6, no filter", .libpngDefaults = false, .level = 6, .strategy = 0, .filter = PNG_FILTER_NONE, .libdeflate = true},
    {.name = "isis-scan's writer", .libpngDefaults = false, .level = 0, .strategy = 0, .filter = 0, .writer = true},
};
constexpr const char* kPngSheets[] = {"article", "letter", "halftone"};
constexpr uint32_t kA4Width300 = 2480;

struct ScannedSides {
  std::vector<std::vector<uint8_t>> sides;  // kPngSheets in order
  uint32_t samples = 1;
  std::string problem;
};

// One side of each of kPngSheets in `mode`, whole; scanned once per run.
const ScannedSides& SidesFor(const std::string& mode) {
  static std::map<std::string, ScannedSides> scanned;
  if (const auto it = scanned.find(mode); it != scanned.end()) return it->second;
  ScannedSides& out = scanned[mode];
  out.samples = mode == "colour" ? 3 : 1;
  SimulatorProgram& simulator = TheSimulator();
  out.problem = simulator.Problem();
  m470sim::Client client;
  for (const char* sheet : kPngSheets) {
    if (!out.problem.empty()) break;
    if (const auto refused = LoadTray(client, sheet)) out.problem = *refused;
  }
  isis::IsisHost host;
  if (out.problem.empty()) out.problem = StartDriver(host, mode, false, false);
  std::vector<uint8_t> buffer(kApplicationBuffer);
  for (size_t i = 0; i < std::size(kPngSheets) && out.problem.empty(); ++i) {
    if (const int32_t started = host.Send(ZIZ_DRV_SPAGE); started < 0) {
      out.problem = "page start: " + isisscan::DriverErrorText(host, started);
      break;
    }
    std::vector<uint8_t> side;
    for (;;) {
      const int32_t n =
          host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(buffer.size()), reinterpret_cast<intptr_t>(buffer.data()));
      if (n > 0 && static_cast<size_t>(n) <= buffer.size()) {
        side.insert(side.end(), buffer.data(), buffer.data() + n);
        continue;
      }
      if (n > 0) out.problem = "page data: " + std::to_string(n) + " bytes into a buffer of " + std::to_string(buffer.size());
      if (n < 0 && IsisErrorCode(n) != ZIZ_ERR_ENDZONE) out.problem = "page data: " + isisscan::DriverErrorText(host, n);
      break;
    }
    const size_t lineBytes = size_t{kA4Width300} * out.samples;
    if (out.problem.empty() && (side.empty() || side.size() % lineBytes != 0)) {
      out.problem = std::to_string(side.size()) + " bytes are not whole A4 lines";
    }
    out.sides.push_back(std::move(side));
  }
  if (out.problem.empty() && IsisErrorCode(host.Send(ZIZ_DRV_SPAGE)) != ZIZ_ERR_NOPAGE) {
    out.problem = "the batch does not end after its sheets";
  }
  host.Close();
  host.Unload();
  Dv1HostReset();
  return out;
}

struct PngBytes {
  size_t size = 0;
};

void CountPngBytes(png_structp png, png_bytep, size_t n) { static_cast<PngBytes*>(png_get_io_ptr(png))->size += n; }
void NoFlush(png_structp) {}

// The file's size with libdeflate: the rows, each behind its filter byte, deflated in one call,
// and the chunks' own bytes (signature, IHDR, one IDAT, IEND); 0 when it fails.
size_t DeflatedPngSize(const PngCandidate& candidate, const std::vector<uint8_t>& side, uint32_t samples) {
  const size_t lineBytes = size_t{kA4Width300} * samples;
  const size_t lines = side.size() / lineBytes;
  std::vector<uint8_t> rows(lines * (lineBytes + 1));
  for (size_t y = 0; y < lines; ++y) {
    rows[y * (lineBytes + 1)] = 0;
    std::memcpy(&rows[y * (lineBytes + 1) + 1], side.data() + y * lineBytes, lineBytes);
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(candidate.level);
  if (!compressor) return 0;
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor, rows.size()));
  const size_t deflated = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  constexpr size_t kChunkBytes = 8 + 25 + 12 + 12;
  return deflated ? deflated + kChunkBytes : 0;
}

// The size of the file isis-scan writes for the side; 0 when it fails.
size_t WriterPngSize(const std::vector<uint8_t>& side, uint32_t samples) {
  isisscan::PageImage page;
  page.width = kA4Width300;
  page.length = static_cast<uint32_t>(side.size() / (size_t{kA4Width300} * samples));
  page.samplesPerPixel = samples;
  page.xResolution = page.yResolution = 300;
  page.photometric = samples == 3 ? isisscan::kPhotometricRgb : isisscan::kPhotometricMinIsBlack;
  page.data.assign(side.begin(), side.end());
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
  if (!file) return 0;
  try {
    isisscan::WritePng(fileno(file.get()), page);
  } catch (const std::exception&) {
    return 0;
  }
  const off_t size = lseek(fileno(file.get()), 0, SEEK_END);
  return size > 0 ? static_cast<size_t>(size) : 0;
}

// The PNG file's size for one side with `candidate`; 0 when libpng fails.
size_t WritePngSize(const PngCandidate& candidate, const std::vector<uint8_t>& side, uint32_t samples) {
  if (candidate.libdeflate) return DeflatedPngSize(candidate, side, samples);
  if (candidate.writer) return WriterPngSize(side, samples);
  PngBytes sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return 0;
  }
  png_set_write_fn(png, &sink, CountPngBytes, NoFlush);
  if (!candidate.libpngDefaults) {
    png_set_compression_level(png, candidate.level);
    png_set_compression_strategy(png, candidate.strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, candidate.filter);
  }
  const size_t lineBytes = size_t{kA4Width300} * samples;
  const auto lines = static_cast<uint32_t>(side.size() / lineBytes);
  png_set_IHDR(png, info, kA4Width300, lines, 8, samples == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < lines; ++y) png_write_row(png, side.data() + y * lineBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return sink.size;
}

void BM_PngSetting(benchmark::State& state) {
  const std::string mode = state.range(0) == 3 ? "colour" : "gray";
  const PngCandidate& candidate = kPngCandidates[state.range(1)];
  state.SetLabel(mode + ", " + candidate.name);
  const ScannedSides& scanned = SidesFor(mode);
  if (!scanned.problem.empty()) {
    state.SkipWithError(scanned.problem.c_str());
    return;
  }
  std::vector<size_t> sizes(scanned.sides.size());
  size_t raw = 0;
  for (const auto& side : scanned.sides) raw += side.size();
  std::string problem;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (size_t i = 0; i < scanned.sides.size(); ++i) {
      sizes[i] = WritePngSize(candidate, scanned.sides[i], scanned.samples);
      if (sizes[i] == 0) problem = std::string("libpng failed on the ") + kPngSheets[i];
    }
    if (!problem.empty()) break;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const double copy = bench::MemcpyOutOfCache(raw / scanned.sides.size(), kApplicationBuffer);
  const double msPerSide = ms / (static_cast<double>(state.iterations()) * static_cast<double>(scanned.sides.size()));
  state.counters["ms_per_side"] = msPerSide;
  state.counters["x_memcpy"] = msPerSide / (copy * 1e3);
  state.counters["copy_ms_per_side"] = copy * 1e3;
  for (size_t i = 0; i < scanned.sides.size(); ++i) {
    state.counters[std::string(kPngSheets[i]) + "_KB"] = static_cast<double>(sizes[i]) / 1024;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw));
}
BENCHMARK(BM_PngSetting)
    ->ArgsProduct({{1, 3}, benchmark::CreateDenseRange(0, std::size(kPngCandidates) - 1, 1)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
