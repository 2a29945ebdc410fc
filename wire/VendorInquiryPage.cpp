#include "wire/VendorInquiryPage.h"

#include "wire/Bytes.h"

namespace wire {

namespace {
uint8_t Bit(bool on, int bit) { return on ? static_cast<uint8_t>(1u << bit) : 0; }
bool IsSet(uint8_t byte, int bit) { return (byte >> bit) & 1u; }
}  // namespace

std::vector<uint8_t> EncodeVendorInquiryPage(const VendorInquiryPage& p, size_t size) {
  if (size != VendorInquiryPage::kExtendedSize) size = VendorInquiryPage::kSize;
  std::vector<uint8_t> d(size, 0);
  d[0] = p.deviceType;
  d[1] = kVendorInquiryPageCode;
  d[2] = p.jisVersion;
  d[4] = static_cast<uint8_t>(size - 5);
  StoreBE16(&d[5], p.basicX);
  StoreBE16(&d[7], p.basicY);
  d[9] = static_cast<uint8_t>((p.stepX & 0x0F) << 4 | (p.stepY & 0x0F));
  StoreBE16(&d[10], p.maximumX);
  StoreBE16(&d[12], p.maximumY);
  StoreBE16(&d[14], p.minimumX);
  StoreBE16(&d[16], p.minimumY);
  StoreBE16(&d[18], p.standard);
  StoreBE32(&d[20], p.windowWidth);
  StoreBE32(&d[24], p.windowLength);
  d[28] = p.function;
  d[29] = Bit(p.barcode, 7) | Bit(p.imprinter, 6) | Bit(p.endorser, 5) | Bit(p.micr, 4);
  d[30] = Bit(p.imprinter2, 6) | Bit(p.endorser2, 5);
  d[31] = Bit(p.flatbed, 7) | Bit(p.uss, 6);
  StoreBE32(&d[34], p.memoryBytes);
  d[38] = p.compression;
  if (size == VendorInquiryPage::kExtendedSize) {
    StoreBE32(&d[40], p.extension1);
    StoreBE32(&d[44], p.extension2);
  }
  return d;
}

std::optional<VendorInquiryPage> DecodeVendorInquiryPage(std::span<const uint8_t> d) {
  if (d.size() < VendorInquiryPage::kSize) return std::nullopt;
  VendorInquiryPage p;
  p.deviceType = d[0];
  p.jisVersion = d[2];
  p.basicX = LoadBE16(&d[5]);
  p.basicY = LoadBE16(&d[7]);
  p.stepX = d[9] >> 4;
  p.stepY = d[9] & 0x0F;
  p.maximumX = LoadBE16(&d[10]);
  p.maximumY = LoadBE16(&d[12]);
  p.minimumX = LoadBE16(&d[14]);
  p.minimumY = LoadBE16(&d[16]);
  p.standard = LoadBE16(&d[18]);
  p.windowWidth = LoadBE32(&d[20]);
  p.windowLength = LoadBE32(&d[24]);
  p.function = d[28];
  p.barcode = IsSet(d[29], 7);
  p.imprinter = IsSet(d[29], 6);
  p.endorser = IsSet(d[29], 5);
  p.micr = IsSet(d[29], 4);
  p.imprinter2 = IsSet(d[30], 6);
  p.endorser2 = IsSet(d[30], 5);
  p.flatbed = IsSet(d[31], 7);
  p.uss = IsSet(d[31], 6);
  p.memoryBytes = LoadBE32(&d[34]);
  p.compression = d[38];
  if (d.size() >= VendorInquiryPage::kExtendedSize) {
    p.extension1 = LoadBE32(&d[40]);
    p.extension2 = LoadBE32(&d[44]);
  }
  return p;
}

size_t VendorInquiryPageSize(char revisionFirst) {
  return revisionFirst >= '2' ? VendorInquiryPage::kExtendedSize : VendorInquiryPage::kSize;
}

}  // namespace wire
