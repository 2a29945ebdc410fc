/*
 * Writes raw rows from a caller's buffer as a 1-, 8- or 24-bit bitmap file. All sizes are checked
 * in 64 bits and the row buffer is allocated before the replacement file is begun. Header, palette
 * and rows then go into that file, and Commit comes last, after every write has succeeded.
 */
#include "svctool/image/SaveBmp.h"

#include <new>
#include <vector>

#include "svctool/common/ReplacementFile.h"
#include "svctool/image/BmpFormat.h"

int save_bmp(const std::filesystem::path& path, std::span<const uint8_t> data, uint32_t width, uint32_t height,
             uint32_t resolution, int type, uint32_t sync) {
  if (type != 1 && type != 8 && type != 24) return -1;
  if (width > INT32_MAX || height > INT32_MAX) return -1;
  const uint64_t pixelBytes = type == 1 ? (uint64_t{width} + 7) / 8 : uint64_t{width} * (type / 8);
  // Bitmap rows are padded to 4 bytes: 10 pixels take 2 bytes at type 1 and 30 at type 24, stored
  // as 4 and 32.
  const uint64_t rowSize = (pixelBytes + 3) / 4 * 4;
  if (rowSize * height > UINT32_MAX - 2048) return -1;
  // The last row needs its pixel bytes but not the full step, so a buffer that ends right after
  // the last pixel is accepted.
  if (height > 0 && (sync < pixelBytes || uint64_t{height - 1} * sync + pixelBytes > data.size())) return -1;

  std::vector<uint8_t> palette;
  if (type == 1) {
    palette = {0, 0, 0, 0, 255, 255, 255, 0};
  } else if (type == 8) {
    palette.resize(1024);
    for (uint32_t i = 0; i < 256; ++i) {
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    }
  }
  bmp::Header header;
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  header.bitCount = static_cast<uint16_t>(type);
  header.rowBytes = static_cast<uint32_t>(rowSize * height);
  header.imageSize = 0;
  header.pixelsPerMetre = bmp::PixelsPerMetre(resolution);
  header.paletteEntries = static_cast<uint32_t>(palette.size() / 4);
  header.paletteImportant = false;
  const auto head = bmp::Encode(header);

  std::vector<uint8_t> row;
  try {
    row.assign(static_cast<size_t>(rowSize), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  CReplacementFile file;
  if (!file.Begin(path)) return -1;
  if (!file.Write(head.data(), head.size()) || !file.Write(palette.data(), palette.size())) return -1;
  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* source = data.data() + size_t{y} * sync;
    // The palette makes 0 black and 1 white; flipping the bits of type 1 therefore shows a set
    // source bit as black. The padding keeps its zeros.
    for (size_t i = 0; i < pixelBytes; ++i) row[i] = type == 1 ? static_cast<uint8_t>(~source[i]) : source[i];
    if (!file.Write(row.data(), row.size())) return -1;
  }
  return file.Commit() ? 0 : -1;
}
