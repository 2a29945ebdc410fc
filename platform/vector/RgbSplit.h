#pragma once
// The row kernels' AVX2 forms read colour 16 or 32 pixels a step: 48 or 96 interleaved bytes pulled
// apart into their red, green and blue samples. Header only, for the libraries that keep their own
// kernels.

#include <immintrin.h>

#include <cstdint>

namespace platform::vector {

class RgbSplitter {
 public:
  __attribute__((target("avx2"))) RgbSplitter() {
    for (int c = 0; c < 3; ++c) {
      for (int part = 0; part < 3; ++part) {
        alignas(16) int8_t mask[16];
        for (int k = 0; k < 16; ++k) {
          const int at = 3 * k + c;
          mask[k] = static_cast<int8_t>(at / 16 == part ? at % 16 : -1);
        }
        m_From[c][part] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
        m_From2[c][part] = _mm256_broadcastsi128_si256(m_From[c][part]);
      }
    }
  }

  // The 16 pixels at `rgb`: samples[0] red, [1] green, [2] blue.
  __attribute__((target("avx2"))) void Split(const uint8_t* rgb, __m128i samples[3]) const {
    const __m128i parts[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32))};
    for (int c = 0; c < 3; ++c) {
      samples[c] = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(parts[0], m_From[c][0]), _mm_shuffle_epi8(parts[1], m_From[c][1])),
          _mm_shuffle_epi8(parts[2], m_From[c][2]));
    }
  }

  // The 32 pixels at `rgb`: the first 16 in the low halves of samples[0] red, [1] green, [2] blue,
  // the next 16 in the high halves (the pixels in order when stored).
  __attribute__((target("avx2"))) void Split32(const uint8_t* rgb, __m256i samples[3]) const {
    __m256i parts[3];
    for (int part = 0; part < 3; ++part) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16 * part));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 48 + 16 * part));
      parts[part] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    for (int c = 0; c < 3; ++c) {
      samples[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(parts[0], m_From2[c][0]),
                                                   _mm256_shuffle_epi8(parts[1], m_From2[c][1])),
                                   _mm256_shuffle_epi8(parts[2], m_From2[c][2]));
    }
  }

 private:
  __m128i m_From[3][3];
  __m256i m_From2[3][3];
};

}  // namespace platform::vector
