// isis-scan: our ISIS application. It loads the M-470 driver, opens and starts an instance, sends
// the settings of its command line, with --settings lets the user change them on the driver's
// settings sheet, and scans the feeder's sheets into one image file per side (Program.h,
// ScanLoop.h); with --list it prints what the scanner offers and every tag instead, with --info
// who the scanner is (DeviceInfo.h).

#include <signal.h>

#include <cstdio>
#include <optional>

#include "host/isisscan/DeviceInfo.h"
#include "host/isisscan/Program.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "platform/memory/KeptHeap.h"

namespace {

using namespace isisscan;

void OnStopSignal(int) { g_StopRequested = true; }

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<ScanOptions> options = ParseScanOptions(argc, argv);
  // The parser said what was wrong in one line.
  if (!options) return kExitUsage;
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
  platform::memory::KeepFreedHeapMemory();
  return RunProgram(*options);
}
