#pragma once
// The window counts the spine reads on every page, with the tags' defaults of a one-window scan.

#include <cstdint>

#include "driver/core/DriverTagValues.h"

inline int32_t FrontWindows(const OxaDriverC& driver) { return TagLong(driver, "WindowCountFront", 1); }
inline int32_t BackWindows(const OxaDriverC& driver) { return TagLong(driver, "WindowCountBack", 1); }

// Every window (front and back) of a tag the spine sets.
inline constexpr int32_t kAllWindows = 3;
inline void SetTagAllWindows(OxaDriverC& driver, const char* name, int32_t value) {
  if (SDKTagBaseC* tag = driver.FindTagByName(name)) driver.SetLongForWindows(tag, 0, value, kAllWindows);
}
