#pragma once
// The two headers in front of a Windows bitmap's palette and rows, as both bitmap writers fill
// them.

#include <array>
#include <cstdint>

namespace bmp {

inline constexpr uint32_t kHeadersSize = 14 + 40;

struct Header {
  int32_t width = 0;
  int32_t height = 0;  // positive: the rows are stored bottom-up
  uint16_t bitCount = 0;
  uint32_t rowBytes = 0;   // all rows, padding included: counted in the file size
  uint32_t imageSize = 0;  // the size word of the info header; 0: not given
  int32_t pixelsPerMetre = 0;
  uint32_t paletteEntries = 0;  // colours used and important
  bool paletteImportant = true;  // false: the colours-important word stays 0
};

std::array<uint8_t, kHeadersSize> Encode(const Header& header);

// Dots per inch as pixels per metre, truncated.
int32_t PixelsPerMetre(uint32_t dotsPerInch);

}  // namespace bmp
