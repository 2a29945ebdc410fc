#pragma once
// The device's measurement of the sheet it scanned: READ data type 0x80 with 16 bytes of four
// big-endian 32-bit values in the unit the driver told the device (its MODE SELECT's measurement
// unit divisor, the member block's base unit), not the vendor page's basic resolution.
// Identification 0 answers the
// document's area {x, y, width, length} (width 0, or length -1, while it is not yet measured),
// 101 the reference area that bounds it, 1 the margins {left, top, right, bottom}.
//
//   byte 0 0x28 READ; 2 0x80 data type; 4-5 identification; 6-8 transfer length (16)

#include <array>
#include <cstdint>

inline constexpr uint8_t kSizeDetectDataType = 0x80;
inline constexpr uint16_t kSizeDetectArea = 0;
inline constexpr uint16_t kSizeDetectMargins = 1;
inline constexpr uint16_t kSizeDetectReference = 101;
inline constexpr uint32_t kSizeDetectDataLength = 16;

struct SizeAreaC {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Length = 0;
  bool operator==(const SizeAreaC&) const = default;
};

std::array<uint8_t, 10> SizeDetectCdb(uint16_t identification);
SizeAreaC ParseSizeDetectData(const uint8_t (&data)[kSizeDetectDataLength]);
// The document's area widened by a margin (in the report's unit) on every side and bounded by the
// reference area, its width cut to whole steps of 12 (at least one step). A length of 0 or less
// leaves nothing of the document within the reference area.
SizeAreaC WidenWithinReference(const SizeAreaC& area, const SizeAreaC& reference, int64_t margin);
