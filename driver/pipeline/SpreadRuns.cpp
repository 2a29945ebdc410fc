#include "driver/pipeline/SpreadRuns.h"

#include <algorithm>

void SpreadRuns(int32_t n, int32_t a, int32_t* slots) {
  if (a <= 0) return;
  std::fill(slots, slots + a, 0);
  if (n <= 0) return;
  // A line-drawing walk of the n x a grid: k follows the slots as the units go by.
  int64_t k = 0;
  auto add = [&](int64_t slot) {
    if (slot < a) ++slots[slot];
  };
  add(0);
  const int64_t b = int64_t{n} - 1, c = int64_t{a} - 1;
  int64_t d = 0, e = 0, r = int64_t{n} + a - 3;
  while (r >= 0) {
    int64_t f = e + c;
    if (e < d) {
      add(k);
    } else if (d < e) {
      ++k, d += b, f = e;
    } else {
      const bool even = (b >= c || c >= 2 * b) && (c >= b || b >= 2 * c);
      if (b < c) {
        if (even) {
          ++k, d += b, f = e;
        } else {
          add(k), ++k, d += b, --r;
        }
      } else if (c < b) {
        add(k);
        if (!even) ++k, d += b, --r;
      } else {
        add(k + 1), ++k, f = e, --r;
      }
    }
    --r;
    e = f;
  }
}
