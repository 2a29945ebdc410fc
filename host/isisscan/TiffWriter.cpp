// TIFF through libtiff: the page as the driver gave it, in strips of about 64 KB (one strip for a
// JPEG stream, whose colour page is stored as YCbCr with the stream's own subsampling). Lines of
// whole bytes are written a strip at a time as they arrive, so that no page is ever held whole.

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/isisscan/PageWriters.h"
#include "host/isisscan/TiffLibrary.h"

namespace isisscan {

namespace {

constexpr uint64_t kStripBytes = 64 * 1024;

thread_local std::string t_tiffError;

void OnTiffError(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  t_tiffError = std::string(module ? module : "libtiff") + ": " + text;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + (t_tiffError.empty() ? "" : " (" + t_tiffError + ")"));
}

// A TIFF on `fd` described as `page` in strips of `rowsPerStrip` lines, its fields set.
std::unique_ptr<TIFF, TiffStream::Closer> StartTiff(int fd, const PageImage& page, uint32_t length, uint32_t rowsPerStrip) {
  t_tiffError.clear();
  const TiffLibrary& lib = Tiff();
  lib.SetErrorHandler(OnTiffError);
  lib.SetWarningHandler(nullptr);
  const int own = dup(fd);
  if (own < 0) Fail("cannot write the TIFF file");
  std::unique_ptr<TIFF, TiffStream::Closer> tiff(lib.FdOpen(own, "page", "w"));
  if (!tiff) {
    close(own);
    Fail("cannot start the TIFF file");
  }
  TIFF* t = tiff.get();
  int32_t photometric = page.photometric;
  if (page.Jpeg() && page.samplesPerPixel == 3) photometric = PHOTOMETRIC_YCBCR;
  bool ok = lib.SetField(t, TIFFTAG_IMAGEWIDTH, page.width) && lib.SetField(t, TIFFTAG_IMAGELENGTH, length) &&
            lib.SetField(t, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample) &&
            lib.SetField(t, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel) &&
            lib.SetField(t, TIFFTAG_PHOTOMETRIC, photometric) &&
            lib.SetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            lib.SetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
            lib.SetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  if (page.xResolution > 0 && page.yResolution > 0) {
    ok = ok && lib.SetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
         lib.SetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.xResolution)) &&
         lib.SetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.yResolution));
  }
  if (page.Jpeg()) {
    // The stream goes in untouched: libtiff's JPEG codec is not asked to encode.
    ok = ok && lib.SetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    if (ok && photometric == PHOTOMETRIC_YCBCR) {
      const auto [h, v] = JpegSubsampling(page);
      ok = lib.SetField(t, TIFFTAG_YCBCRSUBSAMPLING, h, v);
    }
  } else {
    ok = ok && lib.SetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  }
  if (!ok) Fail("cannot describe the TIFF page");
  return tiff;
}

uint32_t StripRows(const PageImage& page) {
  return static_cast<uint32_t>(std::max<uint64_t>(1, kStripBytes / page.LineBytes()));
}

}  // namespace

void WriteTiff(int fd, const PageImage& page) {
  const bool jpeg = page.Jpeg();
  const uint32_t rowsPerStrip = std::max<uint32_t>(1, jpeg ? page.length : std::min(page.length, StripRows(page)));
  std::unique_ptr<TIFF, TiffStream::Closer> tiff = StartTiff(fd, page, page.length, rowsPerStrip);
  TIFF* t = tiff.get();
  if (jpeg) {
    if (Tiff().WriteRawStrip(t, 0, const_cast<uint8_t*>(page.data.data()), static_cast<tmsize_t>(page.data.size())) < 0) {
      Fail("cannot write the TIFF page");
    }
  } else {
    const uint64_t stripBytes = page.LineBytes() * rowsPerStrip;
    uint32_t strip = 0;
    for (uint64_t at = 0; at < page.data.size(); at += stripBytes, ++strip) {
      const uint64_t n = std::min<uint64_t>(stripBytes, page.data.size() - at);
      if (Tiff().WriteEncodedStrip(t, strip, const_cast<uint8_t*>(page.data.data() + at), static_cast<tmsize_t>(n)) < 0) {
        Fail("cannot write the TIFF page");
      }
    }
  }
  if (!Tiff().Flush(t)) Fail("cannot finish the TIFF file");
}

bool TiffStream::Takes(const PageImage& page) {
  if (page.Jpeg() || page.compression != kCompressionNone || page.width == 0) return false;
  PageImage form = page;
  form.length = 1;
  form.data.clear();
  // Only the bytes can be wrong now: one line of them is what the form needs.
  return !PageProblem(form, form.LineBytes());
}

void TiffStream::Closer::operator()(TIFF* tiff) const { Tiff().Close(tiff); }

TiffStream::TiffStream(int fd, const PageImage& page, std::vector<uint8_t>& memory, size_t delivery)
    : m_Memory(memory),
      m_Rows(Takes(page) ? StripRows(page) : throw std::logic_error("the page cannot be written as it arrives")),
      m_StripBytes(page.LineBytes() * m_Rows) {
  // The length grows with each strip written and is set from the lines that came at the end.
  m_Tiff = StartTiff(fd, page, m_Rows, m_Rows);
  // A strip short of being full and a delivery always fit.
  m_Memory.resize(m_StripBytes + std::max<size_t>(delivery, 1));
}

TiffStream::~TiffStream() = default;

uint8_t* TiffStream::Room(size_t& n) {
  const uint64_t held = m_End - m_Start;
  const uint64_t delivery = m_Memory.size() - m_StripBytes;
  if (m_Memory.size() - m_End < delivery) {
    // Less than a strip is held: it moves to the front, to make room for a whole delivery.
    std::memmove(m_Memory.data(), m_Memory.data() + m_Start, held);
    m_Start = 0;
    m_End = held;
  }
  n = m_Memory.size() - m_End;
  return m_Memory.data() + m_End;
}

void TiffStream::Arrived(size_t n) {
  if (n > m_Memory.size() - m_End) throw std::logic_error("more bytes arrived than there was room for");
  m_End += n;
  m_Bytes += n;
  while (m_End - m_Start >= m_StripBytes) {
    WriteStrip(m_Memory.data() + m_Start, m_StripBytes);
    m_Start += m_StripBytes;
  }
}

void TiffStream::WriteStrip(const uint8_t* bytes, uint64_t n) {
  if (Tiff().WriteEncodedStrip(m_Tiff.get(), m_Strips, const_cast<uint8_t*>(bytes), static_cast<tmsize_t>(n)) < 0) {
    Fail("cannot write the TIFF page");
  }
  ++m_Strips;
}

void TiffStream::Finish(uint32_t length) {
  const uint64_t lineBytes = m_StripBytes / m_Rows;
  if (length == 0 || m_Bytes != lineBytes * length) throw std::logic_error("the page ends inside a line");
  if (m_End > m_Start) WriteStrip(m_Memory.data() + m_Start, m_End - m_Start);
  m_Start = m_End = 0;
  if (!Tiff().SetField(m_Tiff.get(), TIFFTAG_IMAGELENGTH, length)) Fail("cannot describe the TIFF page");
  if (!Tiff().Flush(m_Tiff.get())) Fail("cannot finish the TIFF file");
}

}  // namespace isisscan
