// The debug BMP dump: a bottom-up Windows bitmap (14-byte file header, 40-byte information header,
// palette, lines padded to 32 bits) of a 1-bit, 8-bit or 24-bit image raster, written under the
// file part of the given name in the private temporary directory. 1-bit: index 0 white, index 1
// black (callers invert first so the raster's 0 bits show black); 8-bit: a gray ramp; 24-bit: no
// palette, pixels blue-green-red.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "virtualscan/raster/ImageRaster.h"
#include "virtualscan/raster/OxaFile.h"
#include "wire/Bytes.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
// Lines are gathered into blocks of about this size before each write.
constexpr size_t kWriteBlock = 1u << 20;

std::vector<uint8_t> Headers(const VSImageInfo& info, uint32_t bitsPerPixel, uint32_t colours, uint32_t imageBytes) {
  const uint32_t pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + 4 * colours;
  std::vector<uint8_t> h(pixelOffset, 0);
  wire::StoreLE16(&h[0], kBmpSignature);
  wire::StoreLE32(&h[2], pixelOffset + imageBytes);
  wire::StoreLE32(&h[10], pixelOffset);
  uint8_t* i = &h[kFileHeaderBytes];
  wire::StoreLE32(i + 0, kInfoHeaderBytes);
  wire::StoreLE32(i + 4, info.Width);
  wire::StoreLE32(i + 8, info.Height);  // positive: the lines run bottom-up
  wire::StoreLE16(i + 12, 1);
  wire::StoreLE16(i + 14, static_cast<uint16_t>(bitsPerPixel));
  wire::StoreLE32(i + 16, 0);  // no compression
  wire::StoreLE32(i + 20, imageBytes);
  wire::StoreLE32(i + 32, colours);
  wire::StoreLE32(i + 36, colours);
  uint8_t* palette = i + kInfoHeaderBytes;
  if (colours == 2) {
    wire::StoreLE32(palette, 0x00FFFFFF);
    wire::StoreLE32(palette + 4, 0);
  } else {
    for (uint32_t c = 0; c < colours; ++c) wire::StoreLE32(palette + 4 * c, c * 0x010101);
  }
  return h;
}

}  // namespace

const uint8_t* SwapRedBlue(const uint8_t* src, uint8_t* dst, uint32_t n) {
  for (uint32_t p = 0; p < n; ++p, src += 3, dst += 3) {
    const uint8_t red = src[0], green = src[1], blue = src[2];
    dst[0] = blue;
    dst[1] = green;
    dst[2] = red;
  }
  return src;
}

bool COxaImageRaster::WriteBitmap(const char* name, COxaImageRaster& raster) {
  if (!name || raster.GetSize() == 0) return false;
  const VSImageInfo info = raster.GetImageInfo();
  const uint32_t bitsPerPixel = info.Bps * info.Spp;
  uint32_t colours = 0;
  switch (bitsPerPixel) {
    case 1: colours = 2; break;
    case 8: colours = 256; break;
    case 24: colours = 0; break;
    default: return false;
  }
  const uint64_t bmpLine = ((uint64_t{bitsPerPixel} * info.Width + 31) & ~uint64_t{31}) / 8;
  const uint64_t imageBytes = bmpLine * info.Height;
  const uint64_t line = ImageLineBytes(info);
  const bool planar = bitsPerPixel == 24 && info.Order == LINE_ORDER;
  if (info.Height == 0 || imageBytes + 1078 > UINT32_MAX) return false;
  // Every raster line must lie inside the buffer and hold the pixels it is read for.
  if (bitsPerPixel == 24 && (planar ? info.Sync < info.Width : info.Sync < uint64_t{info.Width} * 3)) return false;
  const uint8_t* image = raster.CheckedImage(info.Height, line);
  if (!image) return false;

  const std::string file = rst::FilePart(name);
  rst::COxaReplaceFile out;
  try {
    if (!out.Open(platform::folders::TempDir(), file)) return false;
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
  const std::vector<uint8_t> headers = Headers(info, bitsPerPixel, colours, static_cast<uint32_t>(imageBytes));
  if (!out.Write(headers.data(), headers.size())) return false;

  const size_t linesPerBlock = std::max<size_t>(1, kWriteBlock / bmpLine);
  std::vector<uint8_t> block;
  try {
    block.assign(linesPerBlock * bmpLine, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t filled = 0;
  for (uint32_t y = info.Height; y-- > 0;) {
    const uint8_t* src = image + y * line;
    uint8_t* dst = block.data() + filled * bmpLine;
    std::memset(dst, 0, bmpLine);
    if (planar) {
      const uint8_t *red = src, *green = src + info.Sync, *blue = src + 2 * uint64_t{info.Sync};
      for (uint32_t x = 0; x < info.Width; ++x) {
        dst[3 * x] = blue[x];
        dst[3 * x + 1] = green[x];
        dst[3 * x + 2] = red[x];
      }
    } else if (bitsPerPixel == 24) {
      SwapRedBlue(src, dst, info.Width);
    } else {
      std::memcpy(dst, src, std::min<uint64_t>(info.Sync, bmpLine));
    }
    if (++filled == linesPerBlock || y == 0) {
      if (!out.Write(block.data(), filled * bmpLine)) return false;
      filled = 0;
    }
  }
  return out.Commit();
}
