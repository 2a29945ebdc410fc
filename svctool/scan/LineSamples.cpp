/*
 * Unpacks 12-bit samples, two in three bytes, into 16-bit words and corrects lines with gains in
 * 1/256 units. MakeGainTable turns measured levels into the gains ApplyGainOffset multiplies by.
 * Lengths are checked before anything is written, and a mismatch throws.
 */
#include "svctool/scan/LineSamples.h"

#include <stdexcept>

namespace brisko {

namespace {

// The largest product that still shifts down to 4094; from 0xFFF00 on the result is held at 4095.
constexpr uint32_t kGainLimit = 0xFFEFF;
constexpr uint16_t kSampleMax = 4095;

void RequirePacked(size_t samples, std::span<const uint8_t> packed) {
  if (packed.size() < PackedBytes(samples)) throw std::invalid_argument("the packed line is shorter than its samples");
}

// The two samples of a three-byte group.
inline uint16_t First(const uint8_t* p) { return static_cast<uint16_t>((p[0] | p[1] << 8) & 0xFFF); }
// Bytes 34 12 AB (hex) give 0x234 first and 0xAB1 second.
inline uint16_t Second(const uint8_t* p) { return static_cast<uint16_t>((p[1] | p[2] << 8) >> 4); }

}  // namespace

void Expand12To16Bit(std::span<uint16_t> out, std::span<const uint8_t> packed) {
  const size_t n = out.size();
  RequirePacked(n, packed);
  const uint8_t* p = packed.data();
  // Filled from the end, so the line comes out mirrored: s0 s1 s2 becomes s2 s1 s0.
  uint16_t* o = out.data() + n;
  size_t i = 0;
  for (; i + 1 < n; i += 2, p += 3) {
    *--o = First(p);
    *--o = Second(p);
  }
  if (i < n) *--o = First(p);
}

void UnpackFromCentre(std::span<uint16_t> out, std::span<const uint8_t> packed) {
  const size_t n = out.size();
  if (n % 2 != 0) throw std::invalid_argument("a two-sided line has an even number of samples");
  RequirePacked(n, packed);
  const uint8_t* p = packed.data();
  // Even samples run left from the centre and odd ones right: s0 to s3 land as s2 s0 s1 s3.
  uint16_t* left = out.data() + n / 2;
  uint16_t* right = out.data() + n / 2;
  for (size_t i = 0; i < n; i += 2, p += 3) {
    *--left = First(p);
    *right++ = Second(p);
  }
}

void MakeGainTable(std::span<uint32_t> values, uint32_t target) {
  // The 24-bit mask keeps the scaled target within 32 bits even when divided by 1. Target 4000
  // over level 2000 gives 512, a gain of two; a zero level stays zero.
  const uint64_t scaled = uint64_t{target & 0xFFFFFF} * 256;
  for (uint32_t& v : values) {
    if (v != 0) v = static_cast<uint32_t>(scaled / v);
  }
}

void ApplyGainOffset(std::span<uint32_t> samples, std::span<const uint32_t> gains, std::span<const uint32_t> offsets) {
  if (gains.size() < samples.size() || offsets.size() < samples.size()) {
    throw std::invalid_argument("the gains and offsets are shorter than the line");
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    const int64_t v = int64_t{samples[i]} - int64_t{offsets[i]};
    if (v <= 0) {
      samples[i] = 0;
      continue;
    }
    const uint64_t product = uint64_t(v) * gains[i];
    samples[i] = product > kGainLimit ? kSampleMax : static_cast<uint32_t>(product >> 8);
  }
}

}  // namespace brisko
