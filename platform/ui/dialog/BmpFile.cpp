// BMP files as LoadImageA reads them: every field is checked against the bytes there before a pixel
// is read, so a truncated, oversized or hostile file is refused with the reason.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/ui/Resources.h"

namespace platform::ui {

namespace {

// Decodes uncompressed BMP data into 32-bit pixels, top row first, with alpha set to opaque.
// ReadBmpFile loads a whole file of limited size into memory and hands it to DecodeBmp, which
// works on the bytes alone. DecodeBmp first proves that the headers, the colour table and the
// pixel rows lie inside the buffer, and the row loops rely on those checks instead of testing
// again. Failures return false with a reason if the caller asked for one.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 as an int would
// run into the sign bit.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

constexpr size_t kFileHeaderBytes = 14;

// Closes the file on each return path of ReadBmpFile; unique_ptr doesn't call it for a null
// pointer.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// `image` must not be null, while `why` may be. The image is written only after the last check, so
// a refused file leaves it as it was.
bool DecodeBmp(const uint8_t* data, size_t size, ImageResource* image, std::string* why) {
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  // The extra 4 bytes are the info header's size field, read from offset 14 just below.
  if (size < kFileHeaderBytes + 4 || data[0] != 'B' || data[1] != 'M') return fail("not a BMP file");
  const uint32_t pixelOffset = U32(data + 10);
  const uint32_t infoSize = U32(data + 14);
  if (infoSize != 40 && infoSize != 108 && infoSize != 124) {
    return fail("unsupported header size " + std::to_string(infoSize));
  }
  // All accepted header sizes are at least 40 bytes, so this one test covers the field reads
  // below, the last of which ends at byte 36 of the info header.
  if (size < kFileHeaderBytes + infoSize) return fail("truncated header");
  const uint8_t* info = data + kFileHeaderBytes;
  const int32_t width = int32_t(U32(info + 4));
  const int32_t rawHeight = int32_t(U32(info + 8));
  const uint16_t planes = U16(info + 12);
  const uint16_t bits = U16(info + 14);
  const uint32_t compression = U32(info + 16);
  uint32_t colours = U32(info + 32);
  if (planes != 1) return fail("planes " + std::to_string(planes));
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return fail("unsupported depth " + std::to_string(bits));
  }
  if (compression != 0) return fail("compressed (" + std::to_string(compression) + ")");
  // INT32_MIN is refused because its negation, used below for a top-down image, doesn't fit in
  // int32_t.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return fail("empty or invalid size");
  const bool topDown = rawHeight < 0;
  const int32_t height = topDown ? -rawHeight : rawHeight;
  if (width > kMaxBmpSide || height > kMaxBmpSide) {
    return fail("too large (" + std::to_string(width) + "x" + std::to_string(height) + ", at most " +
                std::to_string(kMaxBmpSide) + " a side)");
  }
  if (bits <= 8) {
    // Zero stands for a full table: 256 entries at 8 bits.
    if (colours == 0) colours = 1u << bits;
    if (colours > (1u << bits)) return fail("colour table of " + std::to_string(colours) + " entries");
  } else {
    colours = 0;
  }
  // Table entries take 4 bytes each: a 40-byte header with 256 colours ends at 14 + 40 + 1024 =
  // 1078, the lowest pixel offset then accepted.
  const uint64_t tableEnd = kFileHeaderBytes + uint64_t(infoSize) + uint64_t(colours) * 4;
  if (tableEnd > size) return fail("truncated colour table");
  if (pixelOffset < tableEnd) return fail("pixel data overlaps the headers");
  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes of which 9 are used.
  const uint64_t rowBytes = ((uint64_t(width) * bits + 31) / 32) * 4;
  // Computed in 64 bits, so that a large offset or size can't wrap round to a small total and pass
  // the test.
  const uint64_t needed = uint64_t(pixelOffset) + rowBytes * uint64_t(height);
  if (needed > size) {
    return fail("truncated: pixels need " + std::to_string(needed) + " bytes, the file has " + std::to_string(size));
  }

  const uint8_t* table = data + kFileHeaderBytes + infoSize;
  auto paletteColour = [&](uint32_t index) -> uint32_t {
    if (index >= colours) return 0xFF000000u;  // an index past the table: black, as Windows shows it
    const uint8_t* q = table + size_t(index) * 4;
    // Entries are stored blue, green, red; the fourth byte is ignored and alpha is set to opaque.
    return 0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
  };
  image->width = width;
  image->height = height;
  image->hotSpot = {};
  image->pixels.assign(size_t(width) * size_t(height), 0);
  for (int32_t row = 0; row < height; ++row) {
    // Rows are stored bottom-up unless the height was negative: with a height of 3, output row 0
    // comes from stored row 2.
    const uint8_t* src = data + pixelOffset + rowBytes * uint64_t(topDown ? row : height - 1 - row);
    uint32_t* dst = &image->pixels[size_t(row) * size_t(width)];
    switch (bits) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        for (int32_t x = 0; x < width; ++x) dst[x] = paletteColour((src[x >> 3] >> (7 - (x & 7))) & 1);
        break;
      case 4:
        // The left pixel of each pair is the high half of the byte: x = 2 and x = 3 both read byte
        // 1, shifted by 4 and by 0.
        for (int32_t x = 0; x < width; ++x) dst[x] = paletteColour((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
        break;
      case 8:
        for (int32_t x = 0; x < width; ++x) dst[x] = paletteColour(src[x]);
        break;
      case 24:
        for (int32_t x = 0; x < width; ++x, src += 3) {
          dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
        }
        break;
      default:  // 32: the fourth byte is unused in an uncompressed file
        for (int32_t x = 0; x < width; ++x, src += 4) {
          dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
        }
        break;
    }
  }
  return true;
}

bool ReadBmpFile(const char* path, ImageResource* image, std::string* why) {
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (!path || !image) return fail("no file");
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return fail(std::string("cannot open: ") + std::strerror(errno));
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return fail("cannot seek");
  const long end = std::ftell(file.get());
  if (end < 0) return fail("cannot tell its size");
  // Checked before the buffer is allocated, so the file's size can't force a huge allocation.
  if (uint64_t(end) > kMaxBmpFileBytes) {
    return fail("too large (" + std::to_string(end) + " bytes, at most " + std::to_string(kMaxBmpFileBytes) + ")");
  }
  std::rewind(file.get());
  std::vector<uint8_t> bytes(static_cast<size_t>(end));
  // An empty file skips the read and is then refused by DecodeBmp's size test, which comes before
  // any byte is looked at.
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return fail("read error");
  }
  return DecodeBmp(bytes.data(), bytes.size(), image, why);
}

}  // namespace platform::ui
