// CHECK SCAN SIZE of the model (see CheckScanSize.h).
#include "driver/commands/CheckScanSize.h"

#include <atomic>

#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"

namespace {

// Written on the scan thread, read by any driver object of the process.
std::atomic<bool> g_LastMismatch{false};

}  // namespace

// Reads the flag without sending a command; it is also false before the first check.
bool LastScanSizeMismatch() { return g_LastMismatch.load(); }

void ForgetScanSizeResult() { g_LastMismatch.store(false); }

bool BrskDriverC::CheckScanSize(bool queryOnly, bool back, bool front) {
  WriteTraceLog("CheckSize Start");
  // Returns ahead of the reset below, so a query leaves the last result as it was.
  if (queryOnly) return g_LastMismatch.load();
  // Cleared before the command, so a failure other than the end-of-page code leaves "no mismatch"
  // behind.
  g_LastMismatch.store(false);
  CheckScanSizeCDB cdb;
  CheckScanSizeData ids;
  try {
    if (back) {
      cdb.Set(CheckScanSizeCDB::TransferLength, 2);
      if (!front) {
        // Back without front swaps the default order, so the back window becomes the main id. With
        // both sides the defaults stand: front, then back.
        ids.Set(CheckScanSizeData::MainWindowID, kWindowIdBack);
        ids.Set(CheckScanSizeData::SubWindowID, kWindowIdFront);
      }
      // Length 0 sends the whole block, here both id bytes.
      ExecWrite(&cdb, static_cast<const SDKCmdC*>(&ids), 0);
    } else {
      ids.Set(CheckScanSizeData::MainWindowID, front ? kWindowIdFront : kWindowIdBack);
      cdb.Set(CheckScanSizeCDB::TransferLength, 1);
      // Just the main id goes out, matching the TransferLength of 1.
      ExecWrite(&cdb, static_cast<const SDKCmdC*>(&ids), 1);
    }
  } catch (int code) {
    if (code != kErrEndOfPage) return false;
    g_LastMismatch.store(true);
    WriteTraceLog("CheckSize Error");
  }
  WriteTraceLog("CheckSize END");
  return g_LastMismatch.load();
}
