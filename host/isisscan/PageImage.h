#pragma once
// One side as the driver delivered it: its data and the image the driver announced for it after
// the page start (the standard tags), which the writers put into the file.
//
// Uncompressed data is lines of whole bytes, pixels interleaved (one plane), 1, 8 or 16 bits a
// sample, the first pixel in a byte's high bits. JPEG-compressed data (compression 6 or 7) is one
// JPEG stream.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/PageAllocator.h"

namespace isisscan {

// TIFF's numbering, which the ISIS tags share.
enum : int32_t {
  kCompressionNone = 1,
  kCompressionOldJpeg = 6,
  kCompressionJpeg = 7,
  kPhotometricMinIsWhite = 0,
  kPhotometricMinIsBlack = 1,
  kPhotometricRgb = 2,
};

// A page's bytes, in page memory kept for the process: a buffer made again for each side or batch
// takes memory already faulted in. Growing does not clear.
using PageBytes = std::vector<uint8_t, platform::memory::PageAllocator<uint8_t>>;

struct PageImage {
  uint32_t width = 0, length = 0;  // pixels, lines
  uint32_t bitsPerSample = 8, samplesPerPixel = 1;
  double xResolution = 0, yResolution = 0;  // dots per inch
  int32_t photometric = kPhotometricMinIsBlack;
  int32_t compression = kCompressionNone;
  PageBytes data;

  bool Jpeg() const { return compression == kCompressionJpeg || compression == kCompressionOldJpeg; }
  uint64_t LineBytes() const { return (uint64_t{width} * bitsPerSample * samplesPerPixel + 7) / 8; }
};

// Why the writers cannot take the page (geometry that does not match its data, a depth they do
// not know); nothing when they can.
std::optional<std::string> PageProblem(const PageImage& page);
// The same for a page whose `bytes` went elsewhere as they arrived (its `data` is not looked at).
std::optional<std::string> PageProblem(const PageImage& page, uint64_t bytes);

}  // namespace isisscan
