#pragma once
// The batch: page after page from the started driver until the feeder is empty, the side limit is
// reached, or something fails. Each side, with the geometry the driver announced after its page
// start, goes to its file (PageFile: complete or not at all), a TIFF of whole lines a strip at a
// time as it arrives, any other read whole into memory first, and is reported on one line; a
// summary follows. A side that fails is not written; those before it stay.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "host/isis/app/IsisHost.h"
#include "host/isisscan/ScanOptions.h"

namespace isisscan {

enum ExitCode : int {
  kExitOk = 0,           // the batch ended normally
  kExitNoDriver = 1,
  kExitUsage = 2,
  kExitError = 3,        // the driver or the device reported an error
  kExitEmptyFeeder = 4,  // nothing to scan
  kExitOutput = 5,       // a page could not be written
  kExitCancelled = 6,    // the user cancelled the batch (SIGINT, SIGTERM, or Stop at the scanner)
  kExitNoWindows = 8,    // the settings sheet could not be shown: no window (nothing scanned)
};

struct BatchSummary {
  uint32_t sides = 0;
  uint64_t bytes = 0;
  double seconds = 0;
  ExitCode exit = kExitOk;
};

// Set from a signal handler: the batch is cancelled before the next data message; the side being
// read is not written.
extern std::atomic<bool> g_StopRequested;

// afterSide, when given, hears the number of each side once its file is in place.
BatchSummary ScanBatch(isis::IsisHost& host, const ScanOptions& options,
                       const std::function<void(uint32_t side)>& afterSide = {});

// "error -4401: The feeder is empty." from an error result: its code and the driver's or the
// runtime's text.
std::string DriverErrorText(isis::IsisHost& host, int32_t result);

}  // namespace isisscan
