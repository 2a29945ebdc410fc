/*
 * Rebuilds the whole block from a template, then writes the length, which must fit one byte.
 */
#include "virtualscan/cdb/InquiryPages.h"

bool COxaInquiryCDB::MakeCDBEx(uint32_t allocationLength) {
  static constexpr uint8_t kVendorPageRequest[] = {0x12, 0x01, kVendorPageCode, 0x00, 0x00, 0x00};
  return Copy(kVendorPageRequest, sizeof kVendorPageRequest) &&
         SetDataContent(InquiryCdbField::AllocationLength, allocationLength);
}
