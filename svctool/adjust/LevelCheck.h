#pragma once
// The level windows of the sensor checks.

#include <cstdint>

#include "svctool/adjust/SumBuf.h"

// 1 when every element of sums from `start` (`length` elements, a negative length: to the last
// one) lies within [minimum, maximum], else 0; the failing side is logged.
int CheckRange(uint32_t maximum, int length, int start, const CSumBuf& sums, uint32_t minimum);
