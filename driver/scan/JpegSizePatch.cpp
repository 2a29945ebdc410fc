// Walks the JPEG stream's marker segments to its first frame header; every length is checked
// against the bytes present, so a cut or forged stream is left as it is.
#include "driver/scan/JpegSizePatch.h"

#include "wire/Bytes.h"

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kTemporary = 0x01;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;
constexpr size_t kFrameHeightOffset = 5;  // from the marker: FF Cn, length (2), precision (1)
constexpr size_t kFrameHeaderMinimum = 8;  // the length word's value up to the component count
constexpr int64_t kLargest = 0xFFFF;

// Start-of-frame markers C0 to CF, without DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool SetJpegImageSize(uint8_t* data, size_t size, int64_t width, int64_t height) {
  if (!data || size < 4 || width <= 0 || height <= 0 || width > kLargest || height > kLargest) return false;
  if (data[0] != kMarker || data[1] != kStartOfImage) return false;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != kMarker) return false;
    const uint8_t marker = data[at + 1];
    if (marker == kMarker) {  // fill byte
      ++at;
      continue;
    }
    if (marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart)) {
      at += 2;
      continue;
    }
    if (marker == kStartOfScan) return false;
    const size_t length = wire::LoadBE16(data + at + 2);
    if (length < 2 || length > size - at - 2) return false;
    if (IsStartOfFrame(marker)) {
      if (length < kFrameHeaderMinimum) return false;
      wire::StoreBE16(data + at + kFrameHeightOffset, static_cast<uint16_t>(height));
      wire::StoreBE16(data + at + kFrameHeightOffset + 2, static_cast<uint16_t>(width));
      return true;
    }
    at += 2 + length;
  }
  return false;
}
