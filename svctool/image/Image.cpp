/*
 * Keeps an image header and the pixel memory behind it in step: the size is worked out from the
 * header's format, the memory is allocated to match, and its address and size are copied back into
 * the header. Create builds an image that way, TakeFrom moves one between records, and the pixel
 * readers check against the memory's own size, not the header's word.
 */
#include "svctool/image/Image.h"

#include <algorithm>

// The header words are copies, so a method that changes m_Memory must call this or clear the
// header; otherwise data may point into a freed block.
void CImage::SyncMemoryWords() {
  data = m_Memory.GetData();
  bufferSize = m_Memory.GetSize();
}

void CImage::Reset() {
  m_Memory.Release();
  static_cast<tagOXAIMAGEINFO2&>(*this) = tagOXAIMAGEINFO2{};
  m_Invert = 0;
}

void CImage::Free() {
  m_Memory.Release();
  static_cast<tagOXAIMAGEINFO2&>(*this) = tagOXAIMAGEINFO2{};
}

bool CImage::Create(uint32_t w, uint32_t bpl, uint32_t h, uint32_t bits, uint32_t spp, uint32_t order) {
  Free();
  width = w;
  bytesPerLine = bpl;
  height = h;
  bitsPerSample = bits;
  samplesPerPixel = spp;
  planeOrder = order;
  const int64_t pitch = GetLinePitch();
  const uint64_t bytes = pitch < 0 ? 0 : static_cast<uint64_t>(pitch) * h;
  if (pitch < 0 || bytes > UINT32_MAX || !Allocate(static_cast<uint32_t>(bytes))) {
    Free();
    return false;
  }
  return true;
}

bool CImage::CreateLike(const CImage& other) {
  // Create frees first, so an image made like itself would lose its pixels and resolutions.
  if (&other == this) return true;
  if (!Create(other.width, other.bytesPerLine, other.height, other.bitsPerSample, other.samplesPerPixel,
              other.planeOrder)) {
    return false;
  }
  m_Invert = other.m_Invert;
  xResolution = other.xResolution;
  yResolution = other.yResolution;
  return true;
}

bool CImage::Allocate(uint32_t count) {
  const bool done = m_Memory.Allocate(count);
  SyncMemoryWords();
  return done && m_Memory.GetSize() == count;
}

void CImage::TakeFrom(CImage& other) {
  if (&other == this) return;
  m_Memory.TakeFrom(other.m_Memory);
  static_cast<tagOXAIMAGEINFO2&>(*this) = static_cast<const tagOXAIMAGEINFO2&>(other);
  m_Invert = other.m_Invert;
  SyncMemoryWords();
  // The block already belongs to this image, so Reset releases nothing here and just clears the
  // other's header and flag.
  other.Reset();
}

void CImage::SetResolution(uint32_t x, int64_t y) {
  xResolution = x;
  yResolution = y == -1 ? x : static_cast<uint32_t>(y);
}

// With 3 samples and 1000 bytes per line the pitch is 1000 for order 0 and 3000 for order 1.
int64_t CImage::GetLinePitch() const {
  if (planeOrder == 0) return bytesPerLine;
  if (planeOrder == 1) return static_cast<int64_t>(samplesPerPixel) * bytesPerLine;
  return -1;
}

uint8_t* CImage::GetPixelAddress(uint32_t x, uint32_t y) const {
  const int64_t pitch = GetLinePitch();
  if (pitch <= 0 || !m_Memory.GetData() || y >= height || x >= pitch) return nullptr;
  const uint64_t at = static_cast<uint64_t>(y) * static_cast<uint64_t>(pitch) + x;
  if (at >= m_Memory.GetSize()) return nullptr;
  return m_Memory.GetData() + at;
}

bool CImage::GetColumn(CImageMemory& memory, uint32_t x) const {
  if (bitsPerSample != 8 || samplesPerPixel != 1 || x >= bytesPerLine || x >= width) return false;
  // The last line has the highest address, so this one check covers the whole column.
  if (height > 0 && !GetPixelAddress(x, height - 1)) return false;
  if (!memory.Allocate(height)) return false;
  const auto pitch = static_cast<size_t>(GetLinePitch());
  const uint8_t* from = m_Memory.GetData() + x;
  uint8_t* to = memory.GetData();
  for (uint32_t y = 0; y < height; ++y, from += pitch) to[y] = *from;
  return true;
}
