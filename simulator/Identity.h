#pragma once
// Who the device says it is: the standard INQUIRY data and the vendor page 0xF0 with its optical
// limits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "wire/VendorInquiryPage.h"

namespace m470sim {

inline constexpr const char* kVendor = "TARVO";
inline constexpr const char* kProduct = "M-470";
inline constexpr const char* kRevision = "1.00";
inline constexpr const char* kFriendlyName = "TARVO M-470 USB";
inline constexpr const char* kInternalName = "M-470\\0000";
// The second device a simulator may list beside the M-470 (--second-device).
inline constexpr const char* kSecondProduct = "TX-470";
inline constexpr const char* kSecondFriendlyName = "TARVO TX-470 USB";
inline constexpr const char* kSecondInternalName = "TX-470\\0000";

inline constexpr size_t kInquirySize = 36;
inline constexpr uint8_t kVendorPageCode = 0xF0;
inline constexpr size_t kVendorPageSize = wire::VendorInquiryPage::kSize;

struct OpticalLimits {
  uint16_t basicX = 600;
  uint16_t basicY = 600;
  uint8_t stepX = 1;
  uint8_t stepY = 1;
  uint16_t maximumX = 600;
  uint16_t maximumY = 600;
  uint16_t minimumX = 50;
  uint16_t minimumY = 50;
  uint16_t standard = 300;
  uint32_t windowWidth = 5104;   // 8.5 inches at the basic resolution
  uint32_t windowLength = 8400;  // 14 inches
  uint8_t function = 0;
  bool imprinter = false;
  bool ultrasonic = true;  // double-feed sensor
  uint32_t memoryBytes = 128u << 20;
  // Firmware from revision 2 on reports the flatbed's extent in two extension words.
  uint32_t extension1 = 10200;
  uint32_t extension2 = 14028;
};

// The revision text is blank-padded or cut to its four characters.
std::array<uint8_t, kInquirySize> StandardInquiry(std::string_view revision = kRevision, std::string_view product = kProduct);
// 40 bytes, or 48 with the extension words when the revision starts with '2' or higher.
std::vector<uint8_t> VendorPage(const OpticalLimits& limits = {}, std::string_view revision = kRevision);

}  // namespace m470sim
