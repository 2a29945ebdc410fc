#pragma once
// A rational packed into one 32-bit word, as page-size lists keep widths and lengths: the
// denominator in the high 16 bits, the numerator in the low 16 bits.

#include "framework/values/SDKRatC.h"

#include <cstdint>

// Halves both parts together while either exceeds 65535, then packs their low 16 bits.
uint32_t PackRational16(long numerator, long denominator) noexcept;

// The normalised value of low half over high half, both unsigned.
SDKRatC UnpackRational16(uint32_t word) noexcept;
