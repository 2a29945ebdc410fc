#pragma once
// Records the device commands hand to their callers: the device-information record of the vendor
// INQUIRY page, the transfer sizes of a READ, and the values of the service-data page.

#include <cstddef>
#include <cstdint>

// The standard INQUIRY data the driver keeps, once per process.
inline constexpr size_t kInquiryCacheSize = 400;

// The device's optical limits from its vendor INQUIRY page; one record per process, handed out by
// copy. Resolutions in dots per inch, the window in pixels at the base resolution.
struct VendorInquiryInfo {
  uint16_t BasicXResolution = 0;
  uint16_t BasicYResolution = 0;
  uint8_t ResStepX = 0;
  uint8_t ResStepY = 0;
  uint16_t MaximumXResolution = 0;
  uint16_t MaximumYResolution = 0;
  uint16_t MinimumXResolution = 0;
  uint16_t MinimumYResolution = 0;
  uint16_t StandardResolution = 0;
  uint32_t WindowWidth = 0;
  uint32_t WindowLength = 0;
  uint8_t Function = 0;
  // The common class's shorter page fills this; the M-470 leaves it zero.
  uint8_t InstalledOption = 0;
  uint32_t Imprinter = 0;
  uint32_t Imprinter2 = 0;
  uint32_t USS = 0;
  uint32_t SDRAMSize = 0;
};

// One READ's worth of lines.
struct TransferSize {
  uint32_t Lines = 0;
  uint32_t PANLineByte = 0;  // bytes per line
  uint32_t Bytes = 0;
};

// The service-data page as the driver reports it.
struct ServiceInfo {
  int32_t FrontBackOffset = 0;
  int32_t PaperSupply = 0;
  int32_t FrontLightOnTime = 0;
  int32_t BackLightOnTime = 0;
  // Bytes 68-71 and 72-75 of the previously read page, 0 when implausible.
  int32_t VendorValue1 = 0;
  int32_t VendorValue2 = 0;
};
