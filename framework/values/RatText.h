#pragma once
// Measures in inches shown as, and read from, the texts of the Units tag's units.

#include "framework/values/SDKRatC.h"

// Unit codes, the values of the Units tag.
enum : long {
  SDK_UNIT_PIXELS = 0,
  SDK_UNIT_INCHES = 1,
  SDK_UNIT_CENTIMETERS = 2,
  SDK_UNIT_POINTS = 3,
};

// The text of an inch value in inches (whole numbers and fractions with a power-of-two
// denominator as such, e.g. 8 1/2", otherwise "%g"), centimetres ("%gcm") or points ("%gpt").
// The text lives in a buffer of the calling thread, valid until that thread's next call.
// Throws ERR_BAD_ARGUMENT for any other unit.
const char* SDKRatToText(const SDKRatC& value, long unit);

// Reads a measure (whole number, decimal, fraction or mixed number, then an optional unit:
// " or in, cm, pt, pi) and returns it in inches. A text without a unit is in `defaultUnit`; pixels
// are divided by `resolution` (pixels per inch). Whole numbers above 200,000,000 read as
// 200000000/1. A null text reads as "". Throws ERR_BAD_ARGUMENT for a mixed number without '/'.
SDKRatC SDKTextToRat(const char* text, long defaultUnit, const SDKRatC& resolution);
