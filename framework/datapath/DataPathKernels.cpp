/*
 * Transforms raw image lines: inverts and packs them, interleaves colour planes, strips padding,
 * crops, widens or mirrors, and maps colours to palette indices. The inner loops are reached
 * through a KernelSet, picked on first use from what the processor supports and replaceable
 * through UseKernelLevel. Kernels take whole bytes, pixels or groups, while the line functions
 * around them handle odd pixels, partial bytes and short input. PaddingRemover and LineMap carry
 * their own settings, so Start or Set must come before Run.
 */
#include "framework/datapath/DataPathKernels.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "framework/datapath/DataPathKernelSet.h"

namespace datapath {

namespace {

// Goes through memcpy because the address may be unaligned, where a pointer cast would be
// undefined.
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Reverses the order of the pixels inside a byte, for pixels of 1, 2 and 4 bits.
constexpr std::array<uint8_t, 256> ReverseTable(uint32_t bits) {
  std::array<uint8_t, 256> table{};
  const uint32_t count = 8 / bits;
  const uint32_t mask = (1u << bits) - 1;
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t r = 0;
    // Pixel k moves to place count - 1 - k, and the bits within it keep their order: with 2-bit
    // pixels 0x1B (00 01 10 11) becomes 0xE4 (11 10 01 00).
    for (uint32_t k = 0; k < count; ++k) r |= ((b >> (k * bits)) & mask) << ((count - 1 - k) * bits);
    table[b] = static_cast<uint8_t>(r);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kReverse1 = ReverseTable(1);
constexpr std::array<uint8_t, 256> kReverse2 = ReverseTable(2);
constexpr std::array<uint8_t, 256> kReverse4 = ReverseTable(4);

// SpreadBits3 of every byte: a lookup per plane byte instead of a loop over its bits.
constexpr std::array<uint32_t, 256> MakeSpread3() {
  std::array<uint32_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) table[b] = SpreadBits3(b);
  return table;
}

constexpr std::array<uint32_t, 256> kSpread3 = MakeSpread3();

constexpr std::array<uint8_t, 4096> MakeIndex12() {
  std::array<uint8_t, 4096> table{};
  // The colour holds four bits each of red, green and blue, red on top. 0xF80 has the levels 5, 3
  // and 0, giving 180 + 18 + 0 = 198; the largest index is 215, so a byte is enough.
  for (uint32_t c = 0; c < 4096; ++c) table[c] = static_cast<uint8_t>(36 * kCube6[c >> 8] + 6 * kCube6[(c >> 4) & 15] + kCube6[c & 15]);
  return table;
}

constexpr std::array<uint8_t, 4096> kIndex12 = MakeIndex12();

// The three terms of the 8-bit colour's index: 36 x (v x 6 / 256), 6 x (...), (...).
constexpr std::array<std::array<uint8_t, 256>, 3> MakeIndex24() {
  std::array<std::array<uint8_t, 256>, 3> table{};
  for (uint32_t v = 0; v < 256; ++v) {
    // Splits 0 to 255 into six levels: 42 still gives 0, 43 gives 1 and 255 gives 5.
    const uint32_t level = v * 6 / 256;
    table[0][v] = static_cast<uint8_t>(36 * level);
    table[1][v] = static_cast<uint8_t>(6 * level);
    table[2][v] = static_cast<uint8_t>(level);
  }
  return table;
}

constexpr std::array<std::array<uint8_t, 256>, 3> kIndex24 = MakeIndex24();


// ---- The plain forms: the reference for the vector forms.

namespace plain {

// Goes by 32 bytes, then 8, then 1. Inversion treats each bit alone, so the word's byte order does
// not matter.
void Invert(uint8_t* bytes, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const uint64_t a = Load64(bytes + i), b = Load64(bytes + i + 8), c = Load64(bytes + i + 16),
                   d = Load64(bytes + i + 24);
    Store64(bytes + i, ~a);
    Store64(bytes + i + 8, ~b);
    Store64(bytes + i + 16, ~c);
    Store64(bytes + i + 24, ~d);
  }
  for (; i + 8 <= n; i += 8) Store64(bytes + i, ~Load64(bytes + i));
  for (; i < n; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

void PackHigh(const uint8_t* in, size_t pairs, uint8_t* out) {
  size_t k = 0;
  // Four pairs per word; each store lands below the bytes still to be read.
  for (; k + 4 <= pairs; k += 4) {
    uint64_t w;
    std::memcpy(&w, in + 2 * k, sizeof w);
    // The masks below expect the first input byte in the lowest bits, so a big-endian load is
    // swapped.
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    // The input bytes AB CD sit in a 16-bit lane as 0xCDAB: A0 stays in place and C moves down 12
    // bits, leaving 0xAC in the lane's low byte.
    uint64_t r = (w & 0x00F000F000F000F0ull) | ((w >> 12) & 0x000F000F000F000Full);
    // The four results are 16 bits apart; two folds close the gaps until they fill the low 32
    // bits.
    r = (r | (r >> 8)) & 0x0000FFFF0000FFFFull;
    r = (r | (r >> 16)) & 0x00000000FFFFFFFFull;
    // Taking the bytes out by shifts gives the same output order on either endianness.
    const uint8_t four[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r >> 16),
                             static_cast<uint8_t>(r >> 24)};
    std::memcpy(out + k, four, 4);
  }
  for (; k < pairs; ++k) out[k] = static_cast<uint8_t>((in[2 * k] & 0xF0) | (in[2 * k + 1] >> 4));
}

void Interleave8(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i, out += 3) {
    out[0] = r[i];
    out[1] = g[i];
    out[2] = b[i];
  }
}

void Interleave4(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i, out += 3) {
    // Two pixels become the nibbles R0 G0, B0 R1, G1 B1: plane bytes 12, 34 and 56 (hex) give 13
    // 52 46.
    out[0] = static_cast<uint8_t>((r[i] & 0xF0) | (g[i] >> 4));
    out[1] = static_cast<uint8_t>((b[i] & 0xF0) | (r[i] & 0x0F));
    out[2] = static_cast<uint8_t>((g[i] << 4) | (b[i] & 0x0F));
  }
}

void Interleave1(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i, out += 3) {
    // The spread leaves two free bits after each plane bit, and the shifts put red above green
    // above blue. The leftmost red bit goes from bit 7 to 21 and then to 23, the top bit of
    // out[0].
    const uint32_t v = kSpread3[r[i]] << 2 | kSpread3[g[i]] << 1 | kSpread3[b[i]];
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
  }
}

void ReverseBytes(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  // Reads from the end of in while it writes from the start of out, so out must not overlap in: an
  // early store would overwrite bytes still to be read.
  for (; i + 8 <= n; i += 8) Store64(out + i, __builtin_bswap64(Load64(in + n - i - 8)));
  for (; i < n; ++i) out[i] = in[n - 1 - i];
}

void ReverseBits(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = kReverse1[in[n - 1 - i]];
}

void ReversePixels24(const uint8_t* in, size_t pixels, uint8_t* out) {
  // Pixels are taken from the end but copied whole, so the order of the three samples in each one
  // stays.
  const uint8_t* last = in + 3 * pixels;
  for (size_t i = 0; i < pixels; ++i, out += 3) {
    last -= 3;
    out[0] = last[0];
    out[1] = last[1];
    out[2] = last[2];
  }
}

void Palette24(const uint8_t* in, size_t pixels, uint8_t* out) {
  const auto& r36 = kIndex24[0];
  const auto& g6 = kIndex24[1];
  const auto& b1 = kIndex24[2];
  // The pixel 255, 0, 128 gives 180 + 0 + 3 = 183.
  for (size_t i = 0; i < pixels; ++i, in += 3) out[i] = static_cast<uint8_t>(r36[in[0]] + g6[in[1]] + b1[in[2]]);
}

void Palette12(const uint8_t* in, size_t pairs, uint8_t* out) {
  for (size_t i = 0; i < pairs; ++i, in += 3, out += 2) {
    // Three bytes hold two 12-bit colours: F8 00 0F splits into F80 and 00F, which give the
    // indices 198 and 5.
    const uint32_t v = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    out[0] = kIndex12[v >> 12];
    out[1] = kIndex12[v & 0xFFF];
  }
}

void Palette3(const uint8_t* in, size_t groups, uint8_t* out) {
  for (size_t i = 0; i < groups; ++i, in += 3, out += 4) {
    // Each 3-bit colour moves into a nibble of its own: 12-bit halves, 6-bit quarters, 3-bit eighths.
    uint32_t v = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    // The bytes 05 39 77 hold the colours 0 to 7 in order. The steps give 00530977, 01132537 and
    // 01234567, so the output is 01 23 45 67.
    v = ((v & 0xFFF000u) << 4) | (v & 0xFFFu);
    v = ((v & 0x0FC00FC0u) << 2) | (v & 0x003F003Fu);
    v = ((v & 0x38383838u) << 1) | (v & 0x07070707u);
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
  }
}

}  // namespace plain

}  // namespace

// The extern declaration in the header gives this const table external linkage, so the vector
// forms can call it for their remainders.
const KernelSet kPlainKernels = {
    .invert = plain::Invert,
    .packHighNibbles = plain::PackHigh,
    .interleave8 = plain::Interleave8,
    .interleave4 = plain::Interleave4,
    .interleave1 = plain::Interleave1,
    .reverseBytes = plain::ReverseBytes,
    .reverseBits = plain::ReverseBits,
    .reversePixels24 = plain::ReversePixels24,
    .palette24 = plain::Palette24,
    .palette12 = plain::Palette12,
    .palette3 = plain::Palette3,
};

namespace {

const KernelSet* SetFor(KernelLevel level) {
  // Falls back level by level to the plain set, so the result is never null. This looks only at
  // which sets were built, not at what the processor can run; callers must first limit the level
  // by BestKernelLevel.
  if (level == KernelLevel::kAvx2 && Avx2Kernels()) return Avx2Kernels();
  if (level >= KernelLevel::kSsse3 && Ssse3Kernels()) return Ssse3Kernels();
  return &kPlainKernels;
}

// Recognises a set by its address. Whatever is neither plain nor SSSE3 is reported as AVX2, so a
// further set needs its own case here.
KernelLevel LevelOf(const KernelSet* set) {
  if (set == &kPlainKernels) return KernelLevel::kPlain;
  return set == Ssse3Kernels() ? KernelLevel::kSsse3 : KernelLevel::kAvx2;
}

std::atomic<const KernelSet*>& ActiveSet() {
  // As a function-local static this is set up on the first call, under the language's own locking,
  // so it also works from other static initialisers.
  static std::atomic<const KernelSet*> active{SetFor(BestKernelLevel())};
  return active;
}

}  // namespace

KernelLevel BestKernelLevel() {
  // The support checks read data that this call fills in, and the first use may come during static
  // initialisation, before the runtime has done so.
  __builtin_cpu_init();
  if (Avx2Kernels() && __builtin_cpu_supports("avx2")) return KernelLevel::kAvx2;
  if (Ssse3Kernels() && __builtin_cpu_supports("ssse3")) return KernelLevel::kSsse3;
  return KernelLevel::kPlain;
}

KernelLevel UseKernelLevel(KernelLevel level) {
  // A level above what the processor or the build offers is lowered, and the return value tells
  // the level really in force. A call that has already fetched its set finishes with the old one.
  const KernelSet* set = SetFor(std::min(level, BestKernelLevel()));
  ActiveSet().store(set, std::memory_order_release);
  return LevelOf(set);
}

KernelLevel CurrentKernelLevel() { return LevelOf(&Kernels()); }

const KernelSet& Kernels() { return *ActiveSet().load(std::memory_order_acquire); }

void InvertBytes(uint8_t* bytes, size_t n) { Kernels().invert(bytes, n); }

size_t PackHighNibbles(const uint8_t* in, size_t pairs, uint8_t* out) {
  Kernels().packHighNibbles(in, pairs, out);
  return pairs;
}

bool CanInterleave(uint32_t bitsPerSample) { return bitsPerSample == 1 || bitsPerSample == 4 || bitsPerSample == 8; }

namespace {

// A line is interleaved in chunks of this many bytes of each plane, each after asking for the
// matching part of the bytes read next: the next line's three plane streams come in while this
// line is worked on, instead of each missing afresh at its start (three short streams per line
// are more than the hardware's prefetch follows).
constexpr size_t kInterleaveChunk = 256;
constexpr size_t kCacheLine = 64;

void AskForBytes(const uint8_t* ahead, size_t from, size_t to) {
  // A prefetch is only a hint and changes no data; an empty range does nothing.
  for (size_t at = from; at < to; at += kCacheLine) __builtin_prefetch(ahead + at);
}

}  // namespace

void InterleavePlanes(uint32_t bits, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint64_t width,
                      uint8_t* out, const uint8_t* ahead, size_t aheadBytes) {
  const KernelSet& k = Kernels();
  // Every depth other than 8 and 4 is handled as 1 bit, so check with CanInterleave first.
  auto kernel = bits == 8 ? k.interleave8 : bits == 4 ? k.interleave4 : k.interleave1;
  // Whole plane bytes, three output bytes each.
  const size_t whole = static_cast<size_t>(bits == 8 ? width : bits == 4 ? width / 2 : width / 8);
  // With a length of 0 both ends of each range below become 0, so a null ahead is never used.
  if (!ahead) aheadBytes = 0;
  for (size_t at = 0, n = 0; at < whole; at += n) {
    n = std::min(kInterleaveChunk, whole - at);
    // The next line is about as long as this one: its part matching this chunk, and all of its
    // rest with the last chunk.
    const size_t to = at + n < whole ? std::min(3 * (at + n), aheadBytes) : aheadBytes;
    // With 600 plane bytes the chunks are 256, 256 and 88, and the ranges asked for are 0 to 768,
    // 768 to 1536, and 1536 to the end, each cut to aheadBytes.
    AskForBytes(ahead, std::min(3 * at, aheadBytes), to);
    kernel(r + at, g + at, b + at, n, out + 3 * at);
  }
  if (bits == 4) {
    // An odd width leaves one pixel in the high nibbles: its 12 bits fill one and a half bytes,
    // and the last low nibble is 0.
    if (width & 1) {
      out[3 * whole] = static_cast<uint8_t>((r[whole] & 0xF0) | (g[whole] >> 4));
      out[3 * whole + 1] = static_cast<uint8_t>(b[whole] & 0xF0);
    }
  } else if (bits != 8) {
    if (const uint32_t rest = width % 8) {
      // The first rest pixels of the last byte of each plane: 3 x rest bits, high first.
      const uint32_t keep = 0xFF00u >> rest;
      // For a rest of 3 the low byte of keep is 0xE0, so plane bits past the width come out as
      // zeros. The 9 bits left need 2 bytes, and no more are written.
      const uint32_t v = kSpread3[r[whole] & keep] << 2 | kSpread3[g[whole] & keep] << 1 | kSpread3[b[whole] & keep];
      uint8_t* o = out + 3 * whole;
      const size_t bytes = (3 * rest + 7) / 8;
      for (size_t j = 0; j < bytes; ++j) o[j] = static_cast<uint8_t>(v >> (16 - 8 * j));
    }
  }
}

void PaddingRemover::Start(uint64_t lineBytes, uint64_t padBytes) {
  // With a line length of 0 and no padding, Run would take 0 bytes each time and never end.
  m_LineBytes = lineBytes < 1 ? 1 : lineBytes;
  m_PadBytes = padBytes;
  m_Left = m_LineBytes;
  m_InPad = false;
}

size_t PaddingRemover::Run(uint8_t* data, size_t size) {
  size_t read = 0, kept = 0;
  while (read < size) {
    // m_Left and m_InPad carry over between calls, so a buffer may end anywhere in a line or its
    // padding. With lines of 3 and padding of 1, five bytes a b c x d become a b c d, and the next
    // call starts with 2 line bytes left.
    const size_t take = static_cast<size_t>(std::min<uint64_t>(m_Left, size - read));
    if (!m_InPad) {
      // Nothing moves until the first padding has been dropped; after that source and target can
      // overlap, which memmove allows.
      if (kept != read) std::memmove(data + kept, data + read, take);
      kept += take;
    }
    read += take;
    m_Left -= take;
    if (m_Left == 0) {
      // Padding follows a line only when there is some; otherwise the next line starts at once.
      m_InPad = !m_InPad && m_PadBytes != 0;
      m_Left = m_InPad ? m_PadBytes : m_LineBytes;
    }
  }
  return kept;
}

void LineMap::Set(uint32_t bits, uint64_t inW, uint64_t outW, bool mirrorLines) {
  bitsPerPixel = bits;
  inWidth = inW;
  outWidth = outW;
  // For a depth that CanMirror refuses, lines are still cropped or widened, but not mirrored.
  mirror = mirrorLines && CanMirror(bits);
  inBytes = static_cast<size_t>((inW * bits + 7) / 8);
  outBytes = static_cast<size_t>((outW * bits + 7) / 8);
}

void LineMap::Run(const uint8_t* in, uint8_t* out) const {
  // Mirroring starts at the input's right edge, so a narrower output loses the left pixels: 10
  // pixels mirrored into 4 give pixels 9, 8, 7, 6.
  const uint64_t keep = std::min(inWidth, outWidth);
  const uint32_t bits = bitsPerPixel;
  if (!mirror) {
    std::memcpy(out, in, std::min(inBytes, outBytes));
  } else if (bits % 8 == 0) {
    const size_t pixelBytes = bits / 8;
    const uint8_t* last = in + (inWidth - 1) * pixelBytes;
    if (pixelBytes == 1) {
      Kernels().reverseBytes(in + inWidth - keep, keep, out);
    } else if (pixelBytes == 3) {
      Kernels().reversePixels24(in + 3 * (inWidth - keep), keep, out);
    } else {
      for (uint64_t i = 0; i < keep; ++i) std::memcpy(out + i * pixelBytes, last - i * pixelBytes, pixelBytes);
    }
  } else {
    // Reversing the bytes and the pixels in each byte mirrors the whole line, the padding bits of
    // its last byte included; shifting by those bits puts the first pixel back at bit 0.
    const uint32_t pad = static_cast<uint32_t>(inBytes * 8 - inWidth * bits);
    const size_t n = std::min(inBytes, outBytes);
    if (bits == 1) {
      Kernels().reverseBits(in + inBytes - n, n, out);
    } else {
      const uint8_t* table = bits == 2 ? kReverse2.data() : kReverse4.data();
      const uint8_t* end = in + inBytes - 1;
      for (size_t j = 0; j < n; ++j) out[j] = table[end[-static_cast<ptrdiff_t>(j)]];
    }
    // A 1-bit line of 10 pixels takes 2 bytes with 6 padding bits. Reversed, those bits lead the
    // line, and a left shift by 6 drops them.
    if (pad != 0) {
      // The byte behind the last one mirrored supplies the low bits of the last.
      const uint8_t* table = bits == 1 ? kReverse1.data() : bits == 2 ? kReverse2.data() : kReverse4.data();
      // Matters when the output is shorter than the input: of those 2 bytes only one is kept for 8
      // pixels, and its low 6 bits come from the other.
      const uint32_t after = n < inBytes ? table[in[inBytes - 1 - n]] : 0;
      // Must run upwards, because byte j takes bits from byte j + 1 before that one is shifted.
      for (size_t j = 0; j < n; ++j) {
        const uint32_t next = j + 1 < n ? out[j + 1] : after;
        out[j] = static_cast<uint8_t>((out[j] << pad) | (next >> (8 - pad)));
      }
    }
  }
  // Zeros from the first bit past the kept pixels to the end of the output line.
  const uint64_t keptBits = keep * bits;
  size_t clear = static_cast<size_t>(keptBits / 8);
  if (keptBits % 8) {
    // Whole bytes were copied, so this byte may hold bits past the kept pixels. For 10 kept 1-bit
    // pixels the mask is 0xC0, which leaves the top two bits of byte 1.
    out[clear] &= static_cast<uint8_t>(0xFF00u >> (keptBits % 8));
    ++clear;
  }
  if (clear < outBytes) std::memset(out + clear, 0, outBytes - clear);
}

std::array<std::array<uint16_t, 3>, PaletteCube::kEntries> PaletteCube::Palette(uint32_t bitsPerSample) {
  static constexpr uint16_t kL4[4] = {0, 0x5555, 0xAAAA, 0xFFFF};
  static constexpr uint16_t kL6[6] = {0, 0x3333, 0x6666, 0x9999, 0xCCCC, 0xFFFF};
  std::array<std::array<uint16_t, 3>, kEntries> palette{};
  if (bitsPerSample == 2) {
    // Each index is three 2-bit levels side by side: 27 (01 10 11) gives 5555, AAAA, FFFF. Entries
    // from 64 up stay zero.
    for (uint32_t i = 0; i < 64; ++i) palette[i] = {kL4[i / 16], kL4[(i / 4) % 4], kL4[i % 4]};
  } else {
    // Undoes the weights 36, 6 and 1 of the index tables, so the two must agree: 198 gives FFFF,
    // 9999, 0.
    for (uint32_t i = 0; i < 216; ++i) palette[i] = {kL6[i / 36], kL6[(i / 6) % 6], kL6[i % 6]};
  }
  return palette;
}

// The mask keeps the lookup inside the 4096 entries and ignores higher bits.
uint8_t PaletteCube::Index12(uint32_t rgb) { return kIndex12[rgb & 0xFFF]; }

uint8_t PaletteCube::Index24(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint8_t>(kIndex24[0][red] + kIndex24[1][green] + kIndex24[2][blue]);
}

size_t PaletteLineBytes(uint32_t bitsPerSample, uint64_t width) {
  // With 1-bit samples two pixels share an output byte, one in each nibble, so a width of 5 needs
  // 3 bytes.
  return static_cast<size_t>(bitsPerSample == 1 ? (width + 1) / 2 : width);
}

void PaletteLine(uint32_t bitsPerSample, const uint8_t* in, size_t inBytes, uint64_t width, uint8_t* out) {
  // This path does not consult inBytes: in must hold 3 x width bytes.
  if (bitsPerSample == 8) {
    Kernels().palette24(in, width, out);
    return;
  }
  // Groups of three input bytes hold a whole number of pixels: 8, 4 or 2.
  const uint32_t pixelBits = 3 * bitsPerSample;
  const uint64_t perGroup = 24 / pixelBits;
  const uint32_t mask = (1u << pixelBits) - 1;
  uint64_t pixel = 0;
  uint8_t* o = out;
  size_t g = 0;
  // Whole groups inside the line go to the kernels.
  const size_t whole = std::min<size_t>(width / perGroup, inBytes / 3);
  if (bitsPerSample == 4) {
    Kernels().palette12(in, whole, out);
    o += 2 * whole;
  } else if (bitsPerSample == 1) {
    Kernels().palette3(in, whole, out);
    o += 4 * whole;
  }
  // No kernel takes 2-bit samples, so for them the loop below starts at pixel 0.
  if (bitsPerSample != 2) {
    g = 3 * whole;
    pixel = whole * perGroup;
  }
  for (; pixel < width; g += 3) {
    uint32_t v;
    if (g + 3 <= inBytes) {
      v = uint32_t{in[g]} << 16 | uint32_t{in[g + 1]} << 8 | in[g + 2];
    } else {
      uint8_t tail[3] = {0, 0, 0};
      // Missing input counts as zeros, so a short line still yields its full width, filled up with
      // index 0.
      if (g < inBytes) std::memcpy(tail, in + g, inBytes - g);
      v = uint32_t{tail[0]} << 16 | uint32_t{tail[1]} << 8 | tail[2];
    }
    const uint64_t count = std::min(perGroup, width - pixel);
    if (bitsPerSample == 1) {
      // Two 3-bit colours per output byte.
      for (uint64_t k = 0; k < count; k += 2) {
        const uint32_t first = (v >> (21 - 3 * k)) & 7;
        // An odd last pixel leaves the low nibble 0; the layout is the one palette3 writes.
        const uint32_t second = k + 1 < count ? (v >> (18 - 3 * k)) & 7 : 0;
        *o++ = static_cast<uint8_t>(first << 4 | second);
      }
    } else {
      for (uint64_t k = 0; k < count; ++k) {
        // Colours are taken from the top of the group: 12-bit ones by shifts of 12 and 0. A 6-bit
        // colour is already its index in the 64-entry palette, so it needs no table.
        const uint32_t c = (v >> (24 - pixelBits * (k + 1))) & mask;
        *o++ = bitsPerSample == 2 ? static_cast<uint8_t>(c) : kIndex12[c];
      }
    }
    pixel += count;
  }
}

}  // namespace datapath
