/*
 * Paints a line of sky or grained ground at four bytes a pixel, and scales such a line by a shade
 * per column into a sheet row. The calls without Plain in their names let an AVX2 kernel do as
 * many whole steps as fit, then hand the count done to the scalar loop, which finishes the line
 * or, from 0, does all of it. Both routes must give the same bytes, so a change to one has to be
 * made in the other too. Nothing is kept between calls.
 */
#include "simulator/pages/PhotoLine.h"

#include <immintrin.h>

#include <algorithm>

#include "simulator/pages/Canvas.h"
#include "simulator/pages/VectorLanes.h"

namespace m470sim::pages {

namespace {

constexpr uint64_t kGrain = 0x7e;

uint64_t GrainColumn(uint32_t y) { return uint64_t{y} << 24; }

// Pixels [first, pixels), first a multiple of four.
void SkyAndGroundFrom(const uint32_t* skyline, uint32_t first, uint32_t pixels, const PhotoRow& row, uint8_t* line) {
  uint64_t grain = 0;
  for (uint32_t x = first; x < pixels; ++x) {
    uint8_t* p = line + 4 * size_t{x};
    // One hash serves four pixels, sixteen bits each: pixel 6 takes the low five bits of piece 2
    // of hash 1. It is drawn before the sky test because a group may begin in the sky and end on
    // the ground.
    if (x % 4 == 0) grain = Hash(row.seed, x / 4 + GrainColumn(row.y), kGrain);
    if (row.y < skyline[x]) {
      p[0] = row.sky.r, p[1] = row.sky.g, p[2] = row.sky.b, p[3] = 0;
      continue;
    }
    const int step = static_cast<int>((grain >> (16 * (x % 4))) & 0x1F) - 16;
    p[0] = static_cast<uint8_t>(std::clamp(row.ground.r + step, 0, 255));
    p[1] = static_cast<uint8_t>(std::clamp(row.ground.g + step, 0, 255));
    // Integer division truncates, so a step of -3 moves blue by -1; an arithmetic shift alone
    // would give -2, which is why the vector form corrects negative steps.
    p[2] = static_cast<uint8_t>(std::clamp(row.ground.b + step / 2, 0, 255));
    p[3] = 0;
  }
}

// Sixteen sixteen-bit lanes as sixteen bytes in order, saturated.
__attribute__((target("avx2"), always_inline)) inline __m128i Bytes16(__m256i v) {
  // The pack works within each 128-bit half and leaves the quarters as A A B B; 0xD8 reorders them
  // to A B A B, whose low half is the sixteen bytes in order.
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8));
}

// Returns the pixels done: a whole number of steps.
__attribute__((target("avx2"))) uint32_t SkyAndGroundAvx2(const uint32_t* skyline, uint32_t pixels,
                                                           const PhotoRow& row, uint8_t* line) {
  // Starts at the line's first hash. Each pass of the loop must call Next exactly once, even where
  // all sixteen pixels are sky, or the grain would slip against x.
  HashLanes hashes(row.seed, GrainColumn(row.y), kGrain);
  const __m256i y = _mm256_set1_epi32(static_cast<int32_t>(row.y));
  const __m256i low5 = _mm256_set1_epi16(0x1F), sixteen = _mm256_set1_epi16(16);
  const __m256i skyR = _mm256_set1_epi16(row.sky.r), skyG = _mm256_set1_epi16(row.sky.g);
  const __m256i skyB = _mm256_set1_epi16(row.sky.b);
  const __m256i groundR = _mm256_set1_epi16(row.ground.r), groundG = _mm256_set1_epi16(row.ground.g);
  const __m256i groundB = _mm256_set1_epi16(row.ground.b);
  const __m128i zero = _mm_setzero_si128();
  uint32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    // Sixteen-bit piece i of hash j is pixel 4 j + i's step.
    const __m256i step = _mm256_sub_epi16(_mm256_and_si256(hashes.Next(), low5), sixteen);
    // Halved towards zero: a negative step is raised by one before the shift.
    const __m256i half = _mm256_srai_epi16(_mm256_sub_epi16(step, _mm256_srai_epi16(step, 15)), 1);
    // Skylines below 2^31: a signed comparison serves. Packed per 128-bit half, put in order.
    const __m256i sky0 = _mm256_cmpgt_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(skyline + x)), y);
    const __m256i sky1 = _mm256_cmpgt_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(skyline + x + 8)), y);
    const __m256i sky = _mm256_permute4x64_epi64(_mm256_packs_epi32(sky0, sky1), 0xD8);
    // The sums run from -16 to 270 and fit signed lanes, so the saturation in Bytes16 does the
    // scalar loop's clamp. A set mask lane, skyline above y, picks the sky.
    const __m128i r = Bytes16(_mm256_blendv_epi8(_mm256_add_epi16(groundR, step), skyR, sky));
    const __m128i g = Bytes16(_mm256_blendv_epi8(_mm256_add_epi16(groundG, step), skyG, sky));
    const __m128i b = Bytes16(_mm256_blendv_epi8(_mm256_add_epi16(groundB, half), skyB, sky));
    // Pairs r with g and b with zero, then interleaves the pairs into r, g, b, 0. Each of the four
    // stores holds four pixels.
    const __m128i rgLow = _mm_unpacklo_epi8(r, g), rgHigh = _mm_unpackhi_epi8(r, g);
    const __m128i bLow = _mm_unpacklo_epi8(b, zero), bHigh = _mm_unpackhi_epi8(b, zero);
    __m128i* at = reinterpret_cast<__m128i*>(line + 4 * size_t{x});
    _mm_storeu_si128(at, _mm_unpacklo_epi16(rgLow, bLow));
    _mm_storeu_si128(at + 1, _mm_unpackhi_epi16(rgLow, bLow));
    _mm_storeu_si128(at + 2, _mm_unpacklo_epi16(rgHigh, bHigh));
    _mm_storeu_si128(at + 3, _mm_unpackhi_epi16(rgHigh, bHigh));
  }
  return x;
}

void ShadeFrom(const uint8_t* line, const uint16_t* shade, uint32_t first, uint32_t pixels, uint8_t* rgba) {
  for (uint32_t x = first; x < pixels; ++x) {
    const uint8_t* p = line + 4 * size_t{x};
    uint8_t* q = rgba + 4 * size_t{x};
    // A shade of 128 turns 200 into 100, and 256 leaves 255 as it is.
    q[0] = static_cast<uint8_t>(p[0] * shade[x] >> 8);
    q[1] = static_cast<uint8_t>(p[1] * shade[x] >> 8);
    q[2] = static_cast<uint8_t>(p[2] * shade[x] >> 8);
    q[3] = kCovered;
  }
}

__attribute__((target("avx2"))) uint32_t ShadeAvx2(const uint8_t* line, const uint16_t* shade, uint32_t pixels,
                                                    uint8_t* rgba) {
  // Each pixel's shade in its four levels' lanes: per 128-bit half, the unpacked low bytes hold
  // pixels 0-1 | 4-5 and the high ones 2-3 | 6-7.
  const __m256i spreadLow = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                             8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11);
  const __m256i spreadHigh = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7,  //
                                              12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i covered = _mm256_set1_epi32(static_cast<int32_t>(uint32_t{kCovered} << 24));
  const __m256i zero = _mm256_setzero_si256();
  uint32_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    // The same eight shades go into both halves, because the byte shuffle cannot reach across
    // them; the upper half of each spread picks pixels 4 to 7.
    const __m256i s =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shade + x)));
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 4 * size_t{x}));
    // At most 255 times 256: the product fits sixteen bits.
    const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero),
                                                             _mm256_shuffle_epi8(s, spreadLow)), 8);
    // The shift has to be logical: 255 times 256 is 65280, which an arithmetic shift would take
    // for a negative number and the pack would then turn into 0.
    const __m256i high = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero),
                                                              _mm256_shuffle_epi8(s, spreadHigh)), 8);
    // Unpacking and packing both work per half, so the pixels come back in order without a
    // permute.
    const __m256i levels = _mm256_packus_epi16(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * size_t{x}),
                        _mm256_or_si256(_mm256_andnot_si256(_mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)), levels),
                                        covered));
  }
  return x;
}

}  // namespace

void SkyAndGroundLinePlain(const uint32_t* skyline, uint32_t pixels, const PhotoRow& row, uint8_t* line) {
  SkyAndGroundFrom(skyline, 0, pixels, row, line);
}

void SkyAndGroundLine(const uint32_t* skyline, uint32_t pixels, const PhotoRow& row, uint8_t* line) {
  // The kernel may run only where the processor has AVX2. It stops at a multiple of sixteen, which
  // meets the scalar loop's need for a multiple of four: of 1003 pixels it does 992 and leaves 11.
  const uint32_t done = HasAvx2() ? SkyAndGroundAvx2(skyline, pixels, row, line) : 0;
  SkyAndGroundFrom(skyline, done, pixels, row, line);
}

void ShadeLinePlain(const uint8_t* line, const uint16_t* shade, uint32_t pixels, uint8_t* rgba) {
  ShadeFrom(line, shade, 0, pixels, rgba);
}

void ShadeLine(const uint8_t* line, const uint16_t* shade, uint32_t pixels, uint8_t* rgba) {
  const uint32_t done = HasAvx2() ? ShadeAvx2(line, shade, pixels, rgba) : 0;
  ShadeFrom(line, shade, done, pixels, rgba);
}

}  // namespace m470sim::pages
