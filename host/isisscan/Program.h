#pragma once
// isis-scan's run once its command line is parsed: loads the driver, opens and starts an instance,
// sends the settings, and lists (--list) or scans. With --settings the driver's settings sheet
// opens before the batch, showing the settings of the command line; the batch scans with what the
// user keeps there, and a cancelled sheet scans nothing. Returns the exit status (ExitCode).

#include "host/isisscan/ScanOptions.h"

namespace isisscan {

int RunProgram(const ScanOptions& options);

}  // namespace isisscan
