// Whole-image line operations of COxaImageRaster: horizontal and vertical clipping, packing lines
// to their least whole-byte length, and inversion. Lines move with one memmove each, front to
// back (a line never moves to a later place), in the image's one memory block.
#include <cstring>

#include "virtualscan/raster/ImageRaster.h"

bool COxaImageRaster::ClipHorizontal(uint32_t x, uint32_t w) {
  if (uint64_t{x} + w > m_Info.Width) return false;
  const uint32_t bitsPerPixel = m_Info.Bps * m_Info.Spp;
  const bool planar = bitsPerPixel == 24 && m_Info.Order == LINE_ORDER;
  if (bitsPerPixel == 8 || planar) {
    const uint64_t keep = planar ? (uint64_t{w} * m_Info.Bps + 7) / 8 : (uint64_t{m_Info.Spp} * w * m_Info.Bps + 7) / 8;
    const uint64_t start = planar ? x : uint64_t{x} * m_Info.Spp;
    const uint64_t rows = uint64_t{m_Info.Height} * (planar ? 3 : 1);
    if (start + keep > m_Info.Sync) return false;
    if (rows) {
      uint8_t* image = CheckedImage(rows, m_Info.Sync);
      if (!image) return false;
      for (uint64_t r = 0; r < rows; ++r) std::memmove(image + r * keep, image + r * m_Info.Sync + start, keep);
    }
    m_Info.Width = w;
    m_Info.Sync = static_cast<uint32_t>(keep);
    return AllocateImage();
  }
  if (bitsPerPixel == 24 && m_Info.Order == PIXEL_ORDER) {
    // Cut and packed in one pass: each kept part goes straight to its packed place.
    const uint64_t keep = uint64_t{w} * 3, start = uint64_t{x} * 3;
    if (start + keep > m_Info.Sync) return false;
    if (m_Info.Height && (start != 0 || keep != m_Info.Sync)) {
      uint8_t* image = CheckedImage(m_Info.Height, m_Info.Sync);
      if (!image) return false;
      for (uint64_t r = 0; r < m_Info.Height; ++r) std::memmove(image + r * keep, image + r * m_Info.Sync + start, keep);
    }
    m_Info.Width = w;
    m_Info.Sync = static_cast<uint32_t>(keep);
    return AllocateImage();
  }
  return true;
}

bool COxaImageRaster::ClipVertical(uint32_t y, uint32_t h) {
  if (uint64_t{y} + h > m_Info.Height) return false;
  const uint64_t line = ImageLineBytes(m_Info);
  if (y && h && line) {
    uint8_t* image = CheckedImage(uint64_t{y} + h, line);
    if (!image) return false;
    std::memmove(image, image + y * line, h * line);
  }
  m_Info.Height = h;
  return AllocateImage();
}

bool COxaImageRaster::PackLines() {
  const uint64_t samples = m_Info.Spp == 3 && m_Info.Order == PIXEL_ORDER ? 3 : 1;
  const uint64_t packed = (uint64_t{m_Info.Bps} * m_Info.Width * samples + 7) / 8;
  if (packed > m_Info.Sync) return false;
  const uint64_t rows = uint64_t{m_Info.Height} * (m_Info.Spp == 3 && m_Info.Order == LINE_ORDER ? 3 : 1);
  if (packed < m_Info.Sync && rows) {
    uint8_t* image = CheckedImage(rows, m_Info.Sync);
    if (!image) return false;
    for (uint64_t r = 1; r < rows; ++r) std::memmove(image + r * packed, image + r * m_Info.Sync, packed);
  }
  m_Info.Sync = static_cast<uint32_t>(packed);
  return AllocateImage();
}

bool COxaImageRaster::Invert() {
  const size_t size = GetSize();
  if (size == 0) return true;
  uint8_t* bytes = GetBuffer();
  if (!bytes) return false;
  // 64 bytes a step in four 16-byte vectors, then 8-byte words, then the last bytes.
  using Block = uint64_t __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    Block v[4];
    std::memcpy(v, bytes + i, 64);
    for (Block& b : v) b = ~b;
    std::memcpy(bytes + i, v, 64);
  }
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    word = ~word;
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < size; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
  return true;
}
