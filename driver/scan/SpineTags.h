#pragma once
// The window counts the spine reads on every page, with the tags' defaults of a one-window scan.

#include <cstdint>

#include "driver/core/DriverTagValues.h"

inline int32_t FrontWindows(const OxaDriverC& driver) { return TagLong(driver, "WindowCountFront", 1); }
inline int32_t BackWindows(const OxaDriverC& driver) { return TagLong(driver, "WindowCountBack", 1); }
