// The debug writers of the image record: BMP (1, 8 and 24 bits per pixel) and TIFF (one or three
// samples of 8 or 16 bits). A format is checked before the file is made, so an unsupported image
// leaves no file behind; a write that fails removes what it wrote.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/LineRoutines.h"

using namespace OxaClassLib;

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// A file made anew (never through a symbolic link), written in large pieces.
class OutputFile {
 public:
  explicit OutputFile(const char* path) : m_Path(path) {
    std::replace(m_Path.begin(), m_Path.end(), '\\', '/');
    m_Fd = ::open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    m_Ok = m_Fd >= 0;
  }
  ~OutputFile() {
    if (m_Fd >= 0) ::close(m_Fd);
    if (m_Fd >= 0 && !m_Ok) ::unlink(m_Path.c_str());
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const uint8_t* p, size_t n) {
    while (m_Ok && n > 0) {
      const ssize_t w = ::write(m_Fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        m_Ok = false;
        return;
      }
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  // Closes the file; false when anything failed (the file is then removed).
  bool Finish() {
    if (m_Fd >= 0 && ::close(m_Fd) != 0) m_Ok = false;
    if (!m_Ok && m_Fd >= 0) ::unlink(m_Path.c_str());
    m_Fd = -1;
    return m_Ok;
  }

 private:
  std::string m_Path;
  int m_Fd = -1;
  bool m_Ok = false;
};

// Rows are gathered into pieces of about this size before they are written.
constexpr size_t kPieceBytes = 1 << 20;

// Writes `rows` rows of `rowBytes` each, produced by fill(row index, destination).
template <class Fill>
void WriteRows(OutputFile& out, size_t rowBytes, int64_t rows, Fill fill) {
  if (rowBytes == 0) return;
  const size_t perPiece = std::max<size_t>(1, kPieceBytes / rowBytes);
  std::vector<uint8_t> piece(std::min<size_t>(perPiece, static_cast<size_t>(rows)) * rowBytes);
  for (int64_t row = 0; row < rows;) {
    size_t used = 0;
    for (; row < rows && used < piece.size(); ++row, used += rowBytes) fill(row, piece.data() + used);
    out.Write(piece.data(), used);
  }
}

}  // namespace

int CImageInfo::WriteBmp(const char* path) const {
  uint8_t* data = GetPtr();
  if (!path || !data || GetSize() == 0) return 0;
  const int32_t spp = Spp(), bps = Bps(), order = Order();
  const int bitCount = spp * bps;
  const bool oneSample = spp == 1 && (bps == 1 || bps == 8);
  const bool colour = spp == 3 && bps == 8 && (order == 0 || order == 1);
  if (!oneSample && !colour) return 0;
  const int64_t width = Width(), height = Height(), sync = Sync(), pitch = LinePitch();
  if (width <= 0 || height <= 0 || sync <= 0) return 0;
  const int64_t rowBytes = (bitCount * width + 31) / 32 * 4;
  // Bytes of a line the writer reads; an image whose buffer is shorter is not written.
  // One sample: the line's pixel bytes (never its own padding: the row is padded with zeros).
  const int64_t pixelBytes = (bitCount * width + 7) / 8;
  const int64_t lineUse = oneSample ? std::min(sync, pixelBytes) : order == 0 ? 3 * width : 2 * sync + width;
  if (colour && order == 1 && sync < width) return 0;
  if ((height - 1) * pitch + lineUse > GetSize() || rowBytes * height > int64_t{UINT32_MAX} - 2048) return 0;

  const uint32_t colours = bitCount == 1 ? 2 : bitCount == 8 ? 256 : 0;
  const uint32_t bitsOffset = 54 + 4 * colours;
  const auto imageBytes = static_cast<uint32_t>(rowBytes * height);
  std::vector<uint8_t> header(bitsOffset, 0);
  uint8_t* h = header.data();
  Put16(h, 0x4D42);
  Put32(h + 2, bitsOffset + imageBytes);
  Put32(h + 10, bitsOffset);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<uint32_t>(width));
  Put32(h + 22, static_cast<uint32_t>(height));
  Put16(h + 26, 1);
  Put16(h + 28, static_cast<uint32_t>(bitCount));
  Put32(h + 34, imageBytes);
  Put32(h + 46, colours);
  Put32(h + 50, colours);
  // Blue, green, red, 0 per entry. The palette follows the image's polarity at every depth, so the
  // BMP of a white-is-zero gray image looks like its TIFF (which says white is zero) and like the page.
  uint8_t* palette = h + 54;
  const uint32_t top = colours - 1;
  for (uint32_t i = 0; i < colours; ++i) {
    const uint32_t level = (IsWhiteIsZero() ? top - i : i) * 255 / top;
    std::memset(palette + 4 * i, static_cast<int>(level), 3);
  }

  OutputFile out(path);
  out.Write(header.data(), header.size());
  const auto row = static_cast<size_t>(rowBytes);
  WriteRows(out, row, height, [&](int64_t r, uint8_t* dst) {
    const uint8_t* line = data + (height - 1 - r) * pitch;  // bottom line first
    std::memset(dst, 0, row);
    if (oneSample) {
      std::memcpy(dst, line, static_cast<size_t>(lineUse));
    } else if (order == 0) {
      RgbToBgr(dst, line, static_cast<size_t>(width));
    } else {
      const uint8_t* red = line;
      const uint8_t* green = line + sync;
      const uint8_t* blue = line + 2 * sync;
      for (int64_t x = 0; x < width; ++x) {
        dst[3 * x] = blue[x];
        dst[3 * x + 1] = green[x];
        dst[3 * x + 2] = red[x];
      }
    }
  });
  return out.Finish() ? 1 : 0;
}

int CImageInfo::WriteTiff(const char* path) const {
  uint8_t* data = GetPtr();
  if (!path || !data || GetSize() == 0) return 0;
  const int32_t spp = Spp(), bps = Bps(), order = Order();
  if (spp == 1 && bps != 8 && bps != 16) {
    NoCodeHere(__FILE__, 1646);
    return 0;
  }
  if (spp == 3 && bps != 8 && bps != 16) {
    NoCodeHere(__FILE__, 1626);
    return 0;
  }
  if (spp != 1 && spp != 3) {
    NoCodeHere(__FILE__, 1651);
    return 0;
  }
  const bool planar = spp == 3 && order == 1;
  if (spp == 3 && order != 0 && order != 1) return 0;
  const int64_t width = Width(), height = Height(), sync = Sync(), pitch = LinePitch();
  if (width <= 0 || height <= 0 || sync <= 0) return 0;
  const int64_t sampleBytes = bps / 8;
  const int64_t lineBytes = width * spp * sampleBytes;
  const int64_t planeBytes = width * sampleBytes;
  if (planar && sync < planeBytes) return 0;
  const int64_t lineUse = planar ? 2 * sync + planeBytes : lineBytes;
  if ((height - 1) * pitch + lineUse > GetSize() || lineBytes * height > int64_t{UINT32_MAX} - 256) return 0;

  uint8_t header[256] = {};
  header[0] = 'I';
  header[1] = 'I';
  Put16(header + 2, 42);
  Put32(header + 4, 8);
  Put16(header + 8, 12);
  uint8_t* entry = header + 10;
  auto add = [&entry](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    Put16(entry, tag);
    Put16(entry + 2, type);
    Put32(entry + 4, count);
    if (type == 3 && count == 1) {
      Put16(entry + 8, value);  // a single SHORT sits in the first half of the value field
    } else {
      Put32(entry + 8, value);
    }
    entry += 12;
  };
  constexpr uint32_t kShort = 3, kLong = 4, kRational = 5;
  add(254, kLong, 1, 0);
  add(256, kLong, 1, static_cast<uint32_t>(width));
  add(257, kLong, 1, static_cast<uint32_t>(height));
  if (spp == 3) {
    add(258, kShort, 3, 224);
  } else {
    add(258, kShort, 1, static_cast<uint32_t>(bps));
  }
  add(259, kShort, 1, 1);
  // RGB; one sample: 1 (black is zero), or 0 for an image whose value 0 is white, so a reader shows
  // the page as it is, and as the BMP of the same image shows it.
  add(262, kShort, 1, spp == 3 ? 2 : IsWhiteIsZero() ? 0 : 1);
  add(273, kLong, 1, 256);
  add(277, kShort, 1, static_cast<uint32_t>(spp));
  add(279, kLong, 1, static_cast<uint32_t>(lineBytes * height));
  add(282, kRational, 1, 160);
  add(283, kRational, 1, 168);
  add(296, kShort, 1, 2);
  Put32(header + 154, 0);
  Put32(header + 160, static_cast<uint32_t>(XRes()) & 0xFFFF);
  Put32(header + 164, 1);
  Put32(header + 168, static_cast<uint32_t>(YRes()) & 0xFFFF);
  Put32(header + 172, 1);
  for (int i = 0; i < 3; ++i) Put16(header + 224 + 2 * i, static_cast<uint32_t>(bps));

  OutputFile out(path);
  out.Write(header, sizeof header);
  const auto rowBytes = static_cast<size_t>(lineBytes);
  WriteRows(out, rowBytes, height, [&](int64_t r, uint8_t* dst) {
    const uint8_t* line = data + r * pitch;
    if (!planar) {
      std::memcpy(dst, line, rowBytes);
    } else {
      // Plane lines become interleaved pixels, as the header describes.
      for (int64_t x = 0; x < width; ++x) {
        for (int64_t k = 0; k < 3; ++k) {
          std::memcpy(dst + (3 * x + k) * sampleBytes, line + k * sync + x * sampleBytes,
                      static_cast<size_t>(sampleBytes));
        }
      }
    }
    if (bps == 16) {
      // 12-bit samples to full scale, written little-endian.
      for (size_t i = 0; i + 1 < rowBytes; i += 2) {
        uint16_t sample;
        std::memcpy(&sample, dst + i, 2);
        Put16(dst + i, static_cast<uint16_t>(sample << 4));
      }
    }
  });
  return out.Finish() ? 1 : 0;
}
