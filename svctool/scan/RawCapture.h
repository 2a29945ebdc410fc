#pragma once
// Raw sensor captures into column sums: the lines the device sent for a setting, expanded from the
// device's 12-bit packing into 16-bit samples and summed per column (both sides and all colour
// planes side by side), then averaged.

#include <cstdint>
#include <span>
#include <vector>

#include "svctool/adjust/SumBuf.h"
#include "svctool/data/Setting.h"

namespace brisko {

// Working memory of SumRawLines, kept by the caller so that repeated captures allocate nothing.
struct RawLineScratch {
  std::vector<uint16_t> line;
};

// Columns of one line: sides x samples per pixel x width.
size_t RawColumns(const CSetting& setting);

// Sums the whole lines of `data` (lines of GetBytesPerLine(width) bytes; a part line at the end is
// left out) into `sums`, sized to RawColumns and cleared first, and makes each element its
// column's rounded average. Two-sided feeder lines are unpacked plane by plane from the centre;
// all others are expanded whole, mirrored. Returns the number of lines summed. A setting the data
// cannot be read with (no width, a source that is neither feeder nor flatbed, bits other than 8,
// 12 or 16) is refused with std::invalid_argument.
int SumRawLines(CSumBuf& sums, std::span<const uint8_t> data, const CSetting& setting, RawLineScratch& scratch);

}  // namespace brisko
