#pragma once
// The scan-ahead counter: an outside observer told how many page sides are being scanned. The
// library works without one; a host may install its own. Calls come from the scan and edit threads.

#include <cstdint>

class COxaScanAheadCounter {
 public:
  virtual ~COxaScanAheadCounter() = default;
  virtual void EnterThread(uint32_t /*threadId*/) {}
  virtual void LeaveThread(uint32_t /*threadId*/) {}
};

// The counter in use (a no-op one unless another was installed); never null.
COxaScanAheadCounter& ScanAheadCounter();
// Installs a counter (null: the no-op one again); the caller keeps it alive while installed.
void SetScanAheadCounter(COxaScanAheadCounter* counter);
