#include "driver/pipeline/RotateImage.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>

#include "driver/OxaClassLib/CImageInfo.h"
#include "platform/vector/RgbSplit.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "framework/SDKErrors.h"

namespace {

static_assert(std::endian::native == std::endian::little, "the block turns assemble pixels in little-endian words");

// Pixels of a square tile of a quarter turn: the tile's source lines and its output lines
// (64 x 3 bytes each for colour) stay in the first-level cache together.
constexpr int32_t kTile = 64;

struct Plane {
  uint8_t* data;  // pixel (0, 0) of the plane
  int64_t pitch;  // bytes from a line to the next
};

bool Bit(const uint8_t* line, int32_t x) { return (line[x >> 3] >> (7 - (x & 7))) & 1; }
void PutBit(uint8_t* line, int32_t x, bool on) {
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
  line[x >> 3] = on ? static_cast<uint8_t>(line[x >> 3] | mask) : static_cast<uint8_t>(line[x >> 3] & ~mask);
}

// A pixel of Bytes bytes: one sample, or three side by side.
template <int Bytes>
void CopyPixel(uint8_t* to, const uint8_t* from) {
  if constexpr (Bytes == 1) {
    *to = *from;
  } else {
    to[0] = from[0], to[1] = from[1], to[2] = from[2];
  }
}

// The source area [xa, xb) x [ya, yb) of a quarter turn of a w x h source, pixel by pixel, tile by
// tile. Within a tile the source is read along its lines and each source line becomes a column of
// the output: 90 puts source line y at output column h - 1 - y (the source column x is output line
// x), 270 puts it at output column y (source column x is output line w - 1 - x). Pixels lie Step
// bytes apart on each side.
template <int Bytes, int ToStep, int FromStep>
void TurnArea(const Plane& to, const Plane& from, int32_t w, int32_t h, bool clockwise, int32_t xa, int32_t xb,
              int32_t ya, int32_t yb) {
  for (int32_t y0 = ya; y0 < yb; y0 += kTile) {
    const int32_t y1 = std::min(yb, y0 + kTile);
    for (int32_t x0 = xa; x0 < xb; x0 += kTile) {
      const int32_t x1 = std::min(xb, x0 + kTile);
      // Output columns rise within the tile: 90 takes the source lines from the bottom up.
      for (int32_t n = 0; n < y1 - y0; ++n) {
        const int32_t y = clockwise ? y1 - 1 - n : y0 + n;
        const uint8_t* in = from.data + y * from.pitch + int64_t{x0} * FromStep;
        const int32_t column = clockwise ? h - 1 - y : y;
        const int64_t firstLine = clockwise ? x0 : w - 1 - x0;
        const int64_t down = clockwise ? to.pitch : -to.pitch;
        uint8_t* out = to.data + firstLine * to.pitch + int64_t{column} * ToStep;
        for (int32_t x = x0; x < x1; ++x, in += FromStep, out += down) CopyPixel<Bytes>(out, in);
      }
    }
  }
}

void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }
uint64_t Load24(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);  // one byte past the pixel: the caller keeps it inside the line
  return v & 0xFFFFFFu;
}

// Sixteen lines of 16 bytes transposed (byte c of line k to byte k of line c) in four rounds of
// interleaving: bytes, pairs, quads, halves.
inline void Transpose16(__m128i r[16]) {
  __m128i s[16];
  // s[8h + i]: rows 2i, 2i + 1 of columns 8h..8h + 7
  for (int i = 0; i < 8; ++i) {
    s[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    s[8 + i] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
  }
  // r[8h + 4q + i]: rows 4i..4i + 3 of columns 8h + 4q..+3
  for (int h8 = 0; h8 < 16; h8 += 8) {
    for (int i = 0; i < 4; ++i) {
      r[h8 + i] = _mm_unpacklo_epi16(s[h8 + 2 * i], s[h8 + 2 * i + 1]);
      r[h8 + 4 + i] = _mm_unpackhi_epi16(s[h8 + 2 * i], s[h8 + 2 * i + 1]);
    }
  }
  // s[4g + 2j + k]: rows 8k..8k + 7 of columns 4g + 2j, 4g + 2j + 1
  for (int g = 0; g < 16; g += 4) {
    for (int k = 0; k < 2; ++k) {
      s[g + k] = _mm_unpacklo_epi32(r[g + 2 * k], r[g + 2 * k + 1]);
      s[g + 2 + k] = _mm_unpackhi_epi32(r[g + 2 * k], r[g + 2 * k + 1]);
    }
  }
  for (int g = 0; g < 16; g += 4) {
    r[g] = _mm_unpacklo_epi64(s[g], s[g + 1]);
    r[g + 1] = _mm_unpackhi_epi64(s[g], s[g + 1]);
    r[g + 2] = _mm_unpacklo_epi64(s[g + 2], s[g + 3]);
    r[g + 3] = _mm_unpackhi_epi64(s[g + 2], s[g + 3]);
  }
}

// The first output pixel of source column x0 + c for a block whose top source line is y0.
inline uint8_t* BlockOutput(const Plane& to, int32_t w, int32_t h, bool clockwise, int32_t x0, int32_t y0, int32_t c,
                            int32_t bytes) {
  return clockwise ? to.data + int64_t{x0 + c} * to.pitch + int64_t{h - 16 - y0} * bytes
                   : to.data + int64_t{w - 1 - x0 - c} * to.pitch + int64_t{y0} * bytes;
}

// A 16 x 16 block of one-byte pixels, source lines y0.. and columns x0.., turned in registers: the
// lines loaded bottom-up for a clockwise turn so that each column comes out in output order.
void TurnBlock16(const Plane& to, const Plane& from, int32_t w, int32_t h, bool clockwise, int32_t x0, int32_t y0) {
  __m128i r[16];
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t y = clockwise ? y0 + 15 - k : y0 + k;
    r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.data + int64_t{y} * from.pitch + x0));
  }
  Transpose16(r);
  for (int32_t c = 0; c < 16; ++c) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(BlockOutput(to, w, h, clockwise, x0, y0, c, 1)), r[c]);
  }
}

// An 8 x 8 block of three-byte pixels: each output run of eight pixels is gathered into 24 bytes
// and written whole. The block's last column must not be the line's last pixel (four-byte reads).
void TurnBlock3(const Plane& to, const Plane& from, int32_t w, int32_t h, bool clockwise, int32_t x0, int32_t y0) {
  const uint8_t* base = from.data + int64_t{y0} * from.pitch + int64_t{x0} * 3;
  for (int32_t c = 0; c < 8; ++c) {
    uint64_t p[8];
    for (int32_t k = 0; k < 8; ++k) p[k] = Load24(base + int64_t{clockwise ? 7 - k : k} * from.pitch + 3 * c);
    uint8_t* out = clockwise ? to.data + int64_t{x0 + c} * to.pitch + int64_t{h - 8 - y0} * 3
                             : to.data + int64_t{w - 1 - x0 - c} * to.pitch + int64_t{y0} * 3;
    Store64(out, p[0] | p[1] << 24 | p[2] << 48);
    Store64(out + 8, p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56);
    Store64(out + 16, p[5] >> 8 | p[6] << 16 | p[7] << 40);
  }
}

// Byte masks that put three planes of 16 samples side by side: kJoin[p][c] takes into output
// register p the samples of plane c it holds.
constexpr std::array<std::array<std::array<int8_t, 16>, 3>, 3> JoinMasks() {
  std::array<std::array<std::array<int8_t, 16>, 3>, 3> masks{};
  for (int p = 0; p < 3; ++p) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 16; ++k) {
        const int at = 16 * p + k;
        masks[p][c][k] = static_cast<int8_t>(at % 3 == c ? at / 3 : -1);
      }
    }
  }
  return masks;
}
alignas(16) constexpr auto kJoin = JoinMasks();

// The colour block kernel's constants, made once a turn.
struct ColourBlock {
  platform::vector::RgbSplitter split;
  __m128i join[3][3];
  __attribute__((target("avx2"))) ColourBlock() {
    for (int p = 0; p < 3; ++p) {
      for (int c = 0; c < 3; ++c) join[p][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kJoin[p][c].data()));
    }
  }
};

// A 16 x 16 block of three-byte pixels: each line's samples pulled apart into three planes, each
// plane transposed as gray, and each column's samples put side by side again.
__attribute__((target("avx2"))) void TurnBlock16x3(const Plane& to, const Plane& from, int32_t w, int32_t h,
                                                   bool clockwise, int32_t x0, int32_t y0, const ColourBlock& kernel) {
  __m128i planes[3][16];
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t y = clockwise ? y0 + 15 - k : y0 + k;
    __m128i samples[3];
    kernel.split.Split(from.data + int64_t{y} * from.pitch + int64_t{x0} * 3, samples);
    for (int c = 0; c < 3; ++c) planes[c][k] = samples[c];
  }
  for (auto& plane : planes) Transpose16(plane);
  for (int32_t c = 0; c < 16; ++c) {
    uint8_t* out = BlockOutput(to, w, h, clockwise, x0, y0, c, 3);
    for (int p = 0; p < 3; ++p) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(planes[0][c], kernel.join[p][0]),
                                                  _mm_shuffle_epi8(planes[1][c], kernel.join[p][1])),
                                     _mm_shuffle_epi8(planes[2][c], kernel.join[p][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * p), v);
    }
  }
}

// A quarter turn: whole blocks in registers (16 x 16 gray, 8 x 8 colour), tile by tile, where the
// pixels are packed; the edges (and pixels spread between samples of another order) pixel by pixel.
template <int Bytes, int ToStep, int FromStep>
void TurnQuarter(const Plane& to, const Plane& from, int32_t w, int32_t h, bool clockwise, TurnForms forms) {
  if constexpr (ToStep != Bytes || FromStep != Bytes) {
    TurnArea<Bytes, ToStep, FromStep>(to, from, w, h, clockwise, 0, w, 0, h);
  } else {
    const bool wide = Bytes == 3 && forms == TurnForms::Avx2;
    std::optional<ColourBlock> colour;
    if (wide) colour.emplace();
    // Eight-pixel colour blocks read four bytes at a time: their last column is not the line's last.
    const int32_t block = Bytes == 1 || wide ? 16 : 8;
    const int32_t blockWidth = (Bytes == 1 || wide ? w : std::max(0, w - 1)) / block * block;
    const int32_t blockHeight = h / block * block;
    // A band of source columns down the whole page: its output lines are written from end to end
    // while the source lines come in a block at a time, fetched ahead (a line apart from the next
    // is a new page to the hardware's prefetcher).
    constexpr int32_t kAhead = 16;
    // 256 pixels across: a source line gives several cache lines of the band at once, and the
    // page tables are walked a quarter as often as for bands of 64.
    constexpr int32_t kBand = 256;
    for (int32_t x0 = 0; x0 < blockWidth; x0 += kBand) {
      const int32_t x1 = std::min(blockWidth, x0 + kBand);
      const int64_t bandBytes = int64_t{x1 - x0} * Bytes;
      for (int32_t by = 0; by < blockHeight; by += block) {
        for (int32_t y = by + kAhead; y < std::min(blockHeight, by + kAhead + block); ++y) {
          const uint8_t* line = from.data + int64_t{y} * from.pitch + int64_t{x0} * Bytes;
          for (int64_t b = 0; b < bandBytes; b += 64) __builtin_prefetch(line + b);
        }
        for (int32_t bx = x0; bx < x1; bx += block) {
          if constexpr (Bytes == 1) {
            TurnBlock16(to, from, w, h, clockwise, bx, by);
          } else if (wide) {
            TurnBlock16x3(to, from, w, h, clockwise, bx, by, *colour);
          } else {
            TurnBlock3(to, from, w, h, clockwise, bx, by);
          }
        }
      }
    }
    TurnArea<Bytes, ToStep, FromStep>(to, from, w, h, clockwise, blockWidth, w, 0, h);
    TurnArea<Bytes, ToStep, FromStep>(to, from, w, h, clockwise, 0, blockWidth, blockHeight, h);
  }
}

// Pixels [x0, w) of a line reversed: source pixel x to output pixel w - 1 - x.
template <int Bytes, int ToStep, int FromStep>
void ReverseFrom(uint8_t* out, const uint8_t* in, int32_t x0, int32_t w) {
  in += int64_t{x0} * FromStep;
  out += int64_t{w - 1 - x0} * ToStep;
  for (int32_t x = x0; x < w; ++x, in += FromStep, out -= ToStep) CopyPixel<Bytes>(out, in);
}

// Byte masks that reverse the order of the 16 pixels of Bytes bytes held in Bytes registers:
// kReverse[p][q] takes into output register p the bytes it needs from input register q.
template <int Bytes>
constexpr std::array<std::array<std::array<int8_t, 16>, Bytes>, Bytes> ReverseMasks() {
  std::array<std::array<std::array<int8_t, 16>, Bytes>, Bytes> masks{};
  for (int p = 0; p < Bytes; ++p) {
    for (int q = 0; q < Bytes; ++q) {
      for (int k = 0; k < 16; ++k) {
        const int at = 16 * p + k;                            // output byte
        const int from = Bytes * (15 - at / Bytes) + at % Bytes;  // its input byte
        masks[p][q][k] = static_cast<int8_t>(from / 16 == q ? from % 16 : -1);
      }
    }
  }
  return masks;
}
alignas(16) constexpr auto kReverse1 = ReverseMasks<1>();
alignas(16) constexpr auto kReverse3 = ReverseMasks<3>();

__attribute__((target("avx2"))) inline __m128i Mask(const std::array<int8_t, 16>& m) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m.data()));
}

// A line reversed 32 gray or 16 colour pixels a step; returns the pixels done (the rest is the
// plain form's).
template <int Bytes>
__attribute__((target("avx2"))) int32_t ReverseAvx2(uint8_t* out, const uint8_t* in, int32_t w) {
  int32_t x = 0;
  if constexpr (Bytes == 1) {
    const __m256i mask = _mm256_broadcastsi128_si256(Mask(kReverse1[0][0]));
    for (; x + 32 <= w; x += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
      const __m256i r = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, mask), 0x4E);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (w - x - 32)), r);
    }
  } else {
    __m128i masks[3][3];
    for (int p = 0; p < 3; ++p) {
      for (int q = 0; q < 3; ++q) masks[p][q] = Mask(kReverse3[p][q]);
    }
    for (; x + 16 <= w; x += 16) {
      const uint8_t* p = in + int64_t{x} * 3;
      const __m128i parts[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
      uint8_t* o = out + int64_t{w - x - 16} * 3;
      for (int k = 0; k < 3; ++k) {
        const __m128i r = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(parts[0], masks[k][0]),
                                                    _mm_shuffle_epi8(parts[1], masks[k][1])),
                                       _mm_shuffle_epi8(parts[2], masks[k][2]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * k), r);
      }
    }
  }
  return x;
}

// The lines in reverse order, each line reversed; packed pixels through the vector form.
template <int Bytes, int ToStep, int FromStep>
void TurnHalf(const Plane& to, const Plane& from, int32_t w, int32_t h, TurnForms forms) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = from.data + y * from.pitch;
    uint8_t* out = to.data + int64_t{h - 1 - y} * to.pitch;
    int32_t done = 0;
    if constexpr (ToStep == Bytes && FromStep == Bytes) {
      if (forms == TurnForms::Avx2) done = ReverseAvx2<Bytes>(out, in, w);
    }
    ReverseFrom<Bytes, ToStep, FromStep>(out, in, done, w);
  }
}

template <int Bytes, int ToStep = Bytes, int FromStep = Bytes>
void Turn(const Plane& to, const Plane& from, int32_t w, int32_t h, int32_t angle, TurnForms forms) {
  if (angle == 180) {
    TurnHalf<Bytes, ToStep, FromStep>(to, from, w, h, forms);
  } else if (forms == TurnForms::Plain) {
    TurnArea<Bytes, ToStep, FromStep>(to, from, w, h, angle == 90, 0, w, 0, h);
  } else {
    TurnQuarter<Bytes, ToStep, FromStep>(to, from, w, h, angle == 90, forms);
  }
}

// Output bits [firstBit, outWidth) of every output line, each read from its source bit.
template <class Map>
void TurnBits(uint8_t* to, int64_t toPitch, const uint8_t* from, int64_t fromPitch, int32_t outWidth,
              int32_t outHeight, Map map, int32_t firstBit = 0) {
  for (int32_t j0 = 0; j0 < outHeight; j0 += kTile) {
    const int32_t j1 = std::min(outHeight, j0 + kTile);
    for (int32_t i0 = firstBit; i0 < outWidth; i0 += kTile) {
      const int32_t i1 = std::min(outWidth, i0 + kTile);
      for (int32_t j = j0; j < j1; ++j) {
        uint8_t* out = to + j * toPitch;
        for (int32_t i = i0; i < i1; ++i) {
          int32_t x, y;
          map(i, j, x, y);
          PutBit(out, i, Bit(from + y * fromPitch, x));
        }
      }
    }
  }
}

// 8 x 8 bits transposed: byte r (from the top) is row r, its high bit column 0; afterwards byte c
// is column c, its high bit row 0.
uint64_t Transpose8x8(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

// A quarter turn of 1-bit lines, eight source lines by eight columns at a time: each block's
// source bytes are transposed into one byte of eight output lines. Source lines in no whole block
// are the last bits of every output line: those go bit by bit. 90: output line x, bit i is source
// line h - 1 - i; blocks are taken from the bottom so that their bits fill whole output bytes.
void TurnBitsQuarter(uint8_t* to, int64_t toPitch, const uint8_t* from, int64_t fromPitch, int32_t w, int32_t h,
                     bool clockwise) {
  constexpr int32_t kBandBytes = 8;  // source bytes across: 64 output lines written side by side
  const int32_t blocks = h / 8, bytes = (w + 7) / 8;
  for (int32_t b0 = 0; b0 < bytes; b0 += kBandBytes) {
    const int32_t b1 = std::min(bytes, b0 + kBandBytes);
    for (int32_t m = 0; m < blocks; ++m) {
      // The block's top source line; rows are loaded so that row r is output bit 8m + r.
      const int32_t y0 = clockwise ? h - 8 - 8 * m : 8 * m;
      for (int32_t b = b0; b < b1; ++b) {
        uint64_t x = 0;
        for (int32_t r = 0; r < 8; ++r) {
          const int32_t y = clockwise ? y0 + 7 - r : y0 + r;
          x |= uint64_t{from[int64_t{y} * fromPitch + b]} << (56 - 8 * r);
        }
        x = Transpose8x8(x);
        const int32_t columns = std::min(8, w - 8 * b);
        for (int32_t c = 0; c < columns; ++c) {
          const int32_t column = 8 * b + c;
          const int64_t line = clockwise ? column : w - 1 - column;
          to[line * toPitch + m] = static_cast<uint8_t>(x >> (56 - 8 * c));
        }
      }
    }
  }
}

constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1) << (7 - b);
    table[v] = static_cast<uint8_t>(r);
  }
  return table;
}();

// A 1-bit line of w pixels reversed a byte at a time: the source's bytes from the end, each bit-
// reversed, shifted past the source's padding bits. The output's bits behind pixel w are kept.
void ReverseBitsLine(uint8_t* out, const uint8_t* in, int32_t w) {
  const int32_t n = (w + 7) / 8;
  const int pad = (8 - w % 8) % 8;
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t hi = kReversedBits[in[n - 1 - k]];
    const uint32_t lo = k + 1 < n ? kReversedBits[in[n - 2 - k]] : 0;
    const auto byte = static_cast<uint8_t>(pad ? hi << pad | lo >> (8 - pad) : hi);
    if (k + 1 < n) {
      out[k] = byte;
    } else {
      const auto keep = static_cast<uint8_t>((1u << pad) - 1);
      out[k] = static_cast<uint8_t>((out[k] & keep) | (byte & ~keep));
    }
  }
}

std::atomic<TurnForms>& FormLimit() {
  static std::atomic<TurnForms> limit{TurnForms::Avx2};
  return limit;
}

}  // namespace

int32_t RotateImage(CImageInfo& destination, const CImageInfo& source, int32_t angle) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const TurnForms forms = std::min(FormLimit().load(std::memory_order_relaxed), avx2 ? TurnForms::Avx2 : TurnForms::Words);
  angle %= 360;
  if (angle < 0) angle += 360;
  if (angle != 90 && angle != 180 && angle != 270) return ZIZ_ERR_SOFTWARE;
  const int32_t bps = source.Bps(), spp = source.Spp();
  const bool supported = (bps == 1 && spp == 1) || (bps == 8 && (spp == 1 || spp == 3));
  if (!supported) {
    OxaClassLib::NoCodeHere(__FILE__, bps * spp);
    return ZIZ_ERR_SOFTWARE;
  }
  const int32_t w = source.Width(), h = source.Height();
  const bool quarter = angle != 180;
  const int32_t outWidth = quarter ? h : w, outHeight = quarter ? w : h;
  if (destination.Bps() != bps || destination.Spp() != spp || destination.Width() != outWidth ||
      destination.Height() != outHeight || !destination.GetPtr() || !source.GetPtr()) {
    return ZIZ_ERR_SOFTWARE;
  }
  if (w == 0 || h == 0) return 0;
  const auto map = [&](int32_t i, int32_t j, int32_t& x, int32_t& y) {
    if (angle == 90) {
      x = j, y = h - 1 - i;
    } else if (angle == 270) {
      x = w - 1 - j, y = i;
    } else {
      x = w - 1 - i, y = h - 1 - j;
    }
  };
  if (bps == 1) {
    uint8_t* to = destination.GetPtr();
    const uint8_t* from = source.GetPtr();
    const int64_t toPitch = destination.LinePitch(), fromPitch = source.LinePitch();
    if (forms == TurnForms::Plain) {
      TurnBits(to, toPitch, from, fromPitch, outWidth, outHeight, map);
    } else if (!quarter) {
      for (int32_t y = 0; y < h; ++y) ReverseBitsLine(to + int64_t{h - 1 - y} * toPitch, from + y * fromPitch, w);
    } else {
      TurnBitsQuarter(to, toPitch, from, fromPitch, w, h, angle == 90);
      // The output bits of the source lines in no whole block of eight.
      const int32_t done = h / 8 * 8;
      if (done < h) TurnBits(to, toPitch, from, fromPitch, outWidth, outHeight, map, done);
    }
  } else if (spp == 3 && source.Order() == 0 && destination.Order() == 0) {
    Turn<3>({destination.GetPtr(), destination.LinePitch()}, {source.GetPtr(), source.LinePitch()}, w, h, angle,
            forms);
  } else {
    // Gray, or colour with either side in planes: each sample turned as a plane of its own.
    const auto plane = [](const CImageInfo& image, int32_t c) {
      const bool planes = image.Order() == 1;
      return Plane{image.GetPtr() + c * int64_t{planes ? image.Sync() : 1}, image.LinePitch()};
    };
    for (int32_t c = 0; c < spp; ++c) {
      const Plane to = plane(destination, c), from = plane(source, c);
      if (spp == 1 || (destination.Order() == 1 && source.Order() == 1)) {
        Turn<1>(to, from, w, h, angle, forms);
      } else if (destination.Order() == 1) {
        Turn<1, 1, 3>(to, from, w, h, angle, forms);
      } else {
        Turn<1, 3, 1>(to, from, w, h, angle, forms);
      }
    }
  }
  return 0;
}

void LimitTurnForms(TurnForms widest) { FormLimit().store(widest); }
