/*
 * Turns a TIFF, PNG or JPEG file into one ReadBack layout, rows from the top with samples
 * interleaved, and measures lines in the result. ReadImage picks the reader by extension. Each
 * reader takes the size and format from the header first, sizes the pixels from them and then
 * decodes. ok is set only once the decoding has run to its end; the failures a reader detects
 * leave it false and put the reason in problem.
 */
#include "tests/isisscan/ImageReaders.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace scantest {

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// 8-bit samples of a packed line (1 or 8 bits), turned when min is white.
void Unpack(const uint8_t* line, uint32_t samples, uint32_t bits, bool turn, uint8_t* out) {
  // Bits are taken from the high end of each byte: sample 10 is bit 5 of byte 1. A 1-bit line
  // starting with 0xA0 gives 255, 0, 255, 0, and with turn 0, 255, 0, 255.
  for (uint32_t i = 0; i < samples; ++i) {
    uint8_t v = bits == 1 ? ((line[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0) : line[i];
    out[i] = turn ? static_cast<uint8_t>(255 - v) : v;
  }
}

}  // namespace

ReadBack ReadTiff(const std::filesystem::path& file) {
  ReadBack r;
  // The handler is global to libtiff, so warnings stay off for the whole process after the first
  // call; errors are still reported.
  TIFFSetWarningHandler(nullptr);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.c_str(), "r"), [](TIFF* t) {
    if (t) TIFFClose(t);
  });
  if (!tiff) {
    r.problem = "libtiff cannot open it";
    return r;
  }
  TIFF* t = tiff.get();
  uint16_t bits = 1, samples = 1, unit = RESUNIT_INCH;
  float xres = 0, yres = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.length);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &r.compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  // A file that counts in centimetres, or lacks either resolution, keeps 0 for both, so these
  // fields are always per inch when set.
  if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres) &&
      unit == RESUNIT_INCH) {
    r.xResolution = xres;
    r.yResolution = yres;
  }
  r.bitsPerSample = bits;
  r.samplesPerPixel = samples;
  if (r.compression == COMPRESSION_JPEG) {
    // Decoded to RGB by libtiff, whatever the stream's colour space.
    if (samples == 3) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  const tmsize_t lineBytes = TIFFScanlineSize(t);
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  r.pixels.resize(uint64_t{r.width} * r.length * samples);
  const bool turn = r.photometric == PHOTOMETRIC_MINISWHITE;
  if (r.compression == COMPRESSION_JPEG) {
    std::vector<uint32_t> rgba(uint64_t{r.width} * r.length);
    // Asks for the top-left origin because libtiff's plain RGBA read puts the bottom row first. A
    // one-sample JPEG page skips this and is read by scanlines below.
    if (samples == 3 && !TIFFReadRGBAImageOriented(t, r.width, r.length, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
      r.problem = "libtiff cannot decode the JPEG page";
      return r;
    }
    if (samples == 3) {
      // Each raster word packs four channels, so the TIFFGet macros pick out red, green and blue,
      // and alpha is dropped.
      for (uint64_t i = 0; i < rgba.size(); ++i) {
        r.pixels[3 * i] = static_cast<uint8_t>(TIFFGetR(rgba[i]));
        r.pixels[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(rgba[i]));
        r.pixels[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(rgba[i]));
      }
      r.ok = true;
      return r;
    }
  }
  for (uint32_t y = 0; y < r.length; ++y) {
    if (TIFFReadScanline(t, line.data(), y) < 0) {
      r.problem = "libtiff cannot read line " + std::to_string(y);
      return r;
    }
    // The row offset is computed in 64 bits, so a large page does not wrap it.
    Unpack(line.data(), r.width * samples, bits, turn, &r.pixels[uint64_t{y} * r.width * samples]);
  }
  r.ok = true;
  return r;
}

ReadBack ReadPng(const std::filesystem::path& file) {
  ReadBack r;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
  if (!f) {
    r.problem = "cannot open it";
    return r;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error callback given, libpng reports a fatal error by jumping back here, so this must
  // be set before the first read call. The file handle was made earlier and is closed by the
  // return.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    r.problem = "libpng cannot read it";
    return r;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  r.width = png_get_image_width(png, info);
  r.length = png_get_image_height(png, info);
  r.samplesPerPixel = png_get_channels(png, info);
  r.bitsPerSample = png_get_bit_depth(png, info);
  r.pixels.resize(uint64_t{r.width} * r.length * r.samplesPerPixel);
  png_uint_32 xppm = png_get_x_pixels_per_meter(png, info), yppm = png_get_y_pixels_per_meter(png, info);
  // PNG stores pixels per metre as whole numbers, so 300 dpi kept as 11811 comes back as 299.9994;
  // compare with a tolerance. A file without this entry gives 0.
  r.xResolution = xppm * 0.0254;
  r.yResolution = yppm * 0.0254;
  // Scales small grey samples to the full range, a 1-bit 1 becoming 255. bitsPerSample keeps the
  // file's own depth, and png_read_update_info must follow for the change to apply to the rows.
  if (r.bitsPerSample < 8) png_set_expand_gray_1_2_4_to_8(png);
  png_read_update_info(png, info);
  for (uint32_t y = 0; y < r.length; ++y) {
    png_read_row(png, &r.pixels[uint64_t{y} * r.width * r.samplesPerPixel], nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  r.ok = true;
  return r;
}

ReadBack ReadJpeg(const std::filesystem::path& file) {
  ReadBack r;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
  if (!f) {
    r.problem = "cannot open it";
    return r;
  }
  struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf at;
  } errors{};
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&errors.manager);
  // libjpeg's own error_exit ends the process, so it is replaced by a jump. The cast from the
  // manager back to Errors holds only while manager is the first member.
  errors.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->at, 1); };
  if (setjmp(errors.at) != 0) {
    jpeg_destroy_decompress(&info);
    r.problem = "libjpeg cannot read it";
    return r;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f.get());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  r.width = info.output_width;
  r.length = info.output_height;
  r.samplesPerPixel = static_cast<uint32_t>(info.output_components);
  r.bitsPerSample = 8;
  // Unit 1 is dots per inch; with any other unit the resolutions stay 0.
  if (info.density_unit == 1) {
    r.xResolution = info.X_density;
    r.yResolution = info.Y_density;
  }
  r.pixels.resize(uint64_t{r.width} * r.length * r.samplesPerPixel);
  // libjpeg advances output_scanline with each row read, which moves both the loop and the target
  // row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &r.pixels[uint64_t{info.output_scanline} * r.width * r.samplesPerPixel];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  r.ok = true;
  return r;
}

// The comparison is case-sensitive, and any extension not named here goes to the TIFF reader.
ReadBack ReadImage(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".png") return ReadPng(file);
  if (extension == ".jpg" || extension == ".jpeg") return ReadJpeg(file);
  return ReadTiff(file);
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, hence the sort. It goes by characters, so page-10.png comes
  // before page-2.png.
  std::sort(names.begin(), names.end());
  return names;
}

// A mean of positions weighted by darkness: levels 35 at 100 and 135 at 101 weigh 200 and 100,
// giving 100.33. At does not check bounds, so the whole search area must lie inside the image,
// with at least 12 pixels on either side of at.
double InkCentre(const ReadBack& b, bool alongX, uint32_t at, double near, int32_t reach) {
  constexpr int32_t kBand = 12;
  double sum = 0, weight = 0;
  for (int32_t q = -kBand; q <= kBand; ++q) {
    for (int32_t p = int32_t(near) - reach; p <= int32_t(near) + reach; ++p) {
      const uint32_t x = alongX ? at + q : uint32_t(p), y = alongX ? uint32_t(p) : at + q;
      int level = 255;
      // The darkest channel counts, so a coloured line is ink too, while levels of 235 and above
      // weigh nothing and keep near-white paper out of the mean.
      for (uint32_t k = 0; k < b.samplesPerPixel; ++k) level = std::min(level, int(b.At(x, y, k)));
      const double ink = std::max(0, 235 - level);
      sum += ink * p;
      weight += ink;
    }
  }
  return weight > 0 ? sum / weight : -1;
}

}  // namespace scantest
