#pragma once
// The direction finder's column profile: how many set bits each column of a 1-bit page holds.
// The byte form spreads each byte's eight bits into eight byte counters at once (a table of
// 64-bit words) and adds those into the profile every 255 lines; the plain form, bit by bit, is
// the reference it must equal.

#include <cstdint>
#include <vector>

namespace vashel {

struct BitPage {
  const uint8_t* data;  // line 0; a set bit is ink, the high bit the line's first pixel
  int64_t pitch;        // bytes from a line to the next
  int32_t width, height;
};

// columns[x] += the set bits of column x over the page's lines (width entries); lines whose
// `rows` entry is 0 hold no ink and are passed over. `counters` is the caller's, kept between pages.
void AddColumnCounts(const BitPage& page, const int32_t* rows, int32_t* columns, std::vector<uint64_t>& counters);
void AddColumnCountsPlain(const BitPage& page, const int32_t* rows, int32_t* columns);

}  // namespace vashel
