// JPEG through libjpeg-turbo: a JPEG page keeps its stream; other pages are encoded at the quality
// asked, 1-bit and min-is-white pages as 8-bit gray with 0 black. Also the decoder the PNG writer
// uses for JPEG pages. libjpeg reports errors by a jump out of its error handler; nothing with a
// destructor lives between the setjmp and the library's calls.

#include <unistd.h>

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/isisscan/PageWriters.h"
#include "host/isisscan/PixelRows.h"

namespace isisscan {

namespace {

struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf at{};
  char message[JMSG_LENGTH_MAX] = "";
};

void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->at, 1);
}

jpeg_error_mgr* Install(JpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->error_exit = OnJpegError;
  manager->output_message = [](j_common_ptr) {};
  return manager;
}

void WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("cannot write the JPEG file: ") + std::strerror(errno));
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Encodes into memory (the file is written whole afterwards, so a failed encoding leaves nothing
// half-written through a FILE the library owns).
std::vector<uint8_t> Encode(const PageImage& page, int quality) {
  JpegErrors errors;
  jpeg_compress_struct info{};
  info.err = Install(errors);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  PixelRows rows(page);
  if (setjmp(errors.at) != 0) {
    jpeg_destroy_compress(&info);
    std::free(out);
    throw std::runtime_error(std::string("cannot encode the JPEG page: ") + errors.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = page.width;
  info.image_height = page.length;
  info.input_components = static_cast<int>(page.samplesPerPixel);
  info.in_color_space = page.samplesPerPixel == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (page.xResolution > 0 && page.yResolution > 0) {
    info.density_unit = 1;  // dots per inch
    info.X_density = static_cast<UINT16>(std::min(page.xResolution + 0.5, 65535.0));
    info.Y_density = static_cast<UINT16>(std::min(page.yResolution + 0.5, 65535.0));
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows.Row8(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

}  // namespace

void WriteJpeg(int fd, const PageImage& page, int quality) {
  if (page.Jpeg()) {
    WriteAll(fd, page.data.data(), page.data.size());
    return;
  }
  const std::vector<uint8_t> bytes = Encode(page, quality);
  WriteAll(fd, bytes.data(), bytes.size());
}

PageImage Decoded(const PageImage& page) {
  if (!page.Jpeg()) return page;
  PageImage out;
  out.xResolution = page.xResolution;
  out.yResolution = page.yResolution;
  out.bitsPerSample = 8;
  JpegErrors errors;
  jpeg_decompress_struct info{};
  info.err = Install(errors);
  if (setjmp(errors.at) != 0) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error(std::string("cannot decode the page's JPEG stream: ") + errors.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, page.data.data(), static_cast<unsigned long>(page.data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = info.num_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  const uint64_t lineBytes = uint64_t{info.output_width} * info.output_components;
  if (info.output_width != page.width || info.output_height != page.length) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("the page's JPEG stream is " + std::to_string(info.output_width) + " x " +
                             std::to_string(info.output_height) + ", not the page announced");
  }
  out.data.resize(lineBytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.data.data() + lineBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  out.width = info.output_width;
  out.length = info.output_height;
  out.samplesPerPixel = static_cast<uint32_t>(info.output_components);
  out.photometric = out.samplesPerPixel == 3 ? kPhotometricRgb : kPhotometricMinIsBlack;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

std::pair<uint16_t, uint16_t> JpegSubsampling(const PageImage& page) {
  JpegErrors errors;
  jpeg_decompress_struct info{};
  info.err = Install(errors);
  std::pair<uint16_t, uint16_t> factors{1, 1};
  if (setjmp(errors.at) == 0) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, page.data.data(), static_cast<unsigned long>(page.data.size()));
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.num_components == 3) {
      factors = {static_cast<uint16_t>(info.comp_info[0].h_samp_factor),
                 static_cast<uint16_t>(info.comp_info[0].v_samp_factor)};
    }
  }
  jpeg_destroy_decompress(&info);
  return factors;
}

}  // namespace isisscan
