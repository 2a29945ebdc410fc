/*
 * Turns scan lines into dark masks or directly into run edges, then works on masks of 0 and 1:
 * eroding them, measuring how deep each column's first 1 lies, and lifting out connected pieces.
 * The wide forms handle whole blocks of pixels, then finish the rest of the line with scalar code
 * that applies the same test, so block size never shows in the result. Byte order matters
 * throughout: 64-bit words are loaded by memcpy and their lowest byte is taken as the leftmost
 * pixel. State lives with the caller, in the column counts of WearDown and the mask that TakePiece
 * marks as it goes.
 */
#include "makerlibs/Kestrum/HoleKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/vector/RgbSplit.h"

namespace kestrum {

// The two early returns keep level - 1 within 0 to 254, so it fits an unsigned byte. Level 0 would
// otherwise wrap to 255 and mark every pixel dark.
void DarkOfGray(const uint8_t* line, int32_t w, int32_t level, uint8_t* dark) {
  if (level <= 0) {
    // A negative w counts as an empty line here; converted directly to size_t it would become a
    // huge length.
    std::memset(dark, 0, static_cast<size_t>(std::max(w, 0)));
    return;
  }
  if (level > 255) {
    std::memset(dark, 1, static_cast<size_t>(std::max(w, 0)));
    return;
  }
  // v < level: v equals its minimum with level - 1.
  const __m128i top = _mm_set1_epi8(static_cast<char>(level - 1)), one = _mm_set1_epi8(1);
  int32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
    const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dark + x), _mm_and_si128(below, one));
  }
  for (; x < w; ++x) dark[x] = line[x] < level;
}

void DarkOfGrayPlain(const uint8_t* line, int32_t w, int32_t level, uint8_t* dark) {
  for (int32_t x = 0; x < w; ++x) dark[x] = line[x] < level;
}

namespace {

// Only functions carrying the avx2 target attribute use those instructions, so the public entry
// points must test this flag before calling them.
const bool kAvx2 = __builtin_cpu_supports("avx2");

// All ones in the 16-bit lane of each of the 16 pixels at x that is dark: r + 2 g + b below 4 level
// (at most 1020 against at most 1024).
__attribute__((target("avx2"))) inline __m256i DarkLanes16(const platform::vector::RgbSplitter& split,
                                                           const uint8_t* line, int64_t x, int64_t planeBytes,
                                                           __m256i limit) {
  // Both layouts end up as three registers of 16 samples, green in the middle one, since that is
  // the sample counted twice. Interleaved pixels advance 3 bytes each, planar ones a single byte
  // within each plane.
  __m128i samples[3];
  if (planeBytes == 0) {
    split.Split(line + 3 * x, samples);
  } else {
    for (int c = 0; c < 3; ++c) samples[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + c * planeBytes + x));
  }
  const __m256i g = _mm256_cvtepu8_epi16(samples[1]);
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_cvtepu8_epi16(samples[0]), _mm256_add_epi16(g, g)),
                                       _mm256_cvtepu8_epi16(samples[2]));
  return _mm256_cmpgt_epi16(limit, sum);
}

// Handles whole blocks of 16 and returns how many pixels are done, leaving up to 15 for the
// caller. The level must lie in 0 to 256, so that 4 * level fits a signed 16-bit lane; 8192, for
// instance, would give 32768 and turn negative.
__attribute__((target("avx2"))) int32_t DarkOfColourAvx2(const uint8_t* line, int32_t w, int64_t planeBytes,
                                                          int32_t level, uint8_t* dark) {
  const platform::vector::RgbSplitter split;
  const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(4 * level)), one = _mm256_set1_epi16(1);
  int32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m256i below = _mm256_and_si256(DarkLanes16(split, line, x, planeBytes, limit), one);
    // Packing the two halves as separate 128-bit registers keeps the pixels in order; a 256-bit
    // pack works within each half and would interleave them.
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(below), _mm256_extracti128_si256(below, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dark + x), bytes);
  }
  return x;
}

// Each byte of pixels as its eight dark bytes.
struct BitBytes {
  uint64_t of[256];
  constexpr BitBytes() : of() {
    for (int v = 0; v < 256; ++v) {
      uint64_t bytes = 0;
      // The top bit goes to the lowest byte, which a little-endian store writes first. For v =
      // 0xA0, k = 0 and k = 2 give 1, so the word is 0x10001 and the bytes are 1, 0, 1 and five
      // zeros.
      for (int k = 0; k < 8; ++k) bytes |= uint64_t((v >> (7 - k)) & 1) << (8 * k);
      of[v] = bytes;
    }
  }
};
constexpr BitBytes kBitBytes;

}  // namespace

void DarkOfColour(const uint8_t* line, int32_t w, int64_t planeBytes, int32_t level, uint8_t* dark) {
  int32_t x = 0;
  // Without AVX2, or with a level outside the lane range, x stays 0 and the plain form does the
  // whole line.
  if (kAvx2 && level >= 0 && level <= 256) x = DarkOfColourAvx2(line, w, planeBytes, level, dark);
  // Planar data moves on by x bytes with planeBytes unchanged, as all three planes shift together;
  // interleaved data moves on by 3 * x.
  DarkOfColourPlain(planeBytes == 0 ? line + 3 * x : line + x, w - x, planeBytes, level, dark + x);
}

void DarkOfColourPlain(const uint8_t* line, int32_t w, int64_t planeBytes, int32_t level, uint8_t* dark) {
  if (planeBytes != 0) {
    const uint8_t *r = line, *g = line + planeBytes, *b = line + 2 * planeBytes;
    for (int32_t x = 0; x < w; ++x) dark[x] = r[x] + 2 * g[x] + b[x] < 4 * level;
  } else {
    for (int32_t x = 0; x < w; ++x) dark[x] = line[3 * x] + 2 * line[3 * x + 1] + line[3 * x + 2] < 4 * level;
  }
}

void DarkOfBits(const uint8_t* line, int32_t w, uint8_t* dark) {
  int32_t x = 0;
  // x is a multiple of 8 here, so each table entry covers exactly one source byte. The loop below
  // reads the last, partly used byte bit by bit.
  for (; x + 8 <= w; x += 8) std::memcpy(dark + x, &kBitBytes.of[line[x >> 3]], 8);
  for (; x < w; ++x) dark[x] = (line[x >> 3] >> (7 - (x & 7))) & 1;
}

void DarkOfBitsPlain(const uint8_t* line, int32_t w, uint8_t* dark) {
  for (int32_t x = 0; x < w; ++x) dark[x] = (line[x >> 3] >> (7 - (x & 7))) & 1;
}

// Builds a 64-bit map of the non-zero bytes in each block and reads the edges off its bit changes.
// Any non-zero value counts as inside, so a 2 in a mask continues a run here, whereas OnesEnd
// stops at it.
int32_t RunEdges(const uint8_t* line, int32_t w, int32_t* edges) {
  int32_t n = 0, x = 0;
  uint64_t before = 0;  // 1 when the byte before the step is not 0
  const __m128i zero = _mm_setzero_si128();
  for (; x + 64 <= w; x += 64) {
    uint64_t set = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x + 16 * k));
      const auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
      // The inversion also sets the upper 16 bits of the 32-bit value; the mask drops them before
      // they spill into the next group's bits.
      set |= uint64_t{~zeros & 0xFFFFu} << (16 * k);
    }
    // A bit where a byte differs from the one before it is an edge.
    for (uint64_t changes = set ^ ((set << 1) | before); changes != 0; changes &= changes - 1) {
      // Taking the lowest bit first keeps the edges ascending. With bytes 1 to 3 set and before 0,
      // set is 0x0E and changes is 0x0E ^ 0x1C = 0x12, giving the edges x + 1 and x + 4.
      edges[n++] = x + __builtin_ctzll(changes);
    }
    // Carries the block's last byte into bit 0 of the next comparison. Without it, a run crossing
    // the boundary would get an extra edge there, and one ending exactly on it would lose its end.
    before = set >> 63;
  }
  bool inside = before != 0;
  for (; x < w; ++x) {
    if ((line[x] != 0) != inside) edges[n++] = x, inside = !inside;
  }
  // Closing an open run at w keeps the edge count even, so callers can read the edges in pairs.
  if (inside) edges[n++] = w;
  return n;
}

namespace {

// Bit k set where pixel x + k is dark, for the 16 pixels at x.
__attribute__((target("avx2"))) inline uint32_t DarkBits16(const platform::vector::RgbSplitter& split,
                                                           const uint8_t* line, int64_t x, int64_t planeBytes,
                                                           __m256i limit) {
  const __m256i below = DarkLanes16(split, line, x, planeBytes, limit);
  // The signed pack keeps a lane of -1 as 0xFF, whose top bit movemask collects. An unsigned pack
  // would clamp it to 0.
  const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(below), _mm256_extracti128_si256(below, 1));
  return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
}

// Same edge extraction as RunEdges, fed from colour sums. It covers only whole blocks of 64 and
// never closes an open run: done and inside tell the caller where to resume and in which state.
__attribute__((target("avx2"))) int32_t ColourRunEdgesAvx2(const uint8_t* line, int32_t w, int64_t planeBytes,
                                                            int32_t level, int32_t* edges, int32_t& done,
                                                            bool& inside) {
  const platform::vector::RgbSplitter split;
  const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(4 * level));
  int32_t n = 0, x = 0;
  uint64_t before = 0;
  for (; x + 64 <= w; x += 64) {
    uint64_t set = 0;
    for (int k = 0; k < 4; ++k) set |= uint64_t{DarkBits16(split, line, x + 16 * k, planeBytes, limit)} << (16 * k);
    for (uint64_t changes = set ^ ((set << 1) | before); changes != 0; changes &= changes - 1) {
      edges[n++] = x + __builtin_ctzll(changes);
    }
    before = set >> 63;
  }
  done = x;
  inside = before != 0;
  return n;
}

}  // namespace

int32_t ColourRunEdges(const uint8_t* line, int32_t w, int64_t planeBytes, int32_t level, int32_t* edges) {
  if (!kAvx2 || level < 0 || level > 256) return ColourRunEdgesPlain(line, w, planeBytes, level, edges);
  int32_t x = 0;
  bool inside = false;
  int32_t n = ColourRunEdgesAvx2(line, w, planeBytes, level, edges, x, inside);
  // Distance between pixels and distance between a pixel's samples: 3 and 1 when interleaved, 1
  // and planeBytes in planes. One loop then serves both layouts.
  const int32_t stride = planeBytes == 0 ? 3 : 1;
  const int64_t step = planeBytes == 0 ? 1 : planeBytes;
  for (; x < w; ++x) {
    const uint8_t* p = line + int64_t{stride} * x;
    const bool dark = p[0] + 2 * p[step] + p[2 * step] < 4 * level;
    if (dark != inside) edges[n++] = x, inside = !inside;
  }
  if (inside) edges[n++] = w;
  return n;
}

int32_t ColourRunEdgesPlain(const uint8_t* line, int32_t w, int64_t planeBytes, int32_t level, int32_t* edges) {
  const int32_t stride = planeBytes == 0 ? 3 : 1;
  const int64_t step = planeBytes == 0 ? 1 : planeBytes;
  int32_t n = 0;
  bool inside = false;
  for (int32_t x = 0; x < w; ++x) {
    const uint8_t* p = line + int64_t{stride} * x;
    const bool dark = p[0] + 2 * p[step] + p[2 * step] < 4 * level;
    if (dark != inside) edges[n++] = x, inside = !inside;
  }
  if (inside) edges[n++] = w;
  return n;
}

int32_t RunEdgesPlain(const uint8_t* line, int32_t w, int32_t* edges) {
  int32_t n = 0;
  bool inside = false;
  for (int32_t x = 0; x < w; ++x) {
    if ((line[x] != 0) != inside) edges[n++] = x, inside = !inside;
  }
  if (inside) edges[n++] = w;
  return n;
}

int32_t OnesEnd(const uint8_t* line, int32_t from, int32_t to) {
  constexpr uint64_t kLowBits = 0x0101010101010101ull;
  while (from + 8 <= to) {
    uint64_t word;
    std::memcpy(&word, line + from, 8);
    // Bytes other than 1 (0 or 2 in a mask) have their low bit clear, or another bit set.
    const uint64_t other = (word ^ kLowBits);
    // A byte equal to 1 becomes 0 after the exclusive or, so the lowest set bit lies in the first
    // byte that differs. For bytes 1, 1, 2 that bit is 16, and 16 / 8 gives index 2.
    if (other != 0) {
      const int32_t at = from + __builtin_ctzll(other) / 8;
      return at;
    }
    from += 8;
  }
  while (from < to && line[from] == 1) ++from;
  return from;
}

void WearAcross(const uint8_t* in, int32_t w, int32_t k, uint8_t* out) {
  const int32_t span = 2 * k + 1;
  for (int32_t x = 0; x < w;) {
    const void* one = std::memchr(in + x, 1, static_cast<size_t>(w - x));
    if (!one) break;
    const auto x0 = static_cast<int32_t>(static_cast<const uint8_t*>(one) - in);
    x = OnesEnd(in, x0, w);
    // A run shorter than span leaves nothing; a longer one loses k at each end. With k = 2, the
    // run [10, 17) has length 7 and marks 12 to 14.
    if (x - x0 >= span) std::memset(out + x0 + k, 1, static_cast<size_t>(x - x0 - 2 * k));
  }
}

void WearAcrossPlain(const uint8_t* in, int32_t w, int32_t k, uint8_t* out) {
  const int32_t span = 2 * k + 1;
  for (int32_t x = 0, run = 0; x < w; ++x) {
    run = in[x] ? run + 1 : 0;
    // The window ending at x is all ones, so its centre x - k survives.
    if (run >= span) out[x - k] = 1;
  }
}

// The caller passes the same runs array for successive lines, cleared before the first, because
// each count builds on the line above. A count reaching span at line y means lines y - 2k to y are
// all set, which is why the mark belongs to line y - k.
void WearDown(const uint8_t* in, int32_t w, int32_t span, uint16_t* runs, uint8_t* out) {
  int32_t x = 0;
  // The counts are compared as signed 16-bit lanes, so a span above INT16_MAX leaves every column
  // to the plain loop.
  if (span <= INT16_MAX) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), top = _mm_set1_epi16(static_cast<int16_t>(span));
    for (; x + 16 <= w; x += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      const __m128i set = _mm_xor_si128(_mm_cmpeq_epi8(bytes, zero), _mm_set1_epi8(-1));
      __m128i reached[2];
      for (int half = 0; half < 2; ++half) {
        __m128i* at = reinterpret_cast<__m128i*>(runs + x + 8 * half);
        // Doubling each 0x00 or 0xFF byte makes a full 16-bit mask, which resets the count to 0
        // where the column is broken. With span 5, a count of 4 on a set byte becomes 5 and is
        // marked; the next set byte holds it at 5.
        const __m128i lanes = half == 0 ? _mm_unpacklo_epi8(set, set) : _mm_unpackhi_epi8(set, set);
        const __m128i counted = _mm_min_epi16(_mm_and_si128(_mm_add_epi16(_mm_loadu_si128(at), one), lanes), top);
        _mm_storeu_si128(at, counted);
        reached[half] = _mm_cmpeq_epi16(counted, top);
      }
      if (out) {
        const __m128i marks = _mm_and_si128(_mm_packs_epi16(reached[0], reached[1]), _mm_set1_epi8(1));
        __m128i* o = reinterpret_cast<__m128i*>(out + x);
        // Merging by or keeps marks already in the output line.
        _mm_storeu_si128(o, _mm_or_si128(_mm_loadu_si128(o), marks));
      }
    }
  }
  WearDownPlain(in + x, w - x, span, runs + x, out ? out + x : nullptr);
}

void WearDownPlain(const uint8_t* in, int32_t w, int32_t span, uint16_t* runs, uint8_t* out) {
  for (int32_t x = 0; x < w; ++x) {
    runs[x] = in[x] ? static_cast<uint16_t>(std::min<int32_t>(runs[x] + 1, span)) : 0;
    if (out && runs[x] >= span) out[x] = 1;
  }
}

void ColumnDepths(const uint8_t* mask, int32_t w, int32_t h, bool fromBottom, int32_t* depth) {
  std::fill(depth, depth + w, -1);
  // Columns still without a depth; at 0 no later line can change the result, so the scan stops
  // early.
  int32_t open = w;
  for (int32_t k = 0; k < h && open > 0; ++k) {
    const uint8_t* row = mask + static_cast<size_t>(fromBottom ? h - 1 - k : k) * w;
    for (int32_t x = 0; x < w; x += 8) {
      const int32_t n = std::min(8, w - x);
      if (n == 8) {
        uint64_t word;
        std::memcpy(&word, row + x, 8);
        // Eight zero bytes cannot hold a 1. A non-zero word still needs the test for exactly 1
        // below, because pixels marked 2 do not count.
        if (word == 0) continue;
      }
      for (int32_t i = x; i < x + n; ++i) {
        if (row[i] == 1 && depth[i] < 0) depth[i] = k, --open;
      }
    }
  }
}

void ColumnDepthsPlain(const uint8_t* mask, int32_t w, int32_t h, bool fromBottom, int32_t* depth) {
  std::fill(depth, depth + w, -1);
  for (int32_t k = 0; k < h; ++k) {
    const uint8_t* row = mask + static_cast<size_t>(fromBottom ? h - 1 - k : k) * w;
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] == 1 && depth[x] < 0) depth[x] = k;
    }
  }
}

// Flood fill by whole runs: a popped seed is widened to its full run, marked 2, recorded, and used
// to seed the lines above and below. Marking removes the piece from the mask, so a later call
// cannot take its pixels again. Spans come out in stack order, not sorted by line.
PieceExtent TakePiece(uint8_t* mask, int32_t w, int32_t h, int32_t start, std::vector<MaskSpan>& spans,
                      std::vector<int32_t>& stack) {
  // The box starts inside out, so the first run's min and max set all four sides.
  PieceExtent e{w, h, 0, 0, 0};
  spans.clear();
  stack.assign(1, start);
  while (!stack.empty()) {
    const int32_t p = stack.back();
    stack.pop_back();
    const int32_t y = p / w, x = p % w;
    uint8_t* line = mask + static_cast<size_t>(y) * w;
    // Several seeds can fall in one run, for example from the line above and the line below. The
    // first one popped marks the run, and the others are dropped here, so no pixel is counted
    // twice.
    if (line[x] != 1) continue;
    int32_t x0 = x;
    while (x0 > 0 && line[x0 - 1] == 1) --x0;
    const int32_t x1 = OnesEnd(line, x + 1, w);
    std::memset(line + x0, 2, static_cast<size_t>(x1 - x0));
    spans.push_back(MaskSpan{y, x0, x1});
    e.x0 = std::min(e.x0, x0), e.x1 = std::max(e.x1, x1);
    e.y0 = std::min(e.y0, y), e.y1 = std::max(e.y1, y + 1);
    e.pixels += x1 - x0;
    // One seed for each run of the lines above and below that touches this one.
    for (const int32_t ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= h) continue;
      const uint8_t* next = mask + static_cast<size_t>(ny) * w;
      // Only columns within [x0, x1) are searched, so runs touching just at a corner stay
      // separate. If the run is [4, 12) and the next line has ones at 2 to 5 and 9 to 10, the
      // seeds are 4 and 9; the first widens back to 2 when popped.
      for (int32_t k = x0; k < x1;) {
        if (next[k] != 1) {
          const void* one = std::memchr(next + k, 1, static_cast<size_t>(x1 - k));
          if (!one) break;
          k = static_cast<int32_t>(static_cast<const uint8_t*>(one) - next);
        }
        stack.push_back(ny * w + k);
        k = OnesEnd(next, k + 1, x1);
      }
    }
  }
  return e;
}

PieceExtent TakePiecePlain(uint8_t* mask, int32_t w, int32_t h, int32_t start, std::vector<MaskSpan>& spans,
                           std::vector<int32_t>& stack) {
  PieceExtent e{w, h, 0, 0, 0};
  spans.clear();
  stack.assign(1, start);
  // Pixels are marked when pushed, not when popped as in TakePiece, so each enters the stack at
  // most once.
  mask[start] = 2;
  while (!stack.empty()) {
    const int32_t p = stack.back();
    stack.pop_back();
    const int32_t px = p % w, py = p / w;
    spans.push_back(MaskSpan{py, px, px + 1});
    ++e.pixels;
    e.x0 = std::min(e.x0, px), e.x1 = std::max(e.x1, px + 1);
    e.y0 = std::min(e.y0, py), e.y1 = std::max(e.y1, py + 1);
    const auto visit = [&](int32_t q) {
      if (mask[q] == 1) {
        mask[q] = 2;
        stack.push_back(q);
      }
    };
    // The column tests stop p - 1 and p + 1 from wrapping round to the end or start of a
    // neighbouring line.
    if (px > 0) visit(p - 1);
    if (px + 1 < w) visit(p + 1);
    if (py > 0) visit(p - w);
    if (py + 1 < h) visit(p + w);
  }
  return e;
}

}  // namespace kestrum
