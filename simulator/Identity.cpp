/*
 * Builds the two INQUIRY answers, the standard data and the vendor page, from the revision, the
 * product name and the optical limits.
 */
#include "simulator/Identity.h"

#include <algorithm>
#include <cstring>

#include "wire/Bytes.h"

namespace m470sim {

namespace {

// Text fields are blank-padded, not terminated.
void PutText(uint8_t* at, size_t width, std::string_view text) {
  // The blanks go in first, so a short text stays padded; a longer one is cut at the field's
  // width.
  std::memset(at, ' ', width);
  std::memcpy(at, text.data(), std::min(width, text.size()));
}

}  // namespace

std::array<uint8_t, kInquirySize> StandardInquiry(std::string_view revision, std::string_view product) {
  std::array<uint8_t, kInquirySize> d{};
  d[0] = 0x06;  // scanner
  d[2] = 0x02;  // version
  d[3] = 0x02;  // response data format
  // The additional length counts the bytes that follow this one, and five come up to and including
  // it.
  d[4] = kInquirySize - 5;
  d[7] = 0x10;  // synchronous transfer
  PutText(&d[8], 8, kVendor);
  PutText(&d[16], 16, product);
  PutText(&d[32], 4, revision);
  return d;
}

std::vector<uint8_t> VendorPage(const OpticalLimits& l, std::string_view revision) {
  wire::VendorInquiryPage page;
  page.basicX = l.basicX;
  page.basicY = l.basicY;
  page.stepX = l.stepX;
  page.stepY = l.stepY;
  page.maximumX = l.maximumX;
  page.maximumY = l.maximumY;
  page.minimumX = l.minimumX;
  page.minimumY = l.minimumY;
  page.standard = l.standard;
  page.windowWidth = l.windowWidth;
  page.windowLength = l.windowLength;
  page.function = l.function;
  page.imprinter = l.imprinter;
  page.uss = l.ultrasonic;
  page.memoryBytes = l.memoryBytes;
  page.extension1 = l.extension1;
  page.extension2 = l.extension2;
  // The page's size depends on the revision's first character; an empty revision counts as a
  // blank, as it has no character to read.
  return wire::EncodeVendorInquiryPage(page, wire::VendorInquiryPageSize(revision.empty() ? ' ' : revision[0]));
}

}  // namespace m470sim
