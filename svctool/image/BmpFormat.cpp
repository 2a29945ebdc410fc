/*
 * Packs a bitmap's file and info headers into 54 little-endian bytes and converts resolutions to
 * the unit they store.
 */
#include "svctool/image/BmpFormat.h"

#include "wire/Bytes.h"

namespace bmp {

std::array<uint8_t, kHeadersSize> Encode(const Header& h) {
  std::array<uint8_t, kHeadersSize> out{};
  // A palette entry takes four bytes: with 256 entries the rows start at 54 + 1024 = 1078.
  const uint32_t offset = kHeadersSize + h.paletteEntries * 4;
  out[0] = 'B';
  out[1] = 'M';
  wire::StoreLE32(&out[2], offset + h.rowBytes);
  wire::StoreLE32(&out[10], offset);
  wire::StoreLE32(&out[14], 40);
  wire::StoreLE32(&out[18], static_cast<uint32_t>(h.width));
  wire::StoreLE32(&out[22], static_cast<uint32_t>(h.height));
  wire::StoreLE16(&out[26], 1);
  wire::StoreLE16(&out[28], h.bitCount);
  wire::StoreLE32(&out[34], h.imageSize);
  wire::StoreLE32(&out[38], static_cast<uint32_t>(h.pixelsPerMetre));
  wire::StoreLE32(&out[42], static_cast<uint32_t>(h.pixelsPerMetre));
  wire::StoreLE32(&out[46], h.paletteEntries);
  wire::StoreLE32(&out[50], h.paletteImportant ? h.paletteEntries : 0);
  return out;
}

int32_t PixelsPerMetre(uint32_t dotsPerInch) {
  // An inch is 254/10000 metre, so 300 gives 11811; the 64-bit product cannot wrap before the
  // division.
  return static_cast<int32_t>(uint64_t{dotsPerInch} * 10000 / 254);
}

}  // namespace bmp
