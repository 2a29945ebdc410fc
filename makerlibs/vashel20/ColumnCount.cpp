/*
 * Counts the set bits of a 1-bit page by line and by column. Line counts go through one word loop,
 * with the processor's population count chosen at run time where it exists. Column counts gather
 * in packed byte counters, which are emptied into the caller's 32-bit profile before they can
 * overflow. The line counts serve as the column form's row filter, so they are made first.
 */
#include "makerlibs/vashel20/ColumnCount.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace vashel {

namespace {

// A byte's eight bits as eight bytes of 0 or 1 in memory order: the high bit in the lowest byte.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> table{};
  for (uint32_t v = 0; v < 256; ++v) {
    // For example 0xA0, with pixels 0 and 2 set, becomes 0x10001.
    for (uint32_t b = 0; b < 8; ++b) table[v] |= uint64_t{(v >> (7 - b)) & 1} << (8 * b);
  }
  return table;
}();

// Word i holds columns 8i to 8i + 7. At width 10 the second word yields columns 8 and 9 only, so
// pad bits are dropped. Each word added is zeroed, ready for the next batch.
void Flush(std::vector<uint64_t>& counters, int32_t* columns, int32_t width) {
  for (int32_t i = 0; i * 8 < width; ++i) {
    const uint64_t c = counters[static_cast<size_t>(i)];
    if (c == 0) continue;
    for (int32_t b = 0; b < 8 && 8 * i + b < width; ++b) columns[8 * i + b] += static_cast<int32_t>((c >> (8 * b)) & 0xFF);
    counters[static_cast<size_t>(i)] = 0;
  }
}

template <class Count>
int32_t WordBits(const uint8_t* line, int32_t bytes, Count count) {
  int32_t total = 0, i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    // The copy allows a line to start at any address; byte order does not change the count.
    std::memcpy(&word, line + i, sizeof word);
    total += count(word);
  }
  for (; i < bytes; ++i) total += std::popcount(line[i]);
  return total;
}

// May run only after kPopcnt has been checked, as its instruction is missing on some processors.
__attribute__((target("popcnt"))) int32_t WordBitsPopcnt(const uint8_t* line, int32_t bytes) {
  return WordBits(line, bytes, [](uint64_t w) { return static_cast<int32_t>(__builtin_popcountll(w)); });
}

const bool kPopcnt = __builtin_cpu_supports("popcnt");

}  // namespace

// Pad bits count too, so the caller clears them first.
int32_t LineBits(const uint8_t* line, int32_t bytes) {
  if (kPopcnt) return WordBitsPopcnt(line, bytes);
  return WordBits(line, bytes, [](uint64_t w) { return static_cast<int32_t>(std::popcount(w)); });
}

int32_t LineBitsPlain(const uint8_t* line, int32_t bytes) {
  int32_t total = 0;
  for (int32_t i = 0; i < bytes; ++i) {
    for (int b = 0; b < 8; ++b) total += (line[i] >> b) & 1;
  }
  return total;
}

void AddColumnCounts(const BitPage& page, const int32_t* rows, int32_t* columns, std::vector<uint64_t>& counters) {
  const int32_t bytes = (page.width + 7) / 8;
  counters.assign(static_cast<size_t>(bytes), 0);
  int32_t pending = 0;
  for (int32_t y = 0; y < page.height; ++y) {
    if (rows[y] == 0) continue;
    const uint8_t* line = page.data + y * page.pitch;
    // Adds at most 1 to each of eight counters, with no carry between them.
    for (int32_t i = 0; i < bytes; ++i) counters[static_cast<size_t>(i)] += kSpread[line[i]];
    // A byte counter holds 255 lines.
    if (++pending == 255) {
      // One more line could take a counter to 256 and carry into the next column.
      Flush(counters, columns, page.width);
      pending = 0;
    }
  }
  // Adds the remainder: of 600 inked lines, the last 90.
  Flush(counters, columns, page.width);
}

void AddColumnCountsPlain(const BitPage& page, const int32_t* rows, int32_t* columns) {
  for (int32_t y = 0; y < page.height; ++y) {
    if (rows[y] == 0) continue;
    const uint8_t* line = page.data + y * page.pitch;
    for (int32_t x = 0; x < page.width; ++x) columns[x] += (line[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

}  // namespace vashel
