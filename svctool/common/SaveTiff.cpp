/*
 * Writes 16-bit gray or colour samples as a TIFF file. SaveTiff checks type and sizes, has Header
 * build the directory, then copies the rows without their stride padding into a CReplacementFile.
 * Its early returns count on that object's destructor to remove the partial file.
 */
#include "svctool/common/SaveTiff.h"

#include <array>

#include "svctool/common/ReplacementFile.h"
#include "wire/Bytes.h"

namespace {

constexpr size_t kHeaderSize = 256;
constexpr size_t kDirectory = 8;
constexpr size_t kXResolution = 160;
constexpr size_t kYResolution = 168;
constexpr size_t kColourBits = 224;

enum : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// Fills one 12-byte directory entry: tag, type, count, then the value itself or the file offset of
// values too long for the field.
void Entry(uint8_t* at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  wire::StoreLE16(at, tag);
  wire::StoreLE16(at + 2, type);
  wire::StoreLE32(at + 4, count);
  // A SHORT value sits in the first two bytes of the value field.
  if (type == kShort) {
    wire::StoreLE16(at + 8, static_cast<uint16_t>(value));
  } else {
    wire::StoreLE32(at + 8, value);
  }
}

// Every file's header starts from nothing: no value of an earlier file carries over.
std::array<uint8_t, kHeaderSize> Header(uint32_t width, uint32_t height, uint32_t rowBytes, uint32_t resolution,
                                        bool colour) {
  std::array<uint8_t, kHeaderSize> h{};
  h[0] = h[1] = 'I';
  wire::StoreLE16(&h[2], 42);
  wire::StoreLE32(&h[4], kDirectory);
  // Both kinds of picture get exactly 12 entries. They end at 8 + 2 + 12 * 12 = 154, and the four
  // zero bytes after them say that no directory follows; a further entry would run into the
  // resolution at 160.
  wire::StoreLE16(&h[kDirectory], 12);
  uint8_t* e = &h[kDirectory + 2];
  const uint32_t spp = colour ? 3 : 1;
  Entry(e, 254, kLong, 1, 0);
  Entry(e += 12, 256, kLong, 1, width);
  Entry(e += 12, 257, kLong, 1, height);
  if (colour) {
    Entry(e += 12, 258, kShort, 3, 0);
    // Three SHORT depths need 6 bytes and the field has 4, so it holds their offset, written over
    // the 0 just stored.
    wire::StoreLE32(e + 8, kColourBits);
  } else {
    Entry(e += 12, 258, kShort, 1, 16);
  }
  Entry(e += 12, 259, kShort, 1, 1);
  Entry(e += 12, 262, kShort, 1, colour ? 2 : 1);
  Entry(e += 12, 273, kLong, 1, kHeaderSize);
  Entry(e += 12, 277, kShort, 1, spp);
  Entry(e += 12, 279, kLong, 1, height * rowBytes);
  Entry(e += 12, 282, kRational, 1, kXResolution);
  Entry(e += 12, 283, kRational, 1, kYResolution);
  Entry(e += 12, 296, kShort, 1, 2);
  wire::StoreLE32(&h[kXResolution], resolution & 0xFFFF);
  wire::StoreLE32(&h[kXResolution + 4], 1);
  wire::StoreLE32(&h[kYResolution], resolution & 0xFFFF);
  wire::StoreLE32(&h[kYResolution + 4], 1);
  if (colour) {
    for (size_t i = 0; i < 3; ++i) wire::StoreLE16(&h[kColourBits + 2 * i], 16);
  }
  return h;
}

}  // namespace

int SaveTiff(const std::filesystem::path& path, std::span<const uint8_t> samples, uint32_t width, uint32_t height,
             uint32_t stride, uint32_t resolution, int type) {
  if (type != kTiffGray16 && type != kTiffColour48) return -1;
  const bool colour = type == kTiffColour48;
  const uint64_t rowBytes = uint64_t{width} * (colour ? 6 : 2);
  if (rowBytes * height > UINT32_MAX - kHeaderSize) return -1;
  // The last row needs no padding after it: 3 gray rows of width 100 with stride 256 need 2 * 256
  // + 200 = 712 bytes.
  if (height > 0 && (stride < rowBytes || uint64_t{height - 1} * stride + rowBytes > samples.size())) return -1;
  const auto header = Header(width, height, static_cast<uint32_t>(rowBytes), resolution, colour);
  CReplacementFile file;
  if (!file.Begin(path) || !file.Write(header.data(), header.size())) return -1;
  for (uint32_t y = 0; y < height; ++y) {
    if (!file.Write(samples.data() + size_t{y} * stride, static_cast<size_t>(rowBytes))) return -1;
  }
  return file.Commit() ? 0 : -1;
}
