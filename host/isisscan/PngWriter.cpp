// PNG: 1-bit gray, 8-bit gray or RGB with the resolution in pHYs; JPEG pages are decoded first.
// The rows, each behind its filter byte, are deflated in one call by libdeflate and written as the
// file's chunks. Scans carry sensor noise, which row filters and deeper searches barely shrink:
// measured on A4 300 dpi sides (an article, a letter, halftones), libdeflate's fastest level
// without filtering writes gray and colour 7 to 10 times faster than libpng's defaults and a fifth
// faster than zlib's fastest level; its files are 2 to 8 % smaller than that level's but for gray
// text (3 % larger), and within 0.3 % of libpng's defaults' or smaller. Its deeper levels save a
// further 3 to 10 % at 2.5 to 4 times the time; the up and Paeth filters make the files larger.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/isisscan/DeflateLibrary.h"
#include "host/isisscan/PageWriters.h"
#include "host/isisscan/PixelRows.h"
#include "wire/Bytes.h"

namespace isisscan {

namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kDeflateLevel = 1;
// The compressed stream in chunks of this size, as readers that hold one chunk at a time like it.
constexpr size_t kIdatBytes = size_t{1} << 20;
constexpr uint8_t kColourGray = 0, kColourRgb = 2;
constexpr uint32_t kMostPixels = 0x7FFFFFFF;  // a side's pixels or lines

void WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw std::runtime_error(std::string("cannot write the PNG file: ") + std::strerror(n < 0 ? errno : EIO));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteChunk(int fd, const char (&type)[5], const uint8_t* data, size_t size) {
  uint8_t head[8];
  wire::StoreBE32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uint32_t crc = Deflate().Crc32(0, head + 4, 4);
  if (size > 0) crc = Deflate().Crc32(crc, data, size);
  uint8_t tail[4];
  wire::StoreBE32(tail, crc);
  WriteAll(fd, head, sizeof head);
  if (size > 0) WriteAll(fd, data, size);
  WriteAll(fd, tail, sizeof tail);
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { Deflate().FreeCompressor(c); }
};

// One compressor for the thread's pages: its tables are made once.
libdeflate_compressor& Compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      Deflate().AllocCompressor(kDeflateLevel));
  if (!compressor) throw std::runtime_error("cannot write the PNG file: no memory for its compressor");
  return *compressor;
}

void WritePixels(int fd, const PageImage& page) {
  // The file takes what its header can say, no more.
  if (const auto problem = PageProblem(page)) throw std::runtime_error("cannot write the PNG file: " + *problem);
  if (page.width > kMostPixels || page.length > kMostPixels) {
    throw std::runtime_error("cannot write the PNG file: the page is larger than a PNG file can hold");
  }
  PixelRows rows(page);
  const size_t lineBytes = static_cast<size_t>(page.LineBytes());
  // Every byte of both is written before it is read: page memory kept for the process serves them.
  PageBytes filtered;
  filtered.resize((lineBytes + 1) * page.length);
  for (uint32_t y = 0; y < page.length; ++y) {
    uint8_t* at = filtered.data() + (lineBytes + 1) * y;
    at[0] = 0;  // no filter
    std::memcpy(at + 1, rows.Row(y), lineBytes);
  }
  libdeflate_compressor& compressor = Compressor();
  PageBytes deflated;
  deflated.resize(Deflate().ZlibCompressBound(&compressor, filtered.size()));
  const size_t size =
      Deflate().ZlibCompress(&compressor, filtered.data(), filtered.size(), deflated.data(), deflated.size());
  if (size == 0) throw std::runtime_error("cannot write the PNG file: its compression failed");

  uint8_t header[13];
  wire::StoreBE32(header, page.width);
  wire::StoreBE32(header + 4, page.length);
  header[8] = static_cast<uint8_t>(page.bitsPerSample);
  header[9] = page.samplesPerPixel == 3 ? kColourRgb : kColourGray;
  header[10] = 0;  // deflate
  header[11] = 0;  // the five row filters
  header[12] = 0;  // not interlaced
  WriteAll(fd, kSignature, sizeof kSignature);
  WriteChunk(fd, "IHDR", header, sizeof header);
  if (page.xResolution > 0 && page.yResolution > 0) {
    uint8_t physical[9];
    wire::StoreBE32(physical, static_cast<uint32_t>(std::lround(page.xResolution * kInchesPerMetre)));
    wire::StoreBE32(physical + 4, static_cast<uint32_t>(std::lround(page.yResolution * kInchesPerMetre)));
    physical[8] = 1;  // per metre
    WriteChunk(fd, "pHYs", physical, sizeof physical);
  }
  for (size_t at = 0; at < size; at += kIdatBytes) {
    WriteChunk(fd, "IDAT", deflated.data() + at, std::min(kIdatBytes, size - at));
  }
  WriteChunk(fd, "IEND", nullptr, 0);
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
