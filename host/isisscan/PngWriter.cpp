// PNG through libpng: 1-bit gray, 8-bit gray or RGB with the resolution in pHYs; JPEG pages are
// decoded first. libpng reports errors by a jump out of its error handler.

#include <png.h>
#include <zlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/isisscan/PageWriters.h"
#include "host/isisscan/PixelRows.h"

namespace isisscan {

namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;

struct PngSink {
  int fd;
  int error = 0;
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp text) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", text);
  png_longjmp(png, 1);
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  while (size > 0) {
    const ssize_t n = write(sink->fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->error = errno ? errno : EIO;
      png_error(png, "write failed");
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WritePixels(int fd, const PageImage& page) {
  PngSink sink{.fd = fd};
  PixelRows rows(page);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, nullptr);
  if (!png) throw std::runtime_error("cannot start the PNG file");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    throw std::runtime_error(std::string("cannot write the PNG file: ") +
                             (sink.error ? std::strerror(sink.error) : sink.message));
  }
  png_set_write_fn(png, &sink, OnPngWrite, nullptr);
  // Scans carry sensor noise, which row filters and deeper searches barely shrink. Measured on
  // A4 300 dpi sides: the fastest level without filtering writes colour 5 to 12 times faster than
  // libpng's defaults, the file between 27 % smaller (halftone) and 20 % larger (text). Gray sides
  // come out faster and 6 to 13 % smaller still with run-length matches only, which would make
  // colour photographs and halftones 40 to 55 % larger; the up filter helps neither.
  png_set_compression_level(png, 1);
  if (page.samplesPerPixel == 1 && page.bitsPerSample == 8) png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, page.width, page.length, static_cast<int>(page.bitsPerSample),
               page.samplesPerPixel == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (page.xResolution > 0 && page.yResolution > 0) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(page.xResolution * kInchesPerMetre)),
                 static_cast<png_uint_32>(std::lround(page.yResolution * kInchesPerMetre)), PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < page.length; ++y) png_write_row(png, rows.Row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

void WritePng(int fd, const PageImage& page) {
  if (page.Jpeg()) {
    WritePixels(fd, Decoded(page));
  } else {
    WritePixels(fd, page);
  }
}

}  // namespace isisscan
