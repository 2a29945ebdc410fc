#pragma once
// Reading the driver's tags by name for the page and geometry operations: a tag the driver lacks
// reads as the given default, so a trimmed model still computes its geometry.

#include <cstdint>

#include "driver/core/OxaDriverC.h"
#include "framework/tags/SDKTagBaseC.h"

inline int32_t TagLong(const OxaDriverC& driver, const char* name, int32_t missing = 0, int32_t index = 0) {
  const SDKTagBaseC* const tag = driver.FindTagByName(name);
  return tag ? tag->GetLong(index) : missing;
}

inline SDKRatC TagRat(const OxaDriverC& driver, const char* name, int32_t index = 0) {
  const SDKTagBaseC* const tag = driver.FindTagByName(name);
  return tag ? tag->GetRat(index) : SDKRatC(0);
}

// A resolution tag holds a rational; its whole dots per inch.
inline int32_t TagDpi(const OxaDriverC& driver, const char* name) {
  return static_cast<int32_t>(static_cast<long>(TagRat(driver, name)));
}

inline bool TagOn(const OxaDriverC& driver, const char* name) { return TagLong(driver, name) != 0; }

inline constexpr int32_t kScanTypeDuplex = 4;
inline constexpr int32_t kScanTypeBackThenFront = 5;
// Both sides of each sheet, as the scan engine counts them.
inline bool IsDuplexScan(const OxaDriverC& driver) {
  const int32_t type = TagLong(driver, "ScanType");
  return type == kScanTypeDuplex || type == kScanTypeBackThenFront;
}
