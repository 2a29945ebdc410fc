#pragma once
// The direction finder's profiles: how many set bits each line and each column of a 1-bit page
// holds. Lines are counted eight bytes a step (the processor's population count where it has
// one). The column form spreads each byte's eight bits into eight byte counters at once (a table
// of 64-bit words) and adds those into the profile every 255 lines. The plain forms, bit by bit
// and byte by byte, are the references the others must equal.

#include <cstdint>
#include <vector>

namespace vashel {

struct BitPage {
  const uint8_t* data;  // line 0; a set bit is ink, the high bit the line's first pixel
  int64_t pitch;        // bytes from a line to the next
  int32_t width, height;
};

// The set bits of `bytes` bytes of a line.
int32_t LineBits(const uint8_t* line, int32_t bytes);
int32_t LineBitsPlain(const uint8_t* line, int32_t bytes);

// columns[x] += the set bits of column x over the page's lines (width entries); lines whose
// `rows` entry is 0 hold no ink and are passed over. `counters` is the caller's, kept between pages.
void AddColumnCounts(const BitPage& page, const int32_t* rows, int32_t* columns, std::vector<uint64_t>& counters);
void AddColumnCountsPlain(const BitPage& page, const int32_t* rows, int32_t* columns);

}  // namespace vashel
