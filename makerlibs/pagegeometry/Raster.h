#pragma once
// A raster as the rotation, slant and frame libraries see a caller's buffer.
//
// Bits: 1 (one bit a pixel, most significant bit first), 8 (one sample), 24 (red, green, blue side
// by side) or 124 (three planes of `pitch` bytes, one after the other, for each line). Line y
// starts at data + y x LinePitch(). The libraries get no buffer size, so a raster is checked for
// what it can be: a width, a height and a pitch that hold its pixels.

#include <cstdint>

namespace pagegeometry {

inline constexpr int32_t kPlanarColour = 124;
inline constexpr int32_t kMaxSide = 1 << 17;

struct Raster {
  uint8_t* data = nullptr;
  int64_t pitch = 0;  // bytes of one line (of one plane for kPlanarColour)
  int32_t width = 0, height = 0;
  int32_t bits = 8;

  int64_t LinePitch() const { return bits == kPlanarColour ? 3 * pitch : pitch; }
  uint8_t* Line(int32_t y) const { return data + y * LinePitch(); }
  // Bytes of one line's pixels (of one plane).
  int64_t PixelBytes() const;
  bool IsColour() const { return bits == 24 || bits == kPlanarColour; }
};

// A buffer, a known depth, sides within kMaxSide and a pitch that holds a line.
bool IsUsable(const Raster& raster);

// The brightest sample of every pixel of line y (0..255; a 1-bit pixel is 255 when its bit
// is set and `setBitIsWhite`, or clear and not) into out[0..width).
void LineLevels(const Raster& raster, int32_t y, uint8_t* out, bool setBitIsWhite);

// The levels of `count` 1-bit pixels (a byte for eight at a time), and the plain form, a pixel at a
// time, that is its reference.
void BitLevels(const uint8_t* line, int32_t count, uint8_t* out, bool setBitIsWhite);
void BitLevelsPlain(const uint8_t* line, int32_t count, uint8_t* out, bool setBitIsWhite);

// Copies `count` 1-bit pixels from pixel fromX of `from` to pixel toX of `to`, leaving the other
// bits of `to` as they are; a whole destination byte at a time where it can, and the plain form, a
// pixel at a time, that is its reference. Reads and writes only the bytes those pixels lie in.
void CopyBits(const uint8_t* from, int64_t fromX, uint8_t* to, int64_t toX, int64_t count);
void CopyBitsPlain(const uint8_t* from, int64_t fromX, uint8_t* to, int64_t toX, int64_t count);

}  // namespace pagegeometry
