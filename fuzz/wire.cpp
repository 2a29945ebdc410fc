// Escape requests, replies, sense data and the vendor INQUIRY page: they cross between processes
// and come from the device.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/SenseData.h"
#include "wire/StiEscape.h"
#include "wire/VendorInquiryPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  wire::StiDecodedRequest request;
  wire::StiDecodeRequest(bytes, &request);
  wire::StiStatusBlock status;
  if (size >= 4) {
    const uint32_t returned = data[0] | data[1] << 8;
    wire::StiDecodeReply(bytes, returned, &status);
    wire::StiReplyData(bytes, returned);
  }
  wire::DecodeSense(bytes);
  wire::DecodeVendorInquiryPage(bytes);
  return 0;
}
