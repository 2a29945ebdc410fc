// Bit inversion of image data, eight bytes at a time.

#include <cstring>

#include "host/isis/runtime/Dv1.h"

DV1_EXPORT int32_t Dv1InvertBytes(void* destination, const void* source, int32_t count) {
  if (count < 0 || count > DV1_INVERT_MAX) return DV1_ERR_BAD_ARGUMENT;
  if (count == 0) return 0;
  if (!destination || !source) return DV1_ERR_BAD_ARGUMENT;
  auto* dst = static_cast<unsigned char*>(destination);
  const auto* src = static_cast<const unsigned char*>(source);
  // Overlapping buffers that are not the same: move first, then invert in place.
  if (dst != src && dst < src + count && src < dst + count) {
    std::memmove(dst, src, static_cast<size_t>(count));
    src = dst;
  }
  size_t i = 0;
  const auto n = static_cast<size_t>(count);
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, src + i, 8);
    word = ~word;
    std::memcpy(dst + i, &word, 8);
  }
  for (; i < n; ++i) dst[i] = static_cast<unsigned char>(~src[i]);
  return 0;
}
