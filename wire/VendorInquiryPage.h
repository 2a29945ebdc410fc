#pragma once
// The vendor INQUIRY page 0xF0 (EVPD): the device's optical limits. 40 bytes, or 48 with the two
// extension words when the device's firmware revision starts with '2' or higher. Multi-byte
// fields big-endian; resolutions in dots per inch, the window in pixels at the basic resolution.
//
//   0   peripheral device type        1   page code (0xF0)     2   JIS version    4   page length
//   5   basic X resolution (16)       7   basic Y resolution (16)
//   9   bits 7-4 X resolution step, bits 3-0 Y resolution step
//   10  maximum X, 12 maximum Y, 14 minimum X, 16 minimum Y, 18 standard resolution (16 each)
//   20  window width (32)             24  window length (32)
//   28  function byte
//   29  bit 7 barcode, 6 imprinter, 5 endorser, 4 MICR
//   30  bit 6 second imprinter, 5 second endorser
//   31  bit 7 flatbed, 6 ultrasonic double-feed sensor (USS)
//   34  memory size in bytes (32)     38  compression functions
//   40  extension word 1 (32)         44  extension word 2 (32)   (48-byte form only)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wire {

inline constexpr uint8_t kVendorInquiryPageCode = 0xF0;

struct VendorInquiryPage {
  static constexpr size_t kSize = 40;
  static constexpr size_t kExtendedSize = 48;

  uint8_t deviceType = 0x06;
  uint8_t jisVersion = 0;
  uint16_t basicX = 0;
  uint16_t basicY = 0;
  uint8_t stepX = 0;
  uint8_t stepY = 0;
  uint16_t maximumX = 0;
  uint16_t maximumY = 0;
  uint16_t minimumX = 0;
  uint16_t minimumY = 0;
  uint16_t standard = 0;
  uint32_t windowWidth = 0;
  uint32_t windowLength = 0;
  uint8_t function = 0;
  bool barcode = false;
  bool imprinter = false;
  bool endorser = false;
  bool micr = false;
  bool imprinter2 = false;
  bool endorser2 = false;
  bool flatbed = false;
  bool uss = false;
  uint32_t memoryBytes = 0;
  uint8_t compression = 0;
  uint32_t extension1 = 0;
  uint32_t extension2 = 0;

  bool operator==(const VendorInquiryPage&) const = default;
};

// The page in its 40- or 48-byte form (any other size gives the 40-byte form).
std::vector<uint8_t> EncodeVendorInquiryPage(const VendorInquiryPage& page, size_t size);
// Nothing for fewer than 40 bytes; the extension words read 0 without the 48-byte form.
std::optional<VendorInquiryPage> DecodeVendorInquiryPage(std::span<const uint8_t> bytes);
// The form a device gives, by the first character of its revision.
size_t VendorInquiryPageSize(char revisionFirst);

}  // namespace wire
