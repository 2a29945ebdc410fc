#pragma once
// The three file writers of isis-scan. Each writes one page to an open file descriptor (it does
// not close it) and throws std::runtime_error with the library's words when it cannot.
//
// TIFF (libtiff) keeps the page as the driver gave it: its resolution, photometric and
// compression; a JPEG stream goes in as its one strip. PNG (libpng) and JPEG (libjpeg-turbo) take
// the pixels: a 1-bit page becomes 8-bit gray for JPEG, a JPEG stream is decoded for PNG and kept
// byte for byte for JPEG, and min-is-white data is turned so that 0 is black.

#include <utility>

#include "host/isisscan/PageImage.h"
#include "host/isisscan/ScanOptions.h"

namespace isisscan {

void WriteTiff(int fd, const PageImage& page);
void WritePng(int fd, const PageImage& page);
void WriteJpeg(int fd, const PageImage& page, int quality);

void WritePage(int fd, ImageFormat format, const PageImage& page, int jpegQuality);

// The pixels of a JPEG-compressed page, decoded (8-bit gray or RGB lines); the page unchanged
// when it is not compressed.
PageImage Decoded(const PageImage& page);
// The luma sampling factors of a colour JPEG page's stream (2, 2 for 4:2:0); 1, 1 when it has none.
std::pair<uint16_t, uint16_t> JpegSubsampling(const PageImage& page);

}  // namespace isisscan
