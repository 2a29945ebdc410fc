// TIFF through libtiff: the page as the driver gave it, in strips of about 64 KB (one strip for a
// JPEG stream, whose colour page is stored as YCbCr with the stream's own subsampling). Lines of
// whole bytes are written a strip at a time as they arrive, so that no page is ever held whole.
// The strips go to the file as they lie in the page's memory (libtiff's raw strips: it keeps no
// copy of its own), several in one write.

#include <tiffio.h>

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
// A stream keeps this much of the page at least, so that its strips go out in writes this large.
constexpr uint64_t kStreamBytes = uint64_t{1} << 20;

thread_local std::string t_tiffError;

void OnTiffError(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  t_tiffError = std::string(module ? module : "libtiff") + ": " + text;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + (t_tiffError.empty() ? "" : " (" + t_tiffError + ")"));
}

// A TIFF in `file` described as `page` in strips of `rowsPerStrip` lines, its fields set.
std::unique_ptr<TIFF, TiffStream::Closer> StartTiff(TiffFile& file, const PageImage& page, uint32_t length,
                                                    uint32_t rowsPerStrip) {
  t_tiffError.clear();
  Tiff().SetErrorHandler(OnTiffError);
  Tiff().SetWarningHandler(nullptr);
  std::unique_ptr<TIFF, TiffStream::Closer> tiff(file.Open("page"));
  if (!tiff) Fail("cannot start the TIFF file");
  TIFF* t = tiff.get();
  int32_t photometric = page.photometric;
  if (page.Jpeg() && page.samplesPerPixel == 3) photometric = PHOTOMETRIC_YCBCR;
  bool ok = Tiff().SetField(t, TIFFTAG_IMAGEWIDTH, page.width) && Tiff().SetField(t, TIFFTAG_IMAGELENGTH, length) &&
            Tiff().SetField(t, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample) &&
            Tiff().SetField(t, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel) &&
            Tiff().SetField(t, TIFFTAG_PHOTOMETRIC, photometric) &&
            Tiff().SetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            Tiff().SetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
            Tiff().SetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  if (page.xResolution > 0 && page.yResolution > 0) {
    ok = ok && Tiff().SetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
         Tiff().SetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.xResolution)) &&
         Tiff().SetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.yResolution));
  }
  if (page.Jpeg()) {
    // The stream goes in untouched: libtiff's JPEG codec is not asked to encode.
    ok = ok && Tiff().SetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    if (ok && photometric == PHOTOMETRIC_YCBCR) {
      const auto [h, v] = JpegSubsampling(page);
      ok = Tiff().SetField(t, TIFFTAG_YCBCRSUBSAMPLING, h, v);
    }
  } else {
    ok = ok && Tiff().SetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  }
  if (!ok) Fail("cannot describe the TIFF page");
  return tiff;
}

uint32_t StripRows(const PageImage& page) {
  return static_cast<uint32_t>(std::max<uint64_t>(1, kStripBytes / page.LineBytes()));
}

// A strip as it lies in memory that stays unchanged until the file is flushed. Uncompressed lines
// in the file's own fill order are their strip as it is stored.
void WriteStripFrom(TIFF* t, TiffFile& file, uint32_t strip, const uint8_t* bytes, uint64_t n) {
  file.Hold();
  const tmsize_t written = Tiff().WriteRawStrip(t, strip, const_cast<uint8_t*>(bytes), static_cast<tmsize_t>(n));
  file.Unhold();
  if (written < 0) Fail("cannot write the TIFF page");
}

// The directory goes out after the strips; the file's own errors are told by Flush.
void FinishTiff(TIFF* t, TiffFile& file) {
  file.Flush();
  if (!Tiff().Flush(t)) Fail("cannot finish the TIFF file");
  file.Flush();
}

}  // namespace

void WriteTiff(int fd, const PageImage& page) {
  const bool jpeg = page.Jpeg();
  const uint32_t rowsPerStrip = std::max<uint32_t>(1, jpeg ? page.length : std::min(page.length, StripRows(page)));
  TiffFile file(fd);
  std::unique_ptr<TIFF, TiffStream::Closer> tiff = StartTiff(file, page, page.length, rowsPerStrip);
  TIFF* t = tiff.get();
  if (jpeg) {
    WriteStripFrom(t, file, 0, page.data.data(), page.data.size());
  } else {
    const uint64_t stripBytes = page.LineBytes() * rowsPerStrip;
    uint32_t strip = 0;
    for (uint64_t at = 0; at < page.data.size(); at += stripBytes, ++strip) {
      WriteStripFrom(t, file, strip, page.data.data() + at, std::min<uint64_t>(stripBytes, page.data.size() - at));
    }
  }
  FinishTiff(t, file);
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
      m_StripBytes(page.LineBytes() * m_Rows),
      m_File(fd) {
  // The length grows with each strip written and is set from the lines that came at the end.
  m_Tiff = StartTiff(m_File, page, m_Rows, m_Rows);
  // Whole strips for a large write, and room for a strip short of being full and a delivery.
  const uint64_t strips = std::max<uint64_t>(1, kStreamBytes / m_StripBytes);
  m_Memory.resize(strips * m_StripBytes + std::max<size_t>(delivery, 1));
  m_Delivery = std::max<size_t>(delivery, 1);
}

TiffStream::~TiffStream() = default;

uint8_t* TiffStream::Room(size_t& n) {
  const uint64_t held = m_End - m_Start;
  if (m_Memory.size() - m_End < m_Delivery) {
    // The strips before it go to the file; less than a strip is left, and it moves to the front to
    // make room for a whole delivery.
    m_File.Flush();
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
  WriteStripFrom(m_Tiff.get(), m_File, m_Strips, bytes, n);
  ++m_Strips;
}

void TiffStream::Finish(uint32_t length) {
  const uint64_t lineBytes = m_StripBytes / m_Rows;
  if (length == 0 || m_Bytes != lineBytes * length) throw std::logic_error("the page ends inside a line");
  if (m_End > m_Start) WriteStrip(m_Memory.data() + m_Start, m_End - m_Start);
  m_Start = m_End = 0;
  if (!Tiff().SetField(m_Tiff.get(), TIFFTAG_IMAGELENGTH, length)) Fail("cannot describe the TIFF page");
  FinishTiff(m_Tiff.get(), m_File);
}

}  // namespace isisscan
