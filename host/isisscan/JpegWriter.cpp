// JPEG through libjpeg-turbo: a JPEG page keeps its stream; other pages are encoded at the quality
// asked, 1-bit and min-is-white pages as 8-bit gray with 0 black. Also the decoder the PNG writer
// uses for JPEG pages. libjpeg reports errors by a jump out of its error handler; nothing with a
// destructor lives between the setjmp and the library's calls.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/isisscan/JpegLibrary.h"
#include "host/isisscan/PageWriters.h"
#include "host/isisscan/PixelRows.h"

namespace isisscan {

namespace {

// The manager must stay the first member: libjpeg hands back only a pointer to it, and OnJpegError
// casts that pointer to the whole struct.
struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf at{};
  char message[JMSG_LENGTH_MAX] = "";
};

// libjpeg expects error_exit not to return. The text is formatted first, while info is still
// intact; the 1 then makes setjmp return again with a non-zero value, which takes the caller to
// its cleanup.
void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->at, 1);
}

// StdError fills in the default handlers, so the two replacements must come after it. The default
// error_exit would end the process, and the default output_message would print to stderr.
jpeg_error_mgr* Install(const JpegLibrary& jpeg, JpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg.StdError(&errors.manager);
  manager->error_exit = OnJpegError;
  manager->output_message = [](j_common_ptr) {};
  return manager;
}

// write may take only part of the data: if 4 of 10 bytes go out, the loop continues with the other
// 6. An interrupted call is repeated.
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
  const JpegLibrary& jpeg = Jpeg();
  JpegErrors errors;
  // Zeroed, so that the cleanup can destroy it even if CreateCompress itself fails: libjpeg skips
  // an object that has no memory manager yet.
  jpeg_compress_struct info{};
  info.err = Install(jpeg, errors);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  PixelRows rows(page);
  if (setjmp(errors.at) != 0) {
    jpeg.DestroyCompress(&info);
    std::free(out);
    throw std::runtime_error(std::string("cannot encode the JPEG page: ") + errors.message);
  }
  jpeg.CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
  jpeg.MemDest(&info, &out, &outSize);
  info.image_width = page.width;
  info.image_height = page.length;
  info.input_components = static_cast<int>(page.samplesPerPixel);
  info.in_color_space = page.samplesPerPixel == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // SetDefaults reads in_color_space, so that is set first; it also resets the quality tables and
  // the density, so those are set after it.
  jpeg.SetDefaults(&info);
  jpeg.SetQuality(&info, quality, TRUE);
  if (page.xResolution > 0 && page.yResolution > 0) {
    info.density_unit = 1;  // dots per inch
    // Adding 0.5 rounds to the nearest whole number, and the cap keeps the value within 16 bits:
    // 299.7 becomes 300, 70000 becomes 65535.
    info.X_density = static_cast<UINT16>(std::min(page.xResolution + 0.5, 65535.0));
    info.Y_density = static_cast<UINT16>(std::min(page.yResolution + 0.5, 65535.0));
  }
  jpeg.StartCompress(&info, TRUE);
  // WriteScanlines advances next_scanline. One row goes in at a time because Row8 may reuse its
  // buffer on the next call.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows.Row8(info.next_scanline));
    jpeg.WriteScanlines(&info, &row, 1);
  }
  jpeg.FinishCompress(&info);
  jpeg.DestroyCompress(&info);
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
  const JpegLibrary& jpeg = Jpeg();
  JpegErrors errors;
  jpeg_decompress_struct info{};
  info.err = Install(jpeg, errors);
  if (setjmp(errors.at) != 0) {
    jpeg.DestroyDecompress(&info);
    throw std::runtime_error(std::string("cannot decode the page's JPEG stream: ") + errors.message);
  }
  jpeg.CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
  jpeg.MemSrc(&info, page.data.data(), static_cast<unsigned long>(page.data.size()));
  jpeg.ReadHeader(&info, TRUE);
  // ReadHeader picks a default output colour space, so this choice has to come after it, and
  // before StartDecompress, which sets up the conversion.
  info.out_color_space = info.num_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg.StartDecompress(&info);
  const uint64_t lineBytes = uint64_t{info.output_width} * info.output_components;
  // StartDecompress has set the output size by now. Checking it before the resize keeps the buffer
  // to the announced geometry.
  if (info.output_width != page.width || info.output_height != page.length) {
    jpeg.DestroyDecompress(&info);
    throw std::runtime_error("the page's JPEG stream is " + std::to_string(info.output_width) + " x " +
                             std::to_string(info.output_height) + ", not the page announced");
  }
  out.data.resize(lineBytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.data.data() + lineBytes * info.output_scanline;
    jpeg.ReadScanlines(&info, &row, 1);
  }
  out.width = info.output_width;
  out.length = info.output_height;
  // compression keeps its default of none, so the result passes PageProblem as plain lines: 100
  // RGB pixels give 300 bytes a line here and in LineBytes().
  out.samplesPerPixel = static_cast<uint32_t>(info.output_components);
  out.photometric = out.samplesPerPixel == 3 ? kPhotometricRgb : kPhotometricMinIsBlack;
  jpeg.FinishDecompress(&info);
  jpeg.DestroyDecompress(&info);
  return out;
}

// Reads the header only. A stream libjpeg rejects gives 1, 1 instead of an exception. factors
// changes only after the last library call in the block, so a jump cannot leave it half set, and
// both paths meet at DestroyDecompress.
std::pair<uint16_t, uint16_t> JpegSubsampling(const PageImage& page) {
  const JpegLibrary& jpeg = Jpeg();
  JpegErrors errors;
  jpeg_decompress_struct info{};
  info.err = Install(jpeg, errors);
  std::pair<uint16_t, uint16_t> factors{1, 1};
  if (setjmp(errors.at) == 0) {
    jpeg.CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    jpeg.MemSrc(&info, page.data.data(), static_cast<unsigned long>(page.data.size()));
    if (jpeg.ReadHeader(&info, TRUE) == JPEG_HEADER_OK && info.num_components == 3) {
      factors = {static_cast<uint16_t>(info.comp_info[0].h_samp_factor),
                 static_cast<uint16_t>(info.comp_info[0].v_samp_factor)};
    }
  }
  jpeg.DestroyDecompress(&info);
  return factors;
}

}  // namespace isisscan
