#pragma once
// The margin (mm) around the application's area that the device's window and the delivered image
// both grow by on each side, without the automatic size: room for the slanted corners while deskew
// is on, else Marginmm (which reads 0 while Margin is off), as the image size the application
// reads counts it.

#include <cstdint>

#include "driver/core/DriverTagValues.h"

inline constexpr int32_t kDeskewMarginMm = 10;

inline int32_t WindowMarginMm(const OxaDriverC& driver) {
  return TagOn(driver, "OxaDeskew") ? kDeskewMarginMm : TagLong(driver, "Marginmm");
}
