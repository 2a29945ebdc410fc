// Test pages as JPEG streams that libjpeg writes, for the JPEG page tests.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace jpegtest {

// Sample of a test page at (x, y, sample): smooth, so that a high quality keeps it within a few levels.
inline uint8_t Level(int32_t x, int32_t y, int32_t s) {
  return static_cast<uint8_t>((x * 2 + y * 3 + s * 40) & 0xFF);
}

struct EncodeSpec {
  int32_t width = 40;
  int32_t height = 24;
  int32_t samples = 1;
  int32_t restart = 0;  // MCUs per restart interval (0: none)
  bool jfif = true;
  int quality = 95;
  int32_t dpi = 72;
};

inline std::vector<uint8_t> Encode(const EncodeSpec& e) {
  using Bytes = std::vector<uint8_t>;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(e.width);
  info.image_height = static_cast<JDIMENSION>(e.height);
  info.input_components = e.samples;
  info.in_color_space = e.samples == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, e.quality, TRUE);
  info.write_JFIF_header = e.jfif ? TRUE : FALSE;
  info.density_unit = 1;
  info.X_density = info.Y_density = static_cast<UINT16>(e.dpi);
  info.restart_interval = static_cast<unsigned int>(e.restart);
  jpeg_start_compress(&info, TRUE);
  Bytes line(static_cast<size_t>(e.width * e.samples));
  while (info.next_scanline < info.image_height) {
    const auto y = static_cast<int32_t>(info.next_scanline);
    for (int32_t x = 0; x < e.width; ++x) {
      for (int32_t s = 0; s < e.samples; ++s) line[static_cast<size_t>(x * e.samples + s)] = Level(x, y, s);
    }
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes stream(out, out + size);
  free(out);
  return stream;
}

}  // namespace jpegtest
