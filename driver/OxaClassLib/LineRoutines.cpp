/*
 * Moves, inverts, reverses, shifts and compares raw image lines in place or between buffers. Most
 * loops take eight bytes at a time through unaligned word loads and finish the remainder byte by
 * byte. Inverting works the same in any byte order, while the bit shifts load words big-endian so
 * that a shift carries pixels across byte borders. The routines keep no state beyond constant
 * tables, and except where a null test is written out, pointers and lengths are the caller's
 * responsibility.
 */
#include "driver/OxaClassLib/LineRoutines.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace OxaClassLib {

namespace {

constexpr std::array<uint8_t, 256> MakeBitReverse() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b) {
      if (i & (1 << b)) r |= 0x80 >> b;
    }
    table[i] = static_cast<uint8_t>(r);
  }
  return table;
}

// Goes through memcpy because a line may start at any address, where dereferencing a cast pointer
// would be undefined.
uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
void Store64(uint8_t* p, uint64_t w) { std::memcpy(p, &w, 8); }

// The 8 bytes as one big-endian number, so that shifts move bits along the line.
uint64_t LoadBE64(const uint8_t* p) { return __builtin_bswap64(Load64(p)); }
void StoreBE64(uint8_t* p, uint64_t w) { Store64(p, __builtin_bswap64(w)); }

// Reverses the bits inside every byte of the word.
uint64_t ReverseBitsInBytes(uint64_t w) {
  // Swaps neighbouring bits, then pairs, then nibbles: 00000001 becomes 00000010, 00001000,
  // 10000000.
  w = ((w >> 1) & 0x5555555555555555ull) | ((w & 0x5555555555555555ull) << 1);
  w = ((w >> 2) & 0x3333333333333333ull) | ((w & 0x3333333333333333ull) << 2);
  w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
  return w;
}

// Entry r keeps the r leftmost pixels of a byte: entry 3 is 224, binary 11100000.
constexpr uint8_t kLeadingMask[8] = {0, 128, 192, 224, 240, 248, 252, 254};

}  // namespace

// Built at compile time, so static initializers elsewhere can already use it.
constinit const std::array<uint8_t, 256> kBitReverse = MakeBitReverse();

void InvertDwords(uint32_t* p, size_t n) { InvertBytes(p, n * 4); }

void InvertBytes(void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) Store64(b + i, ~Load64(b + i));
  for (; i < n; ++i) b[i] = static_cast<uint8_t>(~b[i]);
}

void InvertBytesChecked(void* p, size_t n) {
  if (p && n) InvertBytes(p, n);
}

void FillStrided(void* p, uint8_t value, ptrdiff_t step, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i, b += step) *b = value;
}

void ReverseBytes(void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  size_t i = 0, j = n;
  // Both words are loaded before either is stored, and 16 remaining bytes keep them from
  // overlapping. With n = 20 one round leaves bytes 8 to 11 for std::reverse.
  for (; j - i >= 16; i += 8, j -= 8) {
    const uint64_t front = Load64(b + i);
    const uint64_t back = Load64(b + j - 8);
    Store64(b + i, __builtin_bswap64(back));
    Store64(b + j - 8, __builtin_bswap64(front));
  }
  std::reverse(b + i, b + j);
}

void ReverseBits(void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  size_t i = 0, j = n;
  for (; j - i >= 16; i += 8, j -= 8) {
    const uint64_t front = Load64(b + i);
    const uint64_t back = Load64(b + j - 8);
    Store64(b + i, __builtin_bswap64(ReverseBitsInBytes(back)));
    Store64(b + j - 8, __builtin_bswap64(ReverseBitsInBytes(front)));
  }
  std::reverse(b + i, b + j);
  // The middle bytes have only changed places so far; their bits are turned here.
  for (size_t k = i; k < j; ++k) b[k] = kBitReverse[b[k]];
}

void ReverseTriplets(void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  const size_t groups = n / 3;
  // hi is one past the upper group. For n = 10 groups 0 and 2 change places, while group 1 and
  // byte 9 stay.
  for (size_t lo = 0, hi = groups; lo + 1 < hi; ++lo, --hi) {
    uint8_t* x = b + lo * 3;
    uint8_t* y = b + (hi - 1) * 3;
    std::swap(x[0], y[0]);
    std::swap(x[1], y[1]);
    std::swap(x[2], y[2]);
  }
}

void RgbToBgr(void* destination, const void* source, size_t n) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < n; ++i, d += 3, s += 3) {
    // Both outer bytes are read before any store, which is what lets source and destination be the
    // same.
    const uint8_t first = s[0];
    const uint8_t third = s[2];
    d[1] = s[1];
    d[0] = third;
    d[2] = first;
  }
}

int CompareBits(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  const size_t bytes = n / 8;
  if (const int c = bytes ? std::memcmp(x, y, bytes) : 0; c != 0) return c < 0 ? -1 : 1;
  // The next byte is read only when bits of it count, so a line of exactly n / 8 bytes is not
  // overrun. For n = 11, bytes 0xBF and 0x9F mask to 0xA0 and 0x80 and give 32.
  if (const size_t rest = n % 8; rest != 0) {
    const uint8_t mask = kLeadingMask[rest];
    return (x[bytes] & mask) - (y[bytes] & mask);
  }
  return 0;
}

void ShiftBytes(void* p, ptrdiff_t k, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  const size_t distance = k < 0 ? static_cast<size_t>(-k) : static_cast<size_t>(k);
  if (distance == 0 || n == 0) return;
  // Also keeps n - distance below from wrapping around.
  if (distance >= n) {
    std::memset(b, 0, n);
  } else if (k > 0) {
    std::memmove(b + distance, b, n - distance);
    std::memset(b, 0, distance);
  } else {
    std::memmove(b, b + distance, n - distance);
    std::memset(b + n - distance, 0, distance);
  }
}

// Moves whole bytes first, then the remaining 0 to 7 bits: k = -11 is one byte and then 3 bits
// towards the start.
void ShiftBits(void* p, ptrdiff_t k, size_t n) {
  const size_t distance = k < 0 ? static_cast<size_t>(-k) : static_cast<size_t>(k);
  const auto wholeBytes = static_cast<ptrdiff_t>(distance / 8);
  ShiftBytes(p, k < 0 ? -wholeBytes : wholeBytes, n);
  const unsigned r = static_cast<unsigned>(distance % 8);
  // A zero remainder must leave here, since the word loop would otherwise shift carry by 64, which
  // is undefined.
  if (r == 0) return;
  auto* b = static_cast<uint8_t*>(p);
  if (k > 0) {
    // Towards the end: from the last byte backwards, so every source byte is read before it changes.
    size_t i = n;
    for (; i >= 8; i -= 8) {
      // The byte before the word supplies the bits that enter at its top; with r = 3, carry << 61
      // keeps just its low three. At the start of the line zeros enter.
      const uint64_t carry = i > 8 ? b[i - 9] : 0;
      StoreBE64(b + i - 8, (LoadBE64(b + i - 8) >> r) | (carry << (64 - r)));
    }
    for (; i > 0; --i) {
      const unsigned carry = i > 1 ? b[i - 2] : 0;
      b[i - 1] = static_cast<uint8_t>((b[i - 1] >> r) | (carry << (8 - r)));
    }
  } else {
    size_t i = 0;
    // Runs forwards, so the byte after the word is still unshifted when its top r bits are taken
    // as carry.
    for (; i + 8 <= n; i += 8) {
      const uint64_t carry = i + 8 < n ? b[i + 8] : 0;
      StoreBE64(b + i, (LoadBE64(b + i) << r) | (carry >> (8 - r)));
    }
    for (; i < n; ++i) {
      const unsigned carry = i + 1 < n ? b[i + 1] : 0;
      b[i] = static_cast<uint8_t>((b[i] << r) | (carry >> (8 - r)));
    }
  }
}

void SetBitRun(void* p, size_t x, ptrdiff_t stride, size_t n) {
  auto* b = static_cast<uint8_t*>(p) + x / 8;
  // For x = 10 this is bit 0x20 of byte 1.
  const auto mask = static_cast<uint8_t>(0x80u >> (x % 8));
  for (size_t i = 0; i < n; ++i, b += stride) *b |= mask;
}

void CopyIfBoth(void* destination, const void* source, size_t n) {
  if (destination && source && n) std::memcpy(destination, source, n);
}

// Steps over whole characters, so a byte inside a well-formed multibyte sequence is not compared.
// Searching for the zero character gives the terminator, as strrchr does.
const char* FindLastChar(const char* text, char c) {
  if (!text) return nullptr;
  if (c == '\0') return text + std::strlen(text);
  const char* last = nullptr;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    const unsigned lead = *s;
    size_t length = 1;
    // Stray continuation bytes and leads from 0xF8 up count as characters of one byte.
    if (lead >= 0xF0 && lead <= 0xF7) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = lead <= 0xEF ? 3 : 1;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    if (length == 1 && static_cast<char>(lead) == c) last = reinterpret_cast<const char*>(s);
    // A character cut short by the end of the text ends the walk at the terminator.
    size_t step = 1;
    while (step < length && s[step] != 0) ++step;
    s += step;
  }
  return last;
}

}  // namespace OxaClassLib
