/*
 * Checks raster descriptions, turns their lines into one level per pixel, and moves runs of 1-bit
 * pixels between arbitrary bit positions. LineLevels picks the conversion by depth, hands 1-bit
 * lines to BitLevels, and relies on a raster that IsUsable accepts. BitLevels and CopyBits work on
 * whole bytes and leave the remaining pixels to their plain forms, so both forms must keep the
 * same bit order.
 */
#include "makerlibs/pagegeometry/Raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pagegeometry {

int64_t Raster::PixelBytes() const {
  // A 1-bit line rounds up to whole bytes: 9 pixels take (9 + 7) / 8 = 2.
  switch (bits) {
    case 1: return (int64_t{width} + 7) / 8;
    case 24: return int64_t{width} * 3;
    default: return width;
  }
}

bool IsUsable(const Raster& raster) {
  if (!raster.data || raster.width <= 0 || raster.height <= 0) return false;
  if (raster.width > kMaxSide || raster.height > kMaxSide) return false;
  if (raster.bits != 1 && raster.bits != 8 && raster.bits != 24 && raster.bits != kPlanarColour) return false;
  // PixelBytes is at least 1 here, so a zero or negative pitch is refused too.
  return raster.pitch >= raster.PixelBytes();
}

void LineLevels(const Raster& raster, int32_t y, uint8_t* out, bool setBitIsWhite) {
  const uint8_t* line = raster.Line(y);
  const int32_t w = raster.width;
  switch (raster.bits) {
    case 1: BitLevels(line, w, out, setBitIsWhite); break;
    case 8: std::copy(line, line + w, out); break;
    case 24:
      for (int32_t x = 0; x < w; ++x) out[x] = std::max({line[3 * x], line[3 * x + 1], line[3 * x + 2]});
      break;
    default: {
      const uint8_t *r = line, *g = line + raster.pitch, *b = line + 2 * raster.pitch;
      for (int32_t x = 0; x < w; ++x) out[x] = std::max({r[x], g[x], b[x]});
    }
  }
}

namespace {

// For each byte of eight pixels, their eight levels with a set bit 255, first pixel first.
constexpr std::array<uint64_t, 256> kSetBits = [] {
  std::array<uint64_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint8_t bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = (b >> (7 - k)) & 1 ? 0xFF : 0x00;
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | bytes[k];  // little-endian: byte k at address k
    table[b] = v;
  }
  return table;
}();
static_assert(std::endian::native == std::endian::little);

inline bool BitAt(const uint8_t* p, int64_t x) { return (p[x >> 3] >> (7 - (x & 7))) & 1; }

inline void SetBitAt(uint8_t* p, int64_t x, bool on) {
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
  p[x >> 3] = on ? p[x >> 3] | mask : p[x >> 3] & ~mask;
}

}  // namespace

void BitLevelsPlain(const uint8_t* line, int32_t count, uint8_t* out, bool setBitIsWhite) {
  const uint8_t on = setBitIsWhite ? 255 : 0, off = setBitIsWhite ? 0 : 255;
  for (int32_t x = 0; x < count; ++x) out[x] = (line[x >> 3] >> (7 - (x & 7))) & 1 ? on : off;
}

void BitLevels(const uint8_t* line, int32_t count, uint8_t* out, bool setBitIsWhite) {
  // The table holds set bits as 255; inverting all 64 bits swaps 255 and 0 in eight levels at
  // once.
  const uint64_t flip = setBitIsWhite ? 0 : ~uint64_t{0};
  const int32_t whole = count / 8;
  for (int32_t i = 0; i < whole; ++i) {
    const uint64_t v = kSetBits[line[i]] ^ flip;
    std::memcpy(out + 8 * size_t(i), &v, sizeof v);
  }
  // The last count % 8 pixels: of 19, two table steps fill out[0..15] and three pixels remain,
  // from line[2].
  BitLevelsPlain(line + whole, count - 8 * whole, out + 8 * size_t(whole), setBitIsWhite);
}

void CopyBitsPlain(const uint8_t* from, int64_t fromX, uint8_t* to, int64_t toX, int64_t count) {
  for (int64_t i = 0; i < count; ++i) SetBitAt(to, toX + i, BitAt(from, fromX + i));
}

void CopyBits(const uint8_t* from, int64_t fromX, uint8_t* to, int64_t toX, int64_t count) {
  // Up to the destination's next byte boundary a pixel at a time.
  const int64_t lead = std::min(count, (8 - (toX & 7)) & 7);
  // With toX = 5 and count = 20, lead is 3: toX becomes 8 and 17 pixels remain, two whole bytes
  // and one pixel for the closing plain copy.
  CopyBitsPlain(from, fromX, to, toX, lead);
  fromX += lead, toX += lead, count -= lead;
  const int64_t bytes = count / 8;
  uint8_t* out = to + toX / 8;
  const uint8_t* in = from + fromX / 8;
  const int shift = static_cast<int>(fromX & 7);
  // Kept apart because the shifted form would read in[i + 1], which may lie beyond the copied
  // pixels when both runs are byte-aligned.
  if (shift == 0) {
    std::memcpy(out, in, static_cast<size_t>(bytes));
  } else {
    // Each destination byte from two source bytes, both holding pixels that are copied.
    for (int64_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((in[i] << shift) | (in[i + 1] >> (8 - shift)));
  }
  CopyBitsPlain(from, fromX + 8 * bytes, to, toX + 8 * bytes, count - 8 * bytes);
}

}  // namespace pagegeometry
