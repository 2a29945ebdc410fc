#include "virtualscan/image/SensorLine.h"

#include <algorithm>

void MirrorLine8(uint8_t* line, uint32_t n) { std::reverse(line, line + n); }

void MirrorLine16(uint16_t* line, uint32_t n) { std::reverse(line, line + n); }

namespace {

inline uint16_t First12(const uint8_t* g) { return static_cast<uint16_t>(g[0] | (g[1] & 0x0F) << 8); }
inline uint16_t Second12(const uint8_t* g) { return static_cast<uint16_t>(g[1] >> 4 | g[2] << 4); }

// Calls put(i, sample) for the n packed samples in order.
template <class Put>
inline void Unpack12(const uint8_t* src, uint32_t n, Put put) {
  uint32_t i = 0;
  for (; i + 1 < n; i += 2, src += 3) {
    put(i, First12(src));
    put(i + 1, Second12(src));
  }
  if (i < n) put(i, First12(src));
}

}  // namespace

void Unpack12Line(uint16_t* dst, const uint8_t* src, uint32_t n) {
  Unpack12(src, n, [dst](uint32_t i, uint16_t v) { dst[i] = v; });
}

void Unpack12MirrorLine(uint16_t* dst, const uint8_t* src, uint32_t n) {
  if (n == 0) return;
  uint16_t* last = dst + n - 1;
  Unpack12(src, n, [last](uint32_t i, uint16_t v) { *(last - i) = v; });
}

void Pack12Line(uint8_t* dst, const uint16_t* src, uint32_t n) {
  uint32_t i = 0;
  for (; i + 1 < n; i += 2, dst += 3) {
    const uint32_t a = src[i] & 0xFFFu, b = src[i + 1] & 0xFFFu;
    dst[0] = static_cast<uint8_t>(a);
    dst[1] = static_cast<uint8_t>(a >> 8 | (b & 0x0F) << 4);
    dst[2] = static_cast<uint8_t>(b >> 4);
  }
  if (i < n) {
    const uint32_t a = src[i] & 0xFFFu;
    dst[0] = static_cast<uint8_t>(a);
    dst[1] = static_cast<uint8_t>(a >> 8);
  }
}

namespace {

template <class T>
void Separate(T* front, T* back, const T* src, uint32_t n) {
  const uint32_t half = n / 2;
  for (uint32_t i = 0; i < half; ++i) {
    front[half - 1 - i] = src[2 * i];
    back[i] = src[2 * i + 1];
  }
}

}  // namespace

void SeparateLine8(uint8_t* front, uint8_t* back, const uint8_t* src, uint32_t n) { Separate(front, back, src, n); }

void SeparateLine16(uint16_t* front, uint16_t* back, const uint16_t* src, uint32_t n) {
  Separate(front, back, src, n);
}

void Separate12Line(uint16_t* front, uint16_t* back, const uint8_t* src, uint32_t n) {
  const uint32_t half = n / 2;
  Unpack12(src, half * 2, [=](uint32_t i, uint16_t v) {
    if (i & 1) {
      back[i / 2] = v;
    } else {
      front[half - 1 - i / 2] = v;
    }
  });
}
