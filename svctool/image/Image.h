#pragma once
// An image record: a header that describes the pixels and the memory that holds them. Records
// move between the tool's threads and the adjustment code; TakeFrom hands the memory over without
// copying.
//
// One reading of the bytes-per-line word everywhere: the bytes of one plane's line when the plane
// order is 1 (planes one after the other in each line), of the whole line when it is 0. A line then
// takes GetLinePitch bytes, and an image's memory holds pitch x height bytes. Pixel addresses, the
// column read and the bitmap writer never reach past the memory: what does not fit is refused.

#include <cstdint>
#include <filesystem>

#include "svctool/image/ImageMemory.h"

// The image header. The data word is a pointer of the machine's width, so the header's size word
// holds this structure's real size.
struct tagOXAIMAGEINFO2 {
  uint32_t size = sizeof(tagOXAIMAGEINFO2);
  uint8_t* data = nullptr;
  uint32_t reserved2 = 0;
  uint32_t reserved3 = 0;
  uint32_t width = 0;          // pixels
  uint32_t height = 0;         // lines
  uint32_t bytesPerLine = 0;   // of one plane when the plane order is 1
  uint32_t bufferSize = 0;     // bytes of the memory in use
  uint32_t bitsPerSample = 0;  // 1, 4, 8, 16
  uint32_t samplesPerPixel = 0;  // 1 gray or black-and-white, 3 colour
  uint32_t planeOrder = 1;     // 0: the samples of a pixel side by side; 1: a line's planes one after another
  uint32_t xResolution = 0;    // dots per inch
  uint32_t yResolution = 0;
  uint32_t reserved13[4] = {};
};

class CImage : public tagOXAIMAGEINFO2 {
 public:
  CImage() = default;
  virtual ~CImage() = default;
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // Frees what it holds and makes an image of this format, its memory pitch x height bytes. The
  // resolutions stay 0. False when the memory cannot be had or the size does not fit 32 bits.
  bool Create(uint32_t width, uint32_t bytesPerLine, uint32_t height, uint32_t bitsPerSample,
              uint32_t samplesPerPixel, uint32_t planeOrder);
  // Create with the other's format and height, then its invert flag and resolutions.
  bool CreateLike(const CImage& other);
  // Sizes the memory; the header's data and buffer-size words follow it.
  bool Allocate(uint32_t count);
  // Releases the memory; the header goes back to that of an empty image.
  void Free();
  // Empty header, no memory, invert flag 0.
  void Reset();
  // Takes the other's memory, header and invert flag; the other is left empty.
  void TakeFrom(CImage& other);
  // y = -1: both resolutions x.
  void SetResolution(uint32_t x, int64_t y = -1);
  // Bytes from one line to the next: -1 for a plane order other than 0 and 1.
  int64_t GetLinePitch() const;
  // The byte at column x (a byte offset into the line) of line y; null when that is not in the
  // memory.
  uint8_t* GetPixelAddress(uint32_t x, uint32_t y) const;
  // An 8-bit gray image's column x, top to bottom, into `memory` (sized to the height). False for
  // other images, a column outside the lines, or when the memory cannot be had (`memory` is then
  // as it was).
  bool GetColumn(CImageMemory& memory, uint32_t x) const;
  // Writes the image as a Windows bitmap (1, 4, 8 or 24 bits per pixel), replacing the file whole.
  bool SaveBmp(const std::filesystem::path& path) const;

  bool GetInvert() const { return m_Invert != 0; }
  void SetInvert(bool invert) { m_Invert = invert ? 1 : 0; }
  CImageMemory& Memory() { return m_Memory; }
  const CImageMemory& Memory() const { return m_Memory; }

 private:
  void SyncMemoryWords();

  CImageMemory m_Memory;
  int32_t m_Invert = 0;
};
