// isis-scan: our ISIS application. It loads the M-470 driver, opens and starts an instance, sends
// the settings of its command line and scans the feeder's sheets into one image file per side
// (ScanLoop.h); with --list it prints what the scanner offers and every tag instead, with --info
// who the scanner is (DeviceInfo.h).

#include <signal.h>

#include <cstdio>
#include <optional>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/DeviceInfo.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "host/isisscan/TagListing.h"

namespace {

constexpr uint16_t kTagConfig1 = 1537;

using namespace isisscan;

void OnStopSignal(int) { g_StopRequested = true; }

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int List(isis::IsisHost& host, const ScanOptions& options) {
  int exitCode = kExitOk;
  if (!ApplySettings(host, options.settings, true)) exitCode = kExitUsage;
  PrintOffer(host);
  PrintTags(host);
  return exitCode;
}

int Scan(isis::IsisHost& host, const ScanOptions& options) {
  if (!ApplySettings(host, options.settings, false)) return kExitUsage;
  return ScanBatch(host, options).exit;
}

int Run(const ScanOptions& options) {
  isis::IsisHost host;
  if (!LoadDriver(host, options.driver, options.list)) return kExitNoDriver;
  const int32_t opened = host.Open();
  if (opened < 0) {
    std::printf("open: failed, %s\n", options.list ? Describe(opened).c_str() : DriverErrorText(host, opened).c_str());
    return kExitError;
  }
  if (options.list) {
    std::printf("open: instance opened (%d)\n", opened);
    PrintVersion(host);
  }
  host.LinkNextModule();
  int exitCode = kExitOk;
  // The scanner is chosen before the start, which connects it.
  if (!options.device.empty()) {
    host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kTagConfig1), reinterpret_cast<intptr_t>(options.device.c_str()));
  }
  const int32_t started = host.Send(ZIZ_DRV_SDRIVER);
  if (started < 0) {
    std::printf("start: failed, %s\n",
                options.list ? Describe(started).c_str() : DriverErrorText(host, started).c_str());
    exitCode = kExitError;
  } else {
    if (options.list) std::printf("start: driver started\n");
    exitCode = options.list ? List(host, options) : Scan(host, options);
  }
  const int32_t closed = host.Close();
  if (options.list) std::printf("close: %s\n", closed < 0 ? Describe(closed).c_str() : std::to_string(closed).c_str());
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<ScanOptions> options = ParseScanOptions(argc, argv);
  if (!options) {
    PrintScanUsage(stderr);
    return kExitUsage;
  }
  if (options->help) {
    PrintScanUsage(stdout);
    return kExitOk;
  }
  if (options->info) {
    const DeviceInfo info = AskDevice(options->device);
    std::fputs(info.text.c_str(), stdout);
    return info.ok ? kExitOk : kExitError;
  }
  CatchStopSignals();
  return Run(*options);
}
