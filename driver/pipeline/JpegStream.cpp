/*
 * Measures a JPEG stream and writes a page size into its frame header, working directly on the
 * caller's bytes without allocating. The two functions share no state and can be called in any
 * order; both let a block that starts 0xFF 0xFF through before looking for markers.
 */
#include "driver/pipeline/JpegStream.h"

namespace {

enum : uint8_t {
  kSoi = 0xD8,
  kEoi = 0xD9,
  kSof0 = 0xC0,
  kSos = 0xDA,
  kRst0 = 0xD0,
  kRst7 = 0xD7,
};

bool IsBlock(const uint8_t* buffer, uint32_t length) { return length >= 2 && buffer[0] == 0xFF && buffer[1] == 0xFF; }

bool StandsAlone(uint8_t marker) { return marker == kSoi || marker == kEoi || (marker >= kRst0 && marker <= kRst7); }

void PutBig16(uint8_t* p, int32_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

}  // namespace

int32_t GetJpegStreamLength(const uint8_t* buffer, uint32_t length) {
  if (length == 0 || !buffer) return -1;
  if (length < 2 || IsBlock(buffer, length)) return static_cast<int32_t>(length);
  int64_t soi = -1;
  for (uint32_t i = 0; i + 1 < length; ++i) {
    if (buffer[i] != 0xFF) continue;
    if (soi < 0 && buffer[i + 1] == kSoi) soi = i;
    // Counted from SOI, not from the buffer's start: SOI at 4 and EOI at 100 give 98. An EOI pair
    // before SOI is ignored.
    if (soi >= 0 && buffer[i + 1] == kEoi) return static_cast<int32_t>(i + 2 - soi);
  }
  return -1;
}

int32_t SetJpegImageSize(uint8_t* buffer, uint32_t length, int32_t width, int32_t height) {
  if (!buffer || length < 2) return 0;
  if (IsBlock(buffer, length)) return 1;
  // Walk the header's segments from SOI to the start of the scan.
  uint32_t at = 0;
  while (at + 1 < length && !(buffer[at] == 0xFF && buffer[at + 1] == kSoi)) ++at;
  if (at + 1 >= length) return 0;
  at += 2;
  while (at + 3 < length) {
    if (buffer[at] != 0xFF) return 0;
    const uint8_t marker = buffer[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    if (marker == kSos || marker == kEoi) return 0;
    if (StandsAlone(marker)) {
      at += 2;
      continue;
    }
    const uint32_t segment = uint32_t{buffer[at + 2]} << 8 | buffer[at + 3];
    if (segment < 2) return 0;
    if (marker == kSof0) {
      // The last byte written is at + 8, so the frame must reach that far.
      if (segment < 9 || at + 9 > length) return 0;
      // A value of 0 or above 65535 leaves the field as it was, and the result is still 1.
      if (height > 0 && height <= 0xFFFF) PutBig16(buffer + at + 5, height);
      if (width > 0 && width <= 0xFFFF) PutBig16(buffer + at + 7, width);
      return 1;
    }
    at += 2 + segment;
  }
  return 0;
}
