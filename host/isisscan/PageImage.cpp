/*
 * Checks that a page's geometry, depth and data size fit what the writers take, and passes a page
 * to the writer of the chosen format.
 */
#include "host/isisscan/PageImage.h"

#include "host/isisscan/PageWriters.h"

namespace isisscan {

std::optional<std::string> PageProblem(const PageImage& page) { return PageProblem(page, page.data.size()); }

std::optional<std::string> PageProblem(const PageImage& page, uint64_t bytes) {
  if (page.width == 0 || page.length == 0) return "the page has no pixels";
  if (page.samplesPerPixel != 1 && page.samplesPerPixel != 3) {
    return std::to_string(page.samplesPerPixel) + " samples a pixel are not written";
  }
  // 8 bits go with 1 or 3 samples, 1 bit with a single sample only, so 16-bit data is refused
  // here.
  if (page.bitsPerSample != 8 && !(page.bitsPerSample == 1 && page.samplesPerPixel == 1)) {
    return std::to_string(page.bitsPerSample) + " bits a sample are not written";
  }
  // A compressed stream's length cannot be derived from the geometry, so it only has to be
  // non-empty.
  if (page.Jpeg()) {
    if (bytes == 0) return "the page's JPEG stream is empty";
    return std::nullopt;
  }
  if (page.compression != kCompressionNone) {
    return "compression " + std::to_string(page.compression) + " is not written";
  }
  // 10 pixels of 1 bit take 2 bytes a line, so 3 lines must be exactly 6 bytes.
  if (bytes != page.LineBytes() * page.length) {
    return std::to_string(bytes) + " bytes are not " + std::to_string(page.length) + " lines of " +
           std::to_string(page.LineBytes());
  }
  return std::nullopt;
}

void WritePage(int fd, ImageFormat format, const PageImage& page, int jpegQuality) {
  switch (format) {
    case ImageFormat::Tiff:
      WriteTiff(fd, page);
      return;
    case ImageFormat::Png:
      WritePng(fd, page);
      return;
    case ImageFormat::Jpeg:
      WriteJpeg(fd, page, jpegQuality);
      return;
  }
}

}  // namespace isisscan
