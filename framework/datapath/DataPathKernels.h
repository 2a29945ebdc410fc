#pragma once
// The per-byte work of the data path stages, on whole lines and words.
//
// The kernels come in a plain form and in SSSE3 and AVX2 forms, chosen once from what the CPU
// offers. The plain form is the reference: every vector form gives the same bytes for every
// length, and hands the bytes behind its last whole block to the plain form.

#include <array>
#include <cstddef>
#include <cstdint>

namespace datapath {

enum class KernelLevel { kPlain = 0, kSsse3 = 1, kAvx2 = 2 };

// The widest level this CPU runs.
KernelLevel BestKernelLevel();
// The kernels run at level (no wider than BestKernelLevel) from now on; returns the level in use.
// Tests and benchmarks force each level this way; nothing else needs to.
KernelLevel UseKernelLevel(KernelLevel level);
KernelLevel CurrentKernelLevel();

// Line-planar colour to chunky: width samples of bitsPerSample 1, 4 or 8 from each plane line
// (padding bits behind the last sample ignored) into one chunky line of LineBytes(width,
// 3 x bitsPerSample) bytes, red, green, blue per pixel; the bits behind the last pixel are zero.
// ahead: the aheadBytes bytes the caller reads next (its next line), asked into the cache while
// this line is worked on; they are not read.
bool CanInterleave(uint32_t bitsPerSample);
void InterleavePlanes(uint32_t bitsPerSample, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                      uint64_t width, uint8_t* out, const uint8_t* ahead = nullptr, size_t aheadBytes = 0);

// Inverts every bit of n bytes in place.
void InvertBytes(uint8_t* bytes, size_t n);

// Drops the padding behind every line of a stream of lines: lineBytes bytes kept, padBytes bytes
// dropped, over and over. The position in the line carries over from one piece to the next.
class PaddingRemover {
 public:
  void Start(uint64_t lineBytes, uint64_t padBytes);
  // Moves the kept bytes of data down in place; returns how many there are.
  size_t Run(uint8_t* data, size_t size);

 private:
  uint64_t m_LineBytes = 1;
  uint64_t m_PadBytes = 0;
  uint64_t m_Left = 1;  // bytes left in the current line or padding
  bool m_InPad = false;
};

// Two 8-bit samples per byte: keeps the high nibble of each. Converts pairs in place (out may be
// in); returns the bytes written (= pairs).
size_t PackHighNibbles(const uint8_t* in, size_t pairs, uint8_t* out);

// One output line from one input line, mirrored or not, at another width: pixels past the input
// width are zero, pixels past the output width are dropped, and so are the bits behind the last
// pixel of a byte. Mirroring reverses the pixels, whatever their size.
struct LineMap {
  uint32_t bitsPerPixel = 1;
  uint64_t inWidth = 0, outWidth = 0;  // pixels
  bool mirror = false;
  size_t inBytes = 0, outBytes = 0;

  // Whether pixels of this size can be mirrored: 1, 2 and 4 bits, and whole bytes.
  static bool CanMirror(uint32_t bitsPerPixel) { return bitsPerPixel % 8 == 0 || 8 % bitsPerPixel == 0; }
  void Set(uint32_t bitsPerPixel, uint64_t inWidth, uint64_t outWidth, bool mirror);
  void Run(const uint8_t* in, uint8_t* out) const;
};

// The colour cubes of the palette images.
class PaletteCube {
 public:
  static constexpr size_t kEntries = 256;
  // The palette for bitsPerSample 2 (64 colours) or 4 (216 colours); the other entries are black.
  // Entry i is {red, green, blue} in 16-bit levels.
  static std::array<std::array<uint16_t, 3>, kEntries> Palette(uint32_t bitsPerSample);
  // The palette index of a 12-bit colour (4 bits per sample, red highest), 0-215.
  static uint8_t Index12(uint32_t rgb);
  // The palette index of a 24-bit colour, 0-215.
  static uint8_t Index24(uint8_t red, uint8_t green, uint8_t blue);
};

// Turns one line of chunky colour of bitsPerSample 1, 2, 4 or 8 into palette indices: one index
// per output byte, or for 1 bit two 3-bit colours per byte, the first in the high nibble.
// Returns the output bytes of the line.
size_t PaletteLineBytes(uint32_t bitsPerSample, uint64_t width);
void PaletteLine(uint32_t bitsPerSample, const uint8_t* in, size_t inBytes, uint64_t width, uint8_t* out);

}  // namespace datapath
