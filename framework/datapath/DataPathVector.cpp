// The SSSE3 and AVX2 forms of the data path kernels. Each function carries its instruction set
// as a target attribute, so the file builds with the project's flags and runs only where the CPU
// has the instructions (the choice is DataPathKernels.cpp's). Byte moves are shuffles whose masks
// are computed once from the layout, not written out: a mask byte names the source byte, 0x80 a
// zero. Whole blocks here, the rest in the plain form.

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/datapath/DataPathKernelSet.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define M470_HAVE_VECTOR_KERNELS 1
#endif

namespace datapath {

#ifdef M470_HAVE_VECTOR_KERNELS

namespace {

#define M470_SSSE3 __attribute__((target("ssse3")))
#define M470_AVX2 __attribute__((target("avx2")))

using Mask = std::array<uint8_t, 16>;

// Interleaving three 16-byte planes: in the 48 output bytes, byte 16j + t comes from plane
// (j + t) % 3, so each plane has exactly one byte for each position t across the three output
// vectors. One shuffle per plane puts that byte at t (kInterleaveRotate[c]); output vector j then
// picks, at each t, the plane whose turn it is (kInterleavePick[j][c] is 0xFF where plane c's).
// Three shuffles and a few selects per 48 bytes, instead of a shuffle per plane and vector.
struct InterleaveTables {
  Mask rotate[3];
  Mask pick[3][3];
};
constexpr InterleaveTables MakeInterleaveTables() {
  InterleaveTables m{};
  for (int c = 0; c < 3; ++c)
    for (int t = 0; t < 16; ++t) {
      const int j = ((c - t) % 3 + 3) % 3;  // the output vector where plane c owns position t
      m.rotate[c][t] = static_cast<uint8_t>((16 * j + t) / 3);
    }
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 3; ++c)
      for (int t = 0; t < 16; ++t) m.pick[j][c][t] = (j + t) % 3 == c ? 0xFF : 0x00;
  return m;
}

// Plane c of 16 chunky 3-byte units from input vector i.
constexpr std::array<std::array<Mask, 3>, 3> DeinterleaveMasks() {
  std::array<std::array<Mask, 3>, 3> m{};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i)
      for (int t = 0; t < 16; ++t) {
        const int s = 3 * t + c;
        m[c][i][t] = static_cast<uint8_t>(s / 16 == i ? s % 16 : 0x80);
      }
  return m;
}

// Output vector j of 16 reversed 3-byte pixels, from input vector i.
constexpr std::array<std::array<Mask, 3>, 3> ReversePixelMasks() {
  std::array<std::array<Mask, 3>, 3> m{};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      for (int t = 0; t < 16; ++t) {
        const int q = 16 * j + t;
        const int s = 3 * (15 - q / 3) + q % 3;
        m[j][i][t] = static_cast<uint8_t>(s / 16 == i ? s % 16 : 0x80);
      }
  return m;
}

// Byte j of a group of three chunky 1-bit bytes, from the high or low nibble of plane c.
struct SpreadTables {
  Mask high[3][3], low[3][3];
};
constexpr SpreadTables MakeSpreadTables() {
  SpreadTables t{};
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 3; ++j)
      for (uint32_t n = 0; n < 16; ++n) {
        t.high[c][j][n] = static_cast<uint8_t>((SpreadBits3(n << 4) << (2 - c)) >> (16 - 8 * j));
        t.low[c][j][n] = static_cast<uint8_t>((SpreadBits3(n) << (2 - c)) >> (16 - 8 * j));
      }
  return t;
}

struct CubeTables {
  Mask times36, times6, times1;
};
constexpr CubeTables MakeCubeTables() {
  CubeTables t{};
  for (int n = 0; n < 16; ++n) {
    t.times36[n] = static_cast<uint8_t>(36 * kCube6[n]);
    t.times6[n] = static_cast<uint8_t>(6 * kCube6[n]);
    t.times1[n] = kCube6[n];
  }
  return t;
}

alignas(16) constexpr InterleaveTables kInterleave = MakeInterleaveTables();
alignas(16) constexpr auto kDeinterleave = DeinterleaveMasks();
alignas(16) constexpr auto kReversePixels = ReversePixelMasks();
alignas(16) constexpr SpreadTables kSpread = MakeSpreadTables();
alignas(16) constexpr CubeTables kCube = MakeCubeTables();
alignas(16) constexpr Mask kReverseBytes = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
alignas(16) constexpr Mask kReverseNibbleHigh = {0x00, 0x80, 0x40, 0xC0, 0x20, 0xA0, 0x60, 0xE0,
                                                  0x10, 0x90, 0x50, 0xD0, 0x30, 0xB0, 0x70, 0xF0};
alignas(16) constexpr Mask kReverseNibbleLow = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                                 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

// ---- SSSE3

M470_SSSE3 inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
M470_SSSE3 inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
M470_SSSE3 inline __m128i Table(const Mask& m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m.data())); }
M470_SSSE3 inline __m128i Shuffle(__m128i v, const Mask& m) { return _mm_shuffle_epi8(v, Table(m)); }
M470_SSSE3 inline __m128i Lookup(const Mask& table, __m128i nibbles) { return _mm_shuffle_epi8(Table(table), nibbles); }
M470_SSSE3 inline __m128i HighNibbles(__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F)); }
M470_SSSE3 inline __m128i LowNibbles(__m128i v) { return _mm_and_si128(v, _mm_set1_epi8(0x0F)); }

// Three byte vectors to 48 chunky bytes.
M470_SSSE3 inline __m128i Pick3(__m128i x, __m128i y, __m128i z, const Mask (&pick)[3]) {
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(x, Table(pick[0])), _mm_and_si128(y, Table(pick[1]))),
                      _mm_and_si128(z, Table(pick[2])));
}
M470_SSSE3 inline void StoreInterleaved(uint8_t* out, __m128i x, __m128i y, __m128i z) {
  x = Shuffle(x, kInterleave.rotate[0]);
  y = Shuffle(y, kInterleave.rotate[1]);
  z = Shuffle(z, kInterleave.rotate[2]);
  Store(out, Pick3(x, y, z, kInterleave.pick[0]));
  Store(out + 16, Pick3(x, y, z, kInterleave.pick[1]));
  Store(out + 32, Pick3(x, y, z, kInterleave.pick[2]));
}

// 48 chunky bytes to their three byte planes.
M470_SSSE3 inline void LoadDeinterleaved(const uint8_t* in, __m128i& x, __m128i& y, __m128i& z) {
  const __m128i a = Load(in), b = Load(in + 16), c = Load(in + 32);
  __m128i* planes[3] = {&x, &y, &z};
  for (int p = 0; p < 3; ++p) {
    *planes[p] = _mm_or_si128(_mm_or_si128(Shuffle(a, kDeinterleave[p][0]), Shuffle(b, kDeinterleave[p][1])),
                              Shuffle(c, kDeinterleave[p][2]));
  }
}

M470_SSSE3 void InvertSsse3(uint8_t* bytes, size_t n) {
  const __m128i ones = _mm_set1_epi8(-1);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Store(bytes + i, _mm_xor_si128(Load(bytes + i), ones));
  kPlainKernels.invert(bytes + i, n - i);
}

M470_SSSE3 void PackHighSsse3(const uint8_t* in, size_t pairs, uint8_t* out) {
  // Per 16-bit pair: first nibble x 16 + second, then packed to bytes. Both loads come before the
  // store, which lands below them, so out may be in.
  const __m128i weights = _mm_set1_epi16(0x0110);
  size_t k = 0;
  for (; k + 16 <= pairs; k += 16) {
    const __m128i a = _mm_maddubs_epi16(HighNibbles(Load(in + 2 * k)), weights);
    const __m128i b = _mm_maddubs_epi16(HighNibbles(Load(in + 2 * k + 16)), weights);
    Store(out + k, _mm_packus_epi16(a, b));
  }
  kPlainKernels.packHighNibbles(in + 2 * k, pairs - k, out + k);
}

M470_SSSE3 void Interleave8Ssse3(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) StoreInterleaved(out + 3 * i, Load(r + i), Load(g + i), Load(b + i));
  kPlainKernels.interleave8(r + i, g + i, b + i, n - i, out + 3 * i);
}

// The three chunky bytes of two 4-bit pixels, as byte vectors: R0G0, B0R1, G1B1.
M470_SSSE3 inline void Chunky4(__m128i r, __m128i g, __m128i b, __m128i& x, __m128i& y, __m128i& z) {
  const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
  x = _mm_or_si128(_mm_and_si128(r, high), HighNibbles(g));
  y = _mm_or_si128(_mm_and_si128(b, high), LowNibbles(r));
  z = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g, 4), high), LowNibbles(b));
}

M470_SSSE3 void Interleave4Ssse3(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x, y, z;
    Chunky4(Load(r + i), Load(g + i), Load(b + i), x, y, z);
    StoreInterleaved(out + 3 * i, x, y, z);
  }
  kPlainKernels.interleave4(r + i, g + i, b + i, n - i, out + 3 * i);
}

// Byte j of the chunky group of each input byte of the three planes.
M470_SSSE3 inline __m128i Chunky1(int j, const __m128i high[3], const __m128i low[3]) {
  __m128i v = _mm_setzero_si128();
  for (int c = 0; c < 3; ++c) {
    v = _mm_or_si128(v, _mm_or_si128(Lookup(kSpread.high[c][j], high[c]), Lookup(kSpread.low[c][j], low[c])));
  }
  return v;
}

M470_SSSE3 void Interleave1Ssse3(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i planes[3] = {Load(r + i), Load(g + i), Load(b + i)};
    const __m128i high[3] = {HighNibbles(planes[0]), HighNibbles(planes[1]), HighNibbles(planes[2])};
    const __m128i low[3] = {LowNibbles(planes[0]), LowNibbles(planes[1]), LowNibbles(planes[2])};
    StoreInterleaved(out + 3 * i, Chunky1(0, high, low), Chunky1(1, high, low), Chunky1(2, high, low));
  }
  kPlainKernels.interleave1(r + i, g + i, b + i, n - i, out + 3 * i);
}

M470_SSSE3 void ReverseBytesSsse3(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Store(out + i, Shuffle(Load(in + n - i - 16), kReverseBytes));
  kPlainKernels.reverseBytes(in, n - i, out + i);
}

M470_SSSE3 inline __m128i ReverseBitsInBytes(__m128i v) {
  return _mm_or_si128(Lookup(kReverseNibbleHigh, LowNibbles(v)), Lookup(kReverseNibbleLow, HighNibbles(v)));
}

M470_SSSE3 void ReverseBitsSsse3(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Store(out + i, Shuffle(ReverseBitsInBytes(Load(in + n - i - 16)), kReverseBytes));
  kPlainKernels.reverseBits(in, n - i, out + i);
}

M470_SSSE3 void ReversePixels24Ssse3(const uint8_t* in, size_t pixels, uint8_t* out) {
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const uint8_t* block = in + 3 * (pixels - i - 16);
    const __m128i v[3] = {Load(block), Load(block + 16), Load(block + 32)};
    for (int j = 0; j < 3; ++j) {
      const __m128i o = _mm_or_si128(_mm_or_si128(Shuffle(v[0], kReversePixels[j][0]), Shuffle(v[1], kReversePixels[j][1])),
                                     Shuffle(v[2], kReversePixels[j][2]));
      Store(out + 3 * i + 16 * j, o);
    }
  }
  kPlainKernels.reversePixels24(in, pixels - i, out + 3 * i);
}

// 16 bytes of 8-bit levels to the cube's six levels (v x 6 / 256) in 16-bit lanes, low and high.
M470_SSSE3 inline void CubeLevels(__m128i v, __m128i& low, __m128i& high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i six = _mm_set1_epi16(6 * 256);
  low = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), six);
  high = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), six);
}

M470_SSSE3 void Palette24Ssse3(const uint8_t* in, size_t pixels, uint8_t* out) {
  size_t i = 0;
  const __m128i k36 = _mm_set1_epi16(36), k6 = _mm_set1_epi16(6);
  for (; i + 16 <= pixels; i += 16) {
    __m128i r, g, b;
    LoadDeinterleaved(in + 3 * i, r, g, b);
    __m128i rl, rh, gl, gh, bl, bh;
    CubeLevels(r, rl, rh);
    CubeLevels(g, gl, gh);
    CubeLevels(b, bl, bh);
    const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rl, k36), _mm_mullo_epi16(gl, k6)), bl);
    const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rh, k36), _mm_mullo_epi16(gh, k6)), bh);
    Store(out + i, _mm_packus_epi16(lo, hi));
  }
  kPlainKernels.palette24(in + 3 * i, pixels - i, out + i);
}

M470_SSSE3 void Palette12Ssse3(const uint8_t* in, size_t pairs, uint8_t* out) {
  // Each group R0G0 B0R1 G1B1; cube entries are at most 215, so the sums stay in a byte.
  size_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    __m128i p, q, s;
    LoadDeinterleaved(in + 3 * i, p, q, s);
    const __m128i first = _mm_add_epi8(_mm_add_epi8(Lookup(kCube.times36, HighNibbles(p)), Lookup(kCube.times6, LowNibbles(p))),
                                       Lookup(kCube.times1, HighNibbles(q)));
    const __m128i second = _mm_add_epi8(_mm_add_epi8(Lookup(kCube.times36, LowNibbles(q)), Lookup(kCube.times6, HighNibbles(s))),
                                        Lookup(kCube.times1, LowNibbles(s)));
    Store(out + 2 * i, _mm_unpacklo_epi8(first, second));
    Store(out + 2 * i + 16, _mm_unpackhi_epi8(first, second));
  }
  kPlainKernels.palette12(in + 3 * i, pairs - i, out + 2 * i);
}

// Bits of each byte shifted as in 16-bit lanes; the masks drop what crosses from the neighbour.
M470_SSSE3 inline __m128i Right(__m128i v, int n, int mask) {
  return _mm_and_si128(_mm_srli_epi16(v, n), _mm_set1_epi8(static_cast<char>(mask)));
}
M470_SSSE3 inline __m128i Left(__m128i v, int n, int mask) {
  return _mm_and_si128(_mm_slli_epi16(v, n), _mm_set1_epi8(static_cast<char>(mask)));
}

M470_SSSE3 void Palette3Ssse3(const uint8_t* in, size_t groups, uint8_t* out) {
  // Eight 3-bit colours in bytes P Q S (ppp ppp pp | p ppp ppp p | pp ppp ppp) into four bytes,
  // one colour per nibble.
  size_t i = 0;
  for (; i + 16 <= groups; i += 16) {
    __m128i p, q, s;
    LoadDeinterleaved(in + 3 * i, p, q, s);
    const __m128i o0 = _mm_or_si128(Right(p, 1, 0x70), Right(p, 2, 0x07));
    const __m128i o1 = _mm_or_si128(_mm_or_si128(Left(p, 5, 0x60), Right(q, 3, 0x10)), Right(q, 4, 0x07));
    const __m128i o2 = _mm_or_si128(_mm_or_si128(Left(q, 3, 0x70), Left(q, 2, 0x04)), Right(s, 6, 0x03));
    const __m128i o3 = _mm_or_si128(Left(s, 1, 0x70), _mm_and_si128(s, _mm_set1_epi8(0x07)));
    const __m128i a = _mm_unpacklo_epi8(o0, o1), b = _mm_unpacklo_epi8(o2, o3);
    const __m128i c = _mm_unpackhi_epi8(o0, o1), d = _mm_unpackhi_epi8(o2, o3);
    Store(out + 4 * i, _mm_unpacklo_epi16(a, b));
    Store(out + 4 * i + 16, _mm_unpackhi_epi16(a, b));
    Store(out + 4 * i + 32, _mm_unpacklo_epi16(c, d));
    Store(out + 4 * i + 48, _mm_unpackhi_epi16(c, d));
  }
  kPlainKernels.palette3(in + 3 * i, groups - i, out + 4 * i);
}

// ---- AVX2: 32 units at a time, the rest in the SSSE3 forms.

M470_AVX2 inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
M470_AVX2 inline void Store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
M470_AVX2 inline __m256i Table256(const Mask& m) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m.data())));
}
M470_AVX2 inline __m256i Lookup256(const Mask& table, __m256i nibbles) { return _mm256_shuffle_epi8(Table256(table), nibbles); }
M470_AVX2 inline __m256i HighNibbles256(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F)); }
M470_AVX2 inline __m256i LowNibbles256(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi8(0x0F)); }

// Three vectors of 32 bytes to 96 chunky bytes: each lane interleaves its 16 pixels as the
// SSSE3 form does (with byte blends for the picks); the low lanes hold output bytes 0-47, the
// high lanes 48-95.
M470_AVX2 inline __m256i Pick3Avx2(__m256i x, __m256i y, __m256i z, const Mask (&pick)[3]) {
  return _mm256_blendv_epi8(_mm256_blendv_epi8(x, y, Table256(pick[1])), z, Table256(pick[2]));
}
M470_AVX2 inline void StoreInterleaved256(uint8_t* out, __m256i x, __m256i y, __m256i z) {
  x = _mm256_shuffle_epi8(x, Table256(kInterleave.rotate[0]));
  y = _mm256_shuffle_epi8(y, Table256(kInterleave.rotate[1]));
  z = _mm256_shuffle_epi8(z, Table256(kInterleave.rotate[2]));
  const __m256i o0 = Pick3Avx2(x, y, z, kInterleave.pick[0]);
  const __m256i o1 = Pick3Avx2(x, y, z, kInterleave.pick[1]);
  const __m256i o2 = Pick3Avx2(x, y, z, kInterleave.pick[2]);
  Store256(out, _mm256_permute2x128_si256(o0, o1, 0x20));
  Store256(out + 32, _mm256_blend_epi32(o2, o0, 0xF0));
  Store256(out + 64, _mm256_permute2x128_si256(o1, o2, 0x31));
}

M470_AVX2 void InvertAvx2(uint8_t* bytes, size_t n) {
  const __m256i ones = _mm256_set1_epi8(-1);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) Store256(bytes + i, _mm256_xor_si256(Load256(bytes + i), ones));
  kPlainKernels.invert(bytes + i, n - i);
}

M470_AVX2 void PackHighAvx2(const uint8_t* in, size_t pairs, uint8_t* out) {
  const __m256i weights = _mm256_set1_epi16(0x0110);
  size_t k = 0;
  for (; k + 32 <= pairs; k += 32) {
    const __m256i a = _mm256_maddubs_epi16(HighNibbles256(Load256(in + 2 * k)), weights);
    const __m256i b = _mm256_maddubs_epi16(HighNibbles256(Load256(in + 2 * k + 32)), weights);
    // The pack works per lane: its 64-bit quarters come out as a0 b0 a1 b1.
    Store256(out + k, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  kPlainKernels.packHighNibbles(in + 2 * k, pairs - k, out + k);
}

M470_AVX2 void Interleave8Avx2(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) StoreInterleaved256(out + 3 * i, Load256(r + i), Load256(g + i), Load256(b + i));
  Interleave8Ssse3(r + i, g + i, b + i, n - i, out + 3 * i);
}

M470_AVX2 void Interleave4Avx2(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0xF0));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i rv = Load256(r + i), gv = Load256(g + i), bv = Load256(b + i);
    const __m256i x = _mm256_or_si256(_mm256_and_si256(rv, high), HighNibbles256(gv));
    const __m256i y = _mm256_or_si256(_mm256_and_si256(bv, high), LowNibbles256(rv));
    const __m256i z = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(gv, 4), high), LowNibbles256(bv));
    StoreInterleaved256(out + 3 * i, x, y, z);
  }
  Interleave4Ssse3(r + i, g + i, b + i, n - i, out + 3 * i);
}

M470_AVX2 void Interleave1Avx2(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i planes[3] = {Load256(r + i), Load256(g + i), Load256(b + i)};
    __m256i bytes[3];
    for (int j = 0; j < 3; ++j) {
      __m256i v = _mm256_setzero_si256();
      for (int c = 0; c < 3; ++c) {
        v = _mm256_or_si256(v, _mm256_or_si256(Lookup256(kSpread.high[c][j], HighNibbles256(planes[c])),
                                               Lookup256(kSpread.low[c][j], LowNibbles256(planes[c]))));
      }
      bytes[j] = v;
    }
    StoreInterleaved256(out + 3 * i, bytes[0], bytes[1], bytes[2]);
  }
  Interleave1Ssse3(r + i, g + i, b + i, n - i, out + 3 * i);
}

M470_AVX2 inline __m256i ReverseBytes256(__m256i v) {
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, Table256(kReverseBytes)), 0x4E);
}

M470_AVX2 void ReverseBytesAvx2(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) Store256(out + i, ReverseBytes256(Load256(in + n - i - 32)));
  ReverseBytesSsse3(in, n - i, out + i);
}

M470_AVX2 void ReverseBitsAvx2(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = Load256(in + n - i - 32);
    const __m256i bits = _mm256_or_si256(Lookup256(kReverseNibbleHigh, LowNibbles256(v)),
                                         Lookup256(kReverseNibbleLow, HighNibbles256(v)));
    Store256(out + i, ReverseBytes256(bits));
  }
  ReverseBitsSsse3(in, n - i, out + i);
}

// 96 chunky bytes as two lanes of 16 units each (units 0-15 low, 16-31 high) to their three byte
// planes: the lanes need no crossing, so the SSSE3 masks serve.
M470_AVX2 inline __m256i LoadLanes(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}
M470_AVX2 inline void LoadDeinterleaved256(const uint8_t* in, __m256i& x, __m256i& y, __m256i& z) {
  const __m256i a = LoadLanes(in, in + 48), b = LoadLanes(in + 16, in + 64), c = LoadLanes(in + 32, in + 80);
  __m256i* planes[3] = {&x, &y, &z};
  for (int p = 0; p < 3; ++p) {
    *planes[p] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, Table256(kDeinterleave[p][0])),
                                                 _mm256_shuffle_epi8(b, Table256(kDeinterleave[p][1]))),
                                 _mm256_shuffle_epi8(c, Table256(kDeinterleave[p][2])));
  }
}

M470_AVX2 inline void CubeLevels256(__m256i v, __m256i& low, __m256i& high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i six = _mm256_set1_epi16(6 * 256);
  low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(v, zero), six);
  high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(v, zero), six);
}

M470_AVX2 void Palette24Avx2(const uint8_t* in, size_t pixels, uint8_t* out) {
  size_t i = 0;
  const __m256i k36 = _mm256_set1_epi16(36), k6 = _mm256_set1_epi16(6);
  for (; i + 32 <= pixels; i += 32) {
    __m256i r, g, b;
    LoadDeinterleaved256(in + 3 * i, r, g, b);
    __m256i rl, rh, gl, gh, bl, bh;
    CubeLevels256(r, rl, rh);
    CubeLevels256(g, gl, gh);
    CubeLevels256(b, bl, bh);
    const __m256i lo = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(rl, k36), _mm256_mullo_epi16(gl, k6)), bl);
    const __m256i hi = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(rh, k36), _mm256_mullo_epi16(gh, k6)), bh);
    // Unpacking and packing within each lane leave the pixels in order.
    Store256(out + i, _mm256_packus_epi16(lo, hi));
  }
  Palette24Ssse3(in + 3 * i, pixels - i, out + i);
}

M470_AVX2 void Palette12Avx2(const uint8_t* in, size_t pairs, uint8_t* out) {
  size_t i = 0;
  for (; i + 32 <= pairs; i += 32) {
    __m256i p, q, s;
    LoadDeinterleaved256(in + 3 * i, p, q, s);
    const __m256i first =
        _mm256_add_epi8(_mm256_add_epi8(Lookup256(kCube.times36, HighNibbles256(p)), Lookup256(kCube.times6, LowNibbles256(p))),
                        Lookup256(kCube.times1, HighNibbles256(q)));
    const __m256i second =
        _mm256_add_epi8(_mm256_add_epi8(Lookup256(kCube.times36, LowNibbles256(q)), Lookup256(kCube.times6, HighNibbles256(s))),
                        Lookup256(kCube.times1, LowNibbles256(s)));
    // Per lane: pairs 0-7 and 8-15 of the lane; the four quarters go out low lane first.
    const __m256i a = _mm256_unpacklo_epi8(first, second), b = _mm256_unpackhi_epi8(first, second);
    Store256(out + 2 * i, _mm256_permute2x128_si256(a, b, 0x20));
    Store256(out + 2 * i + 32, _mm256_permute2x128_si256(a, b, 0x31));
  }
  Palette12Ssse3(in + 3 * i, pairs - i, out + 2 * i);
}

M470_AVX2 inline __m256i Right256(__m256i v, int n, int mask) {
  return _mm256_and_si256(_mm256_srli_epi16(v, n), _mm256_set1_epi8(static_cast<char>(mask)));
}
M470_AVX2 inline __m256i Left256(__m256i v, int n, int mask) {
  return _mm256_and_si256(_mm256_slli_epi16(v, n), _mm256_set1_epi8(static_cast<char>(mask)));
}

M470_AVX2 void Palette3Avx2(const uint8_t* in, size_t groups, uint8_t* out) {
  size_t i = 0;
  for (; i + 32 <= groups; i += 32) {
    __m256i p, q, s;
    LoadDeinterleaved256(in + 3 * i, p, q, s);
    const __m256i o0 = _mm256_or_si256(Right256(p, 1, 0x70), Right256(p, 2, 0x07));
    const __m256i o1 = _mm256_or_si256(_mm256_or_si256(Left256(p, 5, 0x60), Right256(q, 3, 0x10)), Right256(q, 4, 0x07));
    const __m256i o2 = _mm256_or_si256(_mm256_or_si256(Left256(q, 3, 0x70), Left256(q, 2, 0x04)), Right256(s, 6, 0x03));
    const __m256i o3 = _mm256_or_si256(Left256(s, 1, 0x70), _mm256_and_si256(s, _mm256_set1_epi8(0x07)));
    const __m256i a = _mm256_unpacklo_epi8(o0, o1), b = _mm256_unpacklo_epi8(o2, o3);
    const __m256i c = _mm256_unpackhi_epi8(o0, o1), d = _mm256_unpackhi_epi8(o2, o3);
    // Per lane, groups 0-3, 4-7, 8-11, 12-15 of the lane.
    const __m256i g0 = _mm256_unpacklo_epi16(a, b), g1 = _mm256_unpackhi_epi16(a, b);
    const __m256i g2 = _mm256_unpacklo_epi16(c, d), g3 = _mm256_unpackhi_epi16(c, d);
    Store256(out + 4 * i, _mm256_permute2x128_si256(g0, g1, 0x20));
    Store256(out + 4 * i + 32, _mm256_permute2x128_si256(g2, g3, 0x20));
    Store256(out + 4 * i + 64, _mm256_permute2x128_si256(g0, g1, 0x31));
    Store256(out + 4 * i + 96, _mm256_permute2x128_si256(g2, g3, 0x31));
  }
  Palette3Ssse3(in + 3 * i, groups - i, out + 4 * i);
}

M470_AVX2 void ReversePixels24Avx2(const uint8_t* in, size_t pixels, uint8_t* out) {
  // 32 pixels: the low output lane reverses the block's last 16 pixels, the high lane its first.
  size_t i = 0;
  for (; i + 32 <= pixels; i += 32) {
    const uint8_t* block = in + 3 * (pixels - i - 32);
    const __m256i v[3] = {LoadLanes(block + 48, block), LoadLanes(block + 64, block + 16), LoadLanes(block + 80, block + 32)};
    __m256i o[3];
    for (int j = 0; j < 3; ++j) {
      o[j] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v[0], Table256(kReversePixels[j][0])),
                                             _mm256_shuffle_epi8(v[1], Table256(kReversePixels[j][1]))),
                             _mm256_shuffle_epi8(v[2], Table256(kReversePixels[j][2])));
    }
    // Lane k of o[j] is output bytes 48k + 16j.
    uint8_t* dst = out + 3 * i;
    for (int j = 0; j < 3; ++j) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * j), _mm256_castsi256_si128(o[j]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48 + 16 * j), _mm256_extracti128_si256(o[j], 1));
    }
  }
  ReversePixels24Ssse3(in, pixels - i, out + 3 * i);
}

const KernelSet kSsse3 = {
    .invert = InvertSsse3,
    .packHighNibbles = PackHighSsse3,
    .interleave8 = Interleave8Ssse3,
    .interleave4 = Interleave4Ssse3,
    .interleave1 = Interleave1Ssse3,
    .reverseBytes = ReverseBytesSsse3,
    .reverseBits = ReverseBitsSsse3,
    .reversePixels24 = ReversePixels24Ssse3,
    .palette24 = Palette24Ssse3,
    .palette12 = Palette12Ssse3,
    .palette3 = Palette3Ssse3,
};

const KernelSet kAvx2 = {
    .invert = InvertAvx2,
    .packHighNibbles = PackHighAvx2,
    .interleave8 = Interleave8Avx2,
    .interleave4 = Interleave4Avx2,
    .interleave1 = Interleave1Avx2,
    .reverseBytes = ReverseBytesAvx2,
    .reverseBits = ReverseBitsAvx2,
    .reversePixels24 = ReversePixels24Avx2,
    .palette24 = Palette24Avx2,
    .palette12 = Palette12Avx2,
    .palette3 = Palette3Avx2,
};

}  // namespace

const KernelSet* Ssse3Kernels() { return &kSsse3; }
const KernelSet* Avx2Kernels() { return &kAvx2; }

#else

const KernelSet* Ssse3Kernels() { return nullptr; }
const KernelSet* Avx2Kernels() { return nullptr; }

#endif

}  // namespace datapath
