#pragma once
// The scan settings the virtual scanner gives the device and reads back, as both sides lay them out:
//
// Scan-mode page (DEFINE SCAN MODE 0xD6 data out, GET SCAN MODE 0xD5 data in), 20 bytes:
//   0-3 header, 4 page code (bits 0-5) and renewal (bit 7), 5 bytes that follow (14), 6-19 the
//   page's own fields. Scan-mode page 0x32: 6 ScanSide, 7 BothScanMode, 10 bits Platen 0x10,
//   AUTO_SIZE 0x20, BATCH 0x40, MF 0x80, 12-13 MaximumNumberOfDocumentsInBatchMode. Drop-out page
//   0x36: 11/12 front/back drop-out colour, 13/14 front/back emphasis colour.
// Window page (SET WINDOW 0x24 data out), 52 bytes: an 8-byte header (6-7 descriptor length 44)
//   and one window descriptor; positions and sizes in 1/MUD inch.
// Adjust page (SET ADJUST DATA 0xE1 data out), 32 bytes: per side (front at 0, back at 16) gain at
//   +0, offset at +2 and six LED powers (red, green, blue, then the opposite red, green, blue) at
//   +4..+14, 16-bit big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace wire {

inline constexpr size_t kScanModePageSize = 20;
inline constexpr uint8_t kScanModePageAddOn = 0x30;
inline constexpr uint8_t kScanModePageScanMode = 0x32;
inline constexpr uint8_t kScanModePageDropOut = 0x36;
inline constexpr uint8_t kScanModePage3A = 0x3A;

// An empty page of the code: header zero, the code and the page length, every field 0.
std::array<uint8_t, kScanModePageSize> MakeScanModePage(uint8_t code);
// The page code of a page; nothing for a page too short to carry one.
std::optional<uint8_t> ScanModePageCode(std::span<const uint8_t> page);

struct ScanModeFields {
  uint8_t scanSide = 0;
  uint8_t bothScanMode = 0;
  bool platen = false;
  bool autoSize = false;
  bool batch = false;
  bool multiFeed = false;
  uint16_t maximumDocuments = 0;
};
// The fields of a scan-mode page 0x32; nothing for another page or a short one.
std::optional<ScanModeFields> DecodeScanMode(std::span<const uint8_t> page);
std::array<uint8_t, kScanModePageSize> EncodeScanMode(const ScanModeFields& fields);

struct DropOutColors {
  uint8_t frontDropOut = 0;
  uint8_t backDropOut = 0;
  uint8_t frontEmphasis = 0;
  uint8_t backEmphasis = 0;
};
std::optional<DropOutColors> DecodeDropOut(std::span<const uint8_t> page);

inline constexpr size_t kWindowPageSize = 52;
inline constexpr uint8_t kCompositionGray = 2;
inline constexpr uint8_t kCompositionColor = 5;

struct WindowDescriptor {
  uint8_t identifier = 0;
  uint16_t xResolution = 0;
  uint16_t yResolution = 0;
  uint32_t ulx = 0;
  uint32_t uly = 0;
  uint32_t width = 0;
  uint32_t length = 0;
  uint8_t composition = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t rgbFormat = 0;
};
// Nothing for a page shorter than kWindowPageSize.
std::optional<WindowDescriptor> DecodeWindow(std::span<const uint8_t> page);
std::array<uint8_t, kWindowPageSize> EncodeWindow(const WindowDescriptor& window);

inline constexpr size_t kAdjustPageSize = 32;
inline constexpr size_t kAdjustLeds = 6;

struct AdjustSide {
  uint8_t gain = 0;
  uint8_t offset = 0;
  std::array<uint16_t, kAdjustLeds> leds{};  // red, green, blue, opposite red, green, blue
};
struct AdjustFields {
  AdjustSide front;
  AdjustSide back;
};
std::optional<AdjustFields> DecodeAdjust(std::span<const uint8_t> page);
std::array<uint8_t, kAdjustPageSize> EncodeAdjust(const AdjustFields& fields);

}  // namespace wire
