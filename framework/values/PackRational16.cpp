/*
 * Trades precision for range, keeping the ratio approximately.
 */
#include "framework/values/PackRational16.h"

uint32_t PackRational16(long numerator, long denominator) noexcept {
  // 100000/72000 becomes 50000/36000 after one pass, and both parts fit.
  while (numerator > 0xFFFF || denominator > 0xFFFF) {
    numerator /= 2;
    denominator /= 2;
  }
  return (static_cast<uint32_t>(denominator) & 0xFFFFu) << 16 |
         (static_cast<uint32_t>(numerator) & 0xFFFFu);
}

SDKRatC UnpackRational16(uint32_t word) noexcept {
  return SDKRatC(static_cast<long>(word & 0xFFFFu), static_cast<long>(word >> 16));
}
