// Pixels to PNG files with libpng: windows as 8-bit RGB, bitmaps with alpha as RGBA.

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/ui/gdi/GdiTable.h"
#include "platform/ui/paint/Paint.h"

namespace platform::ui::paint {

using namespace gdi;

namespace {

// Premultiplied BGRA to straight RGB(A) bytes.
void PngRow(const uint32_t* in, int width, bool alpha, uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = in[x];
    const uint32_t a = p >> 24;
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Undoes the premultiplying, rounded to nearest: alpha 128 and red 64 give (16320 + 64) / 128
    // = 128. Alpha 0 would divide by zero and alpha 255 changes nothing, so both are passed over.
    // The limit catches a colour larger than its alpha, which would not fit in a byte.
    if (alpha && a != 0 && a != 0xFF) {
      r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
    }
    *out++ = uint8_t(r);
    *out++ = uint8_t(g);
    *out++ = uint8_t(b);
    if (alpha) *out++ = uint8_t(a);
  }
}

bool WritePng(const PixelView& view, bool alpha, const char* path) {
  if (path == nullptr || view.pixels == nullptr || view.width <= 0 || view.height <= 0) {
    errno = EINVAL;
    return false;
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  // With no error handlers given, libpng reports an error by jumping to the setjmp below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(view.width) * (alpha ? 4 : 3));
  bool ok = false;
  // A libpng error lands here a second time with a non-zero value and skips the block. `row` is
  // made before this point, so no jump passes over its construction, and `ok` changes only after
  // the last call that can jump.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(view.width), png_uint_32(view.height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < view.height; ++y) {
      // The stride is in bytes and the pointer counts 32-bit pixels, hence the division by 4.
      PngRow(view.pixels + size_t(y) * (view.stride / 4), view.width, alpha, row.data());
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  // Buffered bytes may fail to reach the disk only now, so success needs the flush and the close
  // as well. errno is kept in between because fclose may change it.
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const int saved = errno;
  const bool closed = std::fclose(file) == 0;
  if (!ok) {
    // An encoding error leaves a partial file, which is removed. EIO is set last, since remove may
    // change errno.
    std::remove(path);
    errno = EIO;
    return false;
  }
  if (!flushed || !closed) {
    errno = saved != 0 ? saved : EIO;
    return false;
  }
  return true;
}

}  // namespace


// Writes three bytes a pixel and ignores the top byte, whatever it holds.
bool WritePixelsPng(const PixelView& view, const char* path) {
  try {
    return WritePng(view, false, path);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

bool WriteBitmapPng(HBITMAP bitmap, const char* path) {
  try {
    // Held until the file is written, so the bitmap is looked up and read under one lock.
    std::lock_guard lock(Lock());
    Bitmap* b = GetBitmap(bitmap);
    if (b == nullptr) {
      errno = EBADF;
      return false;
    }
    Upright upright(b);
    // Alpha is written only if some pixel isn't fully opaque; otherwise the file is plain RGB.
    const bool alpha =
        b->alpha && std::any_of(b->pixels.begin(), b->pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
    return WritePng(b->View(), alpha, path);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

bool ReadPngPixels(const char* path, std::vector<uint32_t>* pixels, int* width, int* height) {
  if (path == nullptr || pixels == nullptr || width == nullptr || height == nullptr) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  // At most 2^26 pixels, so 8192x8192 still passes. The product is taken in 64 bits because
  // 65536x65536 would wrap to 0 in 32.
  if (image.width == 0 || image.height == 0 || int64_t(image.width) * image.height > int64_t(1) << 26) {
    png_image_free(&image);
    return false;
  }
  // Premultiplied BGRA is the layout of our pixels on a little-endian machine.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> out;
  try {
    out.resize(size_t(image.width) * image.height);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return false;
  }
  // A row stride of 0 means rows without padding, which is how `out` is sized. No background
  // colour is needed because the format keeps alpha.
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // libpng delivers straight alpha here, so the colours are multiplied by it, rounded to nearest:
  // 200 at alpha 128 becomes (25600 + 127) / 255 = 100. Alpha 0 turns the whole pixel to 0.
  for (uint32_t& p : out) {
    const uint32_t a = p >> 24;
    if (a == 0xFF) continue;
    const auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    p = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
  }
  *pixels = std::move(out);
  *width = int(image.width);
  *height = int(image.height);
  return true;
}

}  // namespace platform::ui::paint
