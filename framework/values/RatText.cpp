/*
 * Converts measures between rationals in inches and texts with a unit. Writing keeps inches as
 * exact fractions where it can and sends other units through a double; the result lies in one
 * buffer per thread, which the next call overwrites. Reading takes a whole number, then an
 * optional fraction, then a unit, and converts to inches last.
 */
#include "framework/values/RatText.h"

#include "framework/SDKErrors.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

constexpr char kInchMark = '"';
constexpr long kWholeCap = 200000000;
constexpr long kMax32 = std::numeric_limits<int32_t>::max();
// Eight digits keep both the fraction and its scale, at most 100000000, within 32 bits.
constexpr int kMaxFractionDigits = 8;

int64_t Den(const SDKRatC& r) { return r.m_Den == 0 ? 1 : r.m_Den; }

// Ample for "%ld %ld/%ld" of 32-bit parts and for "%g" with a unit.
constexpr size_t kTextSize = 64;
thread_local char t_Text[kTextSize];

// "%g" as the "C" locale writes it, whatever locale the application has set.
void FormatG(double v, const char* suffix) {
  // The 8 bytes held back leave room for the unit. to_chars writes no terminator, so the snprintf
  // that follows supplies it.
  char* end = std::to_chars(t_Text, t_Text + kTextSize - 8, v, std::chars_format::general, 6).ptr;
  std::snprintf(end, static_cast<size_t>(t_Text + kTextSize - end), "%s", suffix);
}

// 17/2 splits into 8 and 1/2 and prints 8 1/2 with the mark; 25/3 leaves a denominator that is no
// power of two and prints 8.33333.
const char* InchText(const SDKRatC& v) {
  const int64_t n = v.m_Num;
  const int64_t d = Den(v);
  const int64_t w = n / d;
  const SDKRatC f = SDKRatC::Reduce64(n - w * d, d);  // v - w/1
  const int64_t fd = f.m_Den;
  if (f.m_Num == 0) {
    std::snprintf(t_Text, kTextSize, "%ld%c", static_cast<long>(w), kInchMark);
  } else if (w == 0) {
    std::snprintf(t_Text, kTextSize, "%ld/%ld%c", static_cast<long>(f.m_Num), static_cast<long>(fd),
                  kInchMark);
  } else if (fd != 0 && (fd & (fd - 1)) == 0) {
    std::snprintf(t_Text, kTextSize, "%ld %ld/%ld%c", static_cast<long>(w),
                  static_cast<long>(f.m_Num), static_cast<long>(fd), kInchMark);
  } else {
    const char mark[] = {kInchMark, '\0'};
    FormatG(static_cast<double>(n) / static_cast<double>(d), mark);
  }
  return t_Text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// A run of digits after the whole number. Held at the largest 32-bit value: a longer run is no
// measure, and the reader must not overflow on it.
long ReadDigits(const char*& p) {
  long v = 0;
  for (; IsDigit(*p); ++p) {
    if (v <= kMax32) v = v * 10 + (*p - '0');
  }
  return v <= kMax32 ? v : kMax32;
}

// The reader adds equal denominators directly, others as the rational sum does.
SDKRatC Add(const SDKRatC& a, const SDKRatC& b) {
  if (a.m_Den == b.m_Den) return SDKRatC::Reduce64(int64_t{a.m_Num} + b.m_Num, a.m_Den);
  return a + b;
}

// Looks at two characters at most, so "inch" counts as inches; anything unknown takes the default
// unit.
long UnitOf(const char* p, long defaultUnit) {
  if (p[0] == kInchMark) return SDK_UNIT_INCHES;
  if (p[0] == '\0') return defaultUnit;
  const char a = p[0];
  const char b = p[1];
  if (a == 'i' && b == 'n') return SDK_UNIT_INCHES;
  if (a == 'c' && b == 'm') return SDK_UNIT_CENTIMETERS;
  if (a == 'p' && b == 't') return SDK_UNIT_POINTS;
  if (a == 'p' && b == 'i') return SDK_UNIT_PIXELS;
  return defaultUnit;
}

SDKRatC ToInches(const SDKRatC& v, long unit, const SDKRatC& resolution) {
  switch (unit) {
    case SDK_UNIT_CENTIMETERS:
      return v * SDKRatC(100, 254);
    case SDK_UNIT_POINTS:
      return v * SDKRatC(1, 72);
    case SDK_UNIT_PIXELS:
      return v / resolution;
    // Inches, and any unit number not listed, pass through unchanged.
    default:
      return SDKRatC::Raw(v.m_Num, v.m_Den);
  }
}

}  // namespace

const char* SDKRatToText(const SDKRatC& value, long unit) {
  const double v = static_cast<double>(value.m_Num) / static_cast<double>(Den(value));
  switch (unit) {
    case SDK_UNIT_INCHES:
      return InchText(value);
    case SDK_UNIT_CENTIMETERS:
      FormatG(v * 2.54, "cm");
      return t_Text;
    case SDK_UNIT_POINTS:
      FormatG(v * 72, "pt");
      return t_Text;
    default:
      // Pixels end here too: without a resolution there is nothing to convert them by.
      IsisThrow(ERR_BAD_ARGUMENT);
  }
}

SDKRatC SDKTextToRat(const char* text, long defaultUnit, const SDKRatC& resolution) {
  const char* p = SkipBlanks(text != nullptr ? text : "");

  long whole = 0;
  for (; IsDigit(*p); ++p) {
    whole = whole * 10 + (*p - '0');
    // The test after each digit keeps the next step below 2000000010, inside 32 bits. The cap is
    // returned at once, without reading a unit.
    if (whole > kWholeCap) return SDKRatC(kWholeCap);
  }

  SDKRatC value(whole);
  if (IsBlank(*p)) {
    p = SkipBlanks(p);
    // A digit after the blank must begin a fraction, so "8 1/2" is read and "8 5" throws; in "8
    // in" the letters are left for the unit.
    if (IsDigit(*p)) {
      const long numerator = ReadDigits(p);
      if (*p != '/') IsisThrow(ERR_BAD_ARGUMENT);
      ++p;
      const long denominator = ReadDigits(p);
      value = Add(value, SDKRatC(numerator, denominator));
    }
  } else if (*p == '.') {
    ++p;
    long fraction = 0;
    long scale = 1;
    for (int k = 0; k < kMaxFractionDigits && IsDigit(*p); ++k, ++p) {
      fraction = fraction * 10 + (*p - '0');
      scale *= 10;
    }
    // "8.25" adds 25/100 to 8, so decimals stay exact.
    value = Add(value, SDKRatC(fraction, scale));
  } else if (*p == '/') {
    ++p;
    value = SDKRatC(whole, ReadDigits(p));
  }

  return ToInches(value, UnitOf(SkipBlanks(p), defaultUnit), resolution);
}
