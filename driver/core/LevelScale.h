#pragma once
// Device levels as the tags show them: a level up to 50 is level/1000, above it the scale runs
// three times as steep, (3 x level - 100)/1000. RatToScale is the inverse on the rational's
// thousandths, cut toward zero.

#include <cstdint>

#include "framework/values/SDKRatC.h"

SDKRatC ScaleToRat1000(int32_t level);
// Held inside the 32-bit range.
int32_t RatToScale(const SDKRatC& rational);
