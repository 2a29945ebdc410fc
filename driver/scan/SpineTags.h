#pragma once
// The window counts the spine reads on every page, with the tags' defaults of a one-window scan.

#include <cstdint>

#include "driver/core/DriverTagValues.h"

inline int32_t FrontWindows(const OxaDriverC& driver) { return TagLong(driver, "WindowCountFront", 1); }
inline int32_t BackWindows(const OxaDriverC& driver) { return TagLong(driver, "WindowCountBack", 1); }

// A tag the spine sets, in every window.
inline void SetTagAllWindows(OxaDriverC& driver, const char* name, int32_t value) {
  if (SDKTagBaseC* tag = driver.FindTagByName(name)) driver.SetLongForWindows(tag, 0, value, kAllWindows);
}
