// TIFF through libtiff: the page as the driver gave it, in strips of about 64 KB (one strip for a
// JPEG stream, whose colour page is stored as YCbCr with the stream's own subsampling).

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/isisscan/PageWriters.h"

namespace isisscan {

namespace {

constexpr uint64_t kStripBytes = 64 * 1024;

thread_local std::string t_tiffError;

void OnTiffError(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  t_tiffError = std::string(module ? module : "libtiff") + ": " + text;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + (t_tiffError.empty() ? "" : " (" + t_tiffError + ")"));
}

}  // namespace

void WriteTiff(int fd, const PageImage& page) {
  t_tiffError.clear();
  TIFFSetErrorHandler(OnTiffError);
  TIFFSetWarningHandler(nullptr);
  const int own = dup(fd);
  if (own < 0) Fail("cannot write the TIFF file");
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFFdOpen(own, "page", "w"));
  if (!tiff) {
    close(own);
    Fail("cannot start the TIFF file");
  }
  TIFF* t = tiff.get();
  const bool jpeg = page.Jpeg();
  int32_t photometric = page.photometric;
  if (jpeg && page.samplesPerPixel == 3) photometric = PHOTOMETRIC_YCBCR;
  const uint64_t stripRows = std::min<uint64_t>(page.length, kStripBytes / page.LineBytes());
  const uint32_t rowsPerStrip = jpeg ? page.length : static_cast<uint32_t>(std::max<uint64_t>(1, stripRows));
  bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width) && TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.length) &&
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample) &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
            TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  if (page.xResolution > 0 && page.yResolution > 0) {
    ok = ok && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
         TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.xResolution)) &&
         TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.yResolution));
  }
  if (jpeg) {
    // The stream goes in untouched: libtiff's JPEG codec is not asked to encode.
    ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    if (ok && photometric == PHOTOMETRIC_YCBCR) {
      const auto [h, v] = JpegSubsampling(page);
      ok = TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, h, v);
    }
    if (!ok) Fail("cannot describe the TIFF page");
    if (TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(page.data.data()), static_cast<tmsize_t>(page.data.size())) < 0) {
      Fail("cannot write the TIFF page");
    }
  } else {
    ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (!ok) Fail("cannot describe the TIFF page");
    const uint64_t stripBytes = page.LineBytes() * rowsPerStrip;
    uint32_t strip = 0;
    for (uint64_t at = 0; at < page.data.size(); at += stripBytes, ++strip) {
      const uint64_t n = std::min<uint64_t>(stripBytes, page.data.size() - at);
      if (TIFFWriteEncodedStrip(t, strip, const_cast<uint8_t*>(page.data.data() + at), static_cast<tmsize_t>(n)) < 0) {
        Fail("cannot write the TIFF page");
      }
    }
  }
  if (!TIFFFlush(t)) Fail("cannot finish the TIFF file");
}

}  // namespace isisscan
