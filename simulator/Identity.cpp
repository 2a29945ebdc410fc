#include "simulator/Identity.h"

#include <algorithm>
#include <cstring>

#include "wire/Bytes.h"

namespace m470sim {

namespace {

// Text fields are blank-padded, not terminated.
void PutText(uint8_t* at, size_t width, const char* text) {
  std::memset(at, ' ', width);
  std::memcpy(at, text, std::min(width, std::strlen(text)));
}

}  // namespace

std::array<uint8_t, kInquirySize> StandardInquiry() {
  std::array<uint8_t, kInquirySize> d{};
  d[0] = 0x06;  // scanner
  d[2] = 0x02;  // version
  d[3] = 0x02;  // response data format
  d[4] = kInquirySize - 5;
  d[7] = 0x10;  // synchronous transfer
  PutText(&d[8], 8, kVendor);
  PutText(&d[16], 16, kProduct);
  PutText(&d[32], 4, kRevision);
  return d;
}

std::array<uint8_t, kVendorPageSize> VendorPage(const OpticalLimits& l) {
  std::array<uint8_t, kVendorPageSize> d{};
  d[0] = 0x06;
  d[1] = kVendorPageCode;
  d[4] = kVendorPageSize - 5;
  wire::StoreBE16(&d[5], l.basicX);
  wire::StoreBE16(&d[7], l.basicY);
  d[9] = static_cast<uint8_t>((l.stepX & 0x0F) << 4 | (l.stepY & 0x0F));
  wire::StoreBE16(&d[10], l.maximumX);
  wire::StoreBE16(&d[12], l.maximumY);
  wire::StoreBE16(&d[14], l.minimumX);
  wire::StoreBE16(&d[16], l.minimumY);
  wire::StoreBE16(&d[18], l.standard);
  wire::StoreBE32(&d[20], l.windowWidth);
  wire::StoreBE32(&d[24], l.windowLength);
  d[28] = l.function;
  d[29] = l.imprinter ? 0x40 : 0;
  d[31] = l.ultrasonic ? 0x40 : 0;
  wire::StoreBE32(&d[34], l.memoryBytes);
  return d;
}

}  // namespace m470sim
