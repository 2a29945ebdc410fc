// The image record's Windows bitmap writer.
#include <cstring>
#include <new>
#include <vector>

#include "svctool/image/BmpFormat.h"
#include "svctool/image/Image.h"
#include "svctool/image/WinFile.h"

namespace {

// What the writer reads of each line: the bytes it needs must lie inside the line and every line
// inside the memory.
bool FitsMemory(const CImage& image, uint32_t bitCount) {
  const int64_t pitch = image.GetLinePitch();
  // The bitmap header takes width and height as signed 32-bit numbers, hence the upper limits. A
  // height of 0 passes and gives a file without rows.
  if (pitch <= 0 || image.width == 0 || image.width > INT32_MAX || image.height > INT32_MAX) return false;
  uint64_t needed = 0;
  if (bitCount == 24) {
    needed = image.planeOrder == 1 ? image.width : uint64_t{3} * image.width;
  } else {
    needed = (uint64_t{image.width} * image.bitsPerSample + 7) / 8;
  }
  if (needed > image.bytesPerLine) return false;
  return static_cast<uint64_t>(pitch) * image.height <= image.Memory().GetSize();
}

}  // namespace

// Everything that can be refused is checked, and the row buffer allocated, before the file is
// opened, so those failures never touch the path.
bool CImage::SaveBmp(const std::filesystem::path& path) const {
  const uint32_t bitCount = bitsPerSample * samplesPerPixel;
  const bool known = (samplesPerPixel == 1 && (bitsPerSample == 1 || bitsPerSample == 4 || bitsPerSample == 8)) ||
                     (samplesPerPixel == 3 && bitsPerSample == 8);
  if (!known || !FitsMemory(*this, bitCount)) return false;
  const uint32_t rowSize = (width * bitCount + 31) / 32 * 4;
  // The product is tested in 64 bits because the header below stores it in 32.
  if (uint64_t{rowSize} * height > UINT32_MAX - 2048) return false;

  std::vector<uint8_t> palette;
  if (bitCount <= 8) {
    const uint32_t entries = 1u << bitCount;
    palette.resize(entries * 4);
    for (uint32_t i = 0; i < entries; ++i) {
      // Spreads the grays evenly from 0 to 255: with 4 bits the step is 255 / 15 = 17, with 1 bit
      // the two entries are 0 and 255.
      uint8_t level = static_cast<uint8_t>(i * 255 / (entries - 1));
      // The invert flag is applied by swapping the two palette colours; the pixel bits are written
      // unchanged. For 4 and 8 bits the flag has no effect.
      if (bitCount == 1 && m_Invert) level = static_cast<uint8_t>(255 - level);
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = level;
    }
  }
  bmp::Header header;
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  header.bitCount = static_cast<uint16_t>(bitCount);
  header.rowBytes = header.imageSize = rowSize * height;
  header.paletteEntries = static_cast<uint32_t>(palette.size() / 4);
  const auto head = bmp::Encode(header);

  std::vector<uint8_t> row;
  try {
    // The loops below fill just the pixel bytes, so the padding at the row's end keeps these
    // zeros.
    row.assign(rowSize, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  CWinFile file;
  file.creationDisposition = CWinFile::kCreateAlways;
  if (!file.Open(path.c_str())) return false;
  bool good = file.Write(head.data(), static_cast<uint32_t>(head.size())) == head.size();
  if (good && !palette.empty()) good = file.Write(palette.data(), static_cast<uint32_t>(palette.size())) == palette.size();

  const auto pitch = static_cast<size_t>(GetLinePitch());
  // A bitmap with a positive height stores its bottom line first. Testing `good` first ends the
  // loop at the first failed write.
  for (uint32_t y = height; good && y-- > 0;) {
    const uint8_t* line = m_Memory.GetData() + y * pitch;
    // The line holds its red, green and blue planes bytesPerLine apart, while a bitmap pixel is
    // stored blue, green, red.
    if (bitCount == 24 && planeOrder == 1) {
      const uint8_t* red = line;
      const uint8_t* green = line + bytesPerLine;
      const uint8_t* blue = line + 2 * size_t{bytesPerLine};
      for (uint32_t i = 0; i < width; ++i) {
        row[3 * i] = blue[i];
        row[3 * i + 1] = green[i];
        row[3 * i + 2] = red[i];
      }
    } else if (bitCount == 24) {
      for (uint32_t i = 0; i < width; ++i) {
        row[3 * i] = line[3 * i + 2];
        row[3 * i + 1] = line[3 * i + 1];
        row[3 * i + 2] = line[3 * i];
      }
    } else {
      std::memcpy(row.data(), line, (size_t{width} * bitsPerSample + 7) / 8);
    }
    good = file.Write(row.data(), rowSize) == rowSize;
  }
  if (!good) {
    file.Abandon();
    return false;
  }
  // The new file takes the path's place in Close, so its result decides whether the image was
  // saved.
  return file.Close();
}
