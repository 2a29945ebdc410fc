#pragma once
// Tag reads the scan set-up commands share, beside those of driver/core/DriverTagValues.h.

#include <cstdint>

#include "driver/core/DriverTagValues.h"
#include "driver/core/WindowGuardC.h"

// The tag's value in a window; Window is put back on every path.
inline int32_t TagLongAt(OxaDriverC& driver, const char* name, int32_t window, int32_t missing = 0) {
  const SDKTagBaseC* const tag = driver.FindTagByName(name);
  if (!tag) return missing;
  WindowGuardC guard(driver, window);
  return tag->GetLong(0);
}

inline constexpr int32_t kScanTypeBackOnly = 6;
// Simplex scans of the back side only.
inline bool IsBackOnlyScan(const OxaDriverC& driver) { return TagLong(driver, "ScanType") == kScanTypeBackOnly; }
