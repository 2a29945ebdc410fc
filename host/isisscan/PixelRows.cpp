/*
 * Turns lines by complementing their bytes and widens 1-bit lines through a lookup table built
 * once, inverting each byte before the lookup where the page needs it.
 */
#include "host/isisscan/PixelRows.h"

#include <array>

namespace isisscan {

namespace {

// Eight gray samples of each byte of a 1-bit line (0 black, 255 white), first pixel in bit 7.
const std::array<std::array<uint8_t, 8>, 256>& Spread() {
  static const auto table = [] {
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (int byte = 0; byte < 256; ++byte) {
      // For example, 0xA0 gives 255, 0, 255 and then five zeros.
      for (int bit = 0; bit < 8; ++bit) t[byte][bit] = (byte >> (7 - bit)) & 1 ? 255 : 0;
    }
    return t;
  }();
  return table;
}

}  // namespace

// Only one-sample pages turn; RGB lines keep their values whatever photometric says.
PixelRows::PixelRows(const PageImage& page)
    : m_Page(page), m_Turn(page.samplesPerPixel == 1 && page.photometric == kPhotometricMinIsWhite) {}

const uint8_t* PixelRows::Row(uint32_t y) {
  const uint64_t bytes = m_Page.LineBytes();
  const uint8_t* line = m_Page.data.data() + bytes * y;
  if (!m_Turn) return line;
  m_Line.resize(bytes);
  // The complement serves both depths: an 8-bit 0 becomes 255, and 1-bit pixels flip eight at a
  // time.
  for (uint64_t i = 0; i < bytes; ++i) m_Line[i] = static_cast<uint8_t>(~line[i]);
  return m_Line.data();
}

const uint8_t* PixelRows::Row8(uint32_t y) {
  if (m_Page.bitsPerSample == 8) return Row(y);
  const uint64_t bytes = m_Page.LineBytes();
  const uint8_t* line = m_Page.data.data() + bytes * y;
  const auto& spread = Spread();
  const uint8_t flip = m_Turn ? 0xFF : 0x00;
  // Whole bytes are expanded, so the line can be longer than the page is wide: 10 pixels fill 2
  // bytes and give 16 samples, of which the encoder reads 10.
  m_Line.resize(bytes * 8);
  for (uint64_t i = 0; i < bytes; ++i) {
    const auto& eight = spread[static_cast<uint8_t>(line[i] ^ flip)];
    std::copy(eight.begin(), eight.end(), m_Line.begin() + static_cast<ptrdiff_t>(i * 8));
  }
  return m_Line.data();
}

}  // namespace isisscan
