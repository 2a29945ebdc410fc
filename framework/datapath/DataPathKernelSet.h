#pragma once
// The table of line kernels behind DataPathKernels.h: one row per instruction set. Each kernel
// works on whole units (bytes, pixels, groups) and knows nothing of lines or items; the vector
// rows do whole blocks and call the plain row for what is left.

#include <cstddef>
#include <cstdint>

#include "framework/datapath/DataPathKernels.h"

namespace datapath {

struct KernelSet {
  // Every bit of n bytes inverted in place.
  void (*invert)(uint8_t* bytes, size_t n);
  // out[k] = high nibble of in[2k] and in[2k+1]; out may be in.
  void (*packHighNibbles)(const uint8_t* in, size_t pairs, uint8_t* out);
  // Three plane lines of n bytes into 3n chunky bytes: 8-bit samples; 4-bit samples (two per
  // byte); 1-bit samples (eight per byte).
  void (*interleave8)(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out);
  void (*interleave4)(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out);
  void (*interleave1)(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint8_t* out);
  // out[i] = in[n - 1 - i]; the same with the bits of each byte reversed; 3-byte pixels reversed.
  void (*reverseBytes)(const uint8_t* in, size_t n, uint8_t* out);
  void (*reverseBits)(const uint8_t* in, size_t n, uint8_t* out);
  void (*reversePixels24)(const uint8_t* in, size_t pixels, uint8_t* out);
  // Palette indices: 8-bit RGB pixels (3 bytes to 1); pairs of 4-bit pixels (3 bytes to 2);
  // groups of eight 1-bit pixels (3 bytes to 4 bytes of two 3-bit colours each).
  void (*palette24)(const uint8_t* in, size_t pixels, uint8_t* out);
  void (*palette12)(const uint8_t* in, size_t pairs, uint8_t* out);
  void (*palette3)(const uint8_t* in, size_t groups, uint8_t* out);
};

extern const KernelSet kPlainKernels;
// Null when the compiler cannot build them.
const KernelSet* Ssse3Kernels();
const KernelSet* Avx2Kernels();

// The set in use.
const KernelSet& Kernels();

// The tables that the plain and vector forms share.
// Bit k of a byte moved to bit 3k.
constexpr uint32_t SpreadBits3(uint32_t byte) {
  uint32_t v = 0;
  for (uint32_t k = 0; k < 8; ++k) v |= ((byte >> k) & 1u) << (3 * k);
  return v;
}
// 4-bit levels to the six levels of the 216-colour cube.
inline constexpr uint8_t kCube6[16] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5};

}  // namespace datapath
