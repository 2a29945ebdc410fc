#pragma once
// The three file writers of isis-scan. Each writes one page to an open file descriptor (it does
// not close it) and throws std::runtime_error with the library's words when it cannot.
//
// TIFF (libtiff) keeps the page as the driver gave it: its resolution, photometric and
// compression; a JPEG stream goes in as its one strip. PNG (libdeflate) and JPEG (libjpeg-turbo) take
// the pixels: a 1-bit page becomes 8-bit gray for JPEG, a JPEG stream is decoded for PNG and kept
// byte for byte for JPEG, and min-is-white data is turned so that 0 is black.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/isisscan/PageImage.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/TiffFile.h"

struct tiff;  // libtiff's TIFF

namespace isisscan {

void WriteTiff(int fd, const PageImage& page);
void WritePng(int fd, const PageImage& page);
void WriteJpeg(int fd, const PageImage& page, int quality);

void WritePage(int fd, ImageFormat format, const PageImage& page, int jpegQuality);

// A TIFF page of lines of whole bytes, written a strip at a time while its data arrives: the
// receiver puts the bytes at Room(), as much as the sender gives at once whatever the strips, and
// the page's length is the lines that came. Throws std::runtime_error as WriteTiff when the file
// cannot be written.
class TiffStream {
 public:
  // Whether a page of this kind (its announced form; its length and data do not count) is taken.
  static bool Takes(const PageImage& page);
  // `memory`: the caller's, kept from page to page; `delivery`: the most bytes that arrive at once.
  TiffStream(int fd, const PageImage& page, std::vector<uint8_t>& memory, size_t delivery);
  ~TiffStream();
  TiffStream(const TiffStream&) = delete;
  TiffStream& operator=(const TiffStream&) = delete;

  // Where the next bytes go, room for `n` of them: a delivery's at least.
  uint8_t* Room(size_t& n);
  // `n` bytes were put at Room(); each strip filled goes to the file.
  void Arrived(size_t n);
  uint64_t Bytes() const { return m_Bytes; }
  // System calls that wrote to the file so far.
  uint32_t FileWrites() const { return m_File.Writes(); }
  // The page ends: the bytes that arrived are `length` whole lines.
  void Finish(uint32_t length);

  struct Closer {
    void operator()(::tiff* t) const;
  };

 private:
  void WriteStrip(const uint8_t* bytes, uint64_t n);

  std::vector<uint8_t>& m_Memory;
  const uint32_t m_Rows;
  const uint64_t m_StripBytes;
  size_t m_Delivery = 1;
  TiffFile m_File;  // outlives the stream over it
  std::unique_ptr<::tiff, Closer> m_Tiff;
  uint64_t m_Start = 0;  // the first byte not yet written
  uint64_t m_End = 0;    // behind the last byte arrived
  uint64_t m_Bytes = 0;
  uint32_t m_Strips = 0;
};

// The pixels of a JPEG-compressed page, decoded (8-bit gray or RGB lines); the page unchanged
// when it is not compressed.
PageImage Decoded(const PageImage& page);
// The luma sampling factors of a colour JPEG page's stream (2, 2 for 4:2:0); 1, 1 when it has none.
std::pair<uint16_t, uint16_t> JpegSubsampling(const PageImage& page);

}  // namespace isisscan
