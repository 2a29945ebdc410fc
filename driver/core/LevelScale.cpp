/*
 * Converts between signed device levels and rationals along a line of two slopes joined at the
 * knee, computing in 64 bits.
 */
#include "driver/core/LevelScale.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kKnee = 50;
constexpr int64_t kThousand = 1000;

}  // namespace

SDKRatC ScaleToRat1000(int32_t level) {
  const int64_t scaled = level <= kKnee ? level : 3 * int64_t{level} - 2 * kKnee;
  return SDKRatC::Reduce64(scaled, kThousand);
}

int32_t RatToScale(const SDKRatC& rational) {
  const int64_t den = rational.m_Den == 0 ? 1 : rational.m_Den;
  const int64_t r = int64_t{rational.m_Num} * kThousand / den;
  // Level 60 scales to 3 * 60 - 100 = 80; back, (80 - 50) / 3 + 50 gives 60.
  const int64_t level = r <= kKnee ? r : (r - kKnee) / 3 + kKnee;
  return static_cast<int32_t>(std::clamp<int64_t>(level, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
