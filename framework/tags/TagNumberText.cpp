/*
 * Both readers share one digit scanner; the rational one uses its end position to find the slash.
 */
#include "framework/tags/TagNumberText.h"

#include "framework/values/SDKRatC.h"

int32_t SDKLeadingNumber(const char* text, const char** end) noexcept {
  if (!text) text = "";
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') {
    if (end) *end = text;
    return 0;
  }
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Growth stops past INT32_MAX while the loop still consumes digits, so `end` passes the whole
    // run; "-2147483648" reaches 2147483648 and negates to exactly INT32_MIN.
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
  }
  if (end) *end = p;
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

SDKRatC SDKRationalFromText(const char* text) noexcept {
  const char* end = nullptr;
  const int32_t numerator = SDKLeadingNumber(text, &end);
  int32_t denominator = 1;
  if (end != text && *end == '/') denominator = SDKLeadingNumber(end + 1);
  return SDKRatC(numerator, denominator);
}
