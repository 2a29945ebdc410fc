/*
 * Converts the vendor INQUIRY page between a VendorInquiryPage struct and its wire bytes. Both
 * directions go through the one table kInquiryExFields, so a field's offset, width and mask are
 * set there and the encoder and decoder cannot disagree on them. VendorInquiryPageSize picks the
 * form for a device, and its result is a valid size for the encoder. The decoder takes no size
 * argument and works from the length of the span it is given.
 */
#include "wire/VendorInquiryPage.h"

namespace wire {

namespace {

uint32_t Get(std::span<const uint8_t> page, InquiryExField id) { return LoadField(page, kInquiryExFields, id); }
void Put(std::span<uint8_t> page, InquiryExField id, uint32_t value) { StoreField(page, kInquiryExFields, id, value); }

// The bytes before the page length and the length byte itself are not counted in it.
constexpr size_t kHeaderBytes = 5;

}  // namespace

std::vector<uint8_t> EncodeVendorInquiryPage(const VendorInquiryPage& p, size_t size) {
  // Any size but 48 becomes 40, so 0 or 44 also yields a 40-byte page. This must come before the
  // buffer is made and the page length is worked out, as a size under 5 would wrap in that
  // subtraction.
  if (size != VendorInquiryPage::kExtendedSize) size = VendorInquiryPage::kSize;
  // Bytes 3, 32, 33 and 39 have no field in the table and keep this zero fill.
  std::vector<uint8_t> d(size, 0);
  Put(d, InquiryExField::DeviceType, p.deviceType);
  Put(d, InquiryExField::PageCode, kVendorInquiryPageCode);
  Put(d, InquiryExField::JISVersion, p.jisVersion);
  // 40 - 5 gives 35 for the short form and 48 - 5 gives 43 for the long one.
  Put(d, InquiryExField::PageLength, static_cast<uint32_t>(size - kHeaderBytes));
  Put(d, InquiryExField::Basic_X_Resolution, p.basicX);
  Put(d, InquiryExField::Basic_Y_Resolution, p.basicY);
  // The two steps share byte 9, four bits each, so only 0 to 15 fits. A step of 0x12 goes out as 2
  // and will not compare equal after a round trip.
  Put(d, InquiryExField::ResStepX, p.stepX & 0x0F);
  Put(d, InquiryExField::ResStepY, p.stepY & 0x0F);
  Put(d, InquiryExField::Maximum_X_Resolution, p.maximumX);
  Put(d, InquiryExField::Maximum_Y_Resolution, p.maximumY);
  Put(d, InquiryExField::Minimum_X_Resolution, p.minimumX);
  Put(d, InquiryExField::Minimum_Y_Resolution, p.minimumY);
  Put(d, InquiryExField::StandardResolution, p.standard);
  Put(d, InquiryExField::WindowWidth, p.windowWidth);
  Put(d, InquiryExField::WindowLength, p.windowLength);
  Put(d, InquiryExField::Function, p.function);
  // The flags are written bit by bit into bytes 29 to 31. The table's Options row spans the same
  // three bytes and is left out here, since storing it too would overlap them.
  Put(d, InquiryExField::Barcode, p.barcode);
  Put(d, InquiryExField::Imprinter, p.imprinter);
  Put(d, InquiryExField::Endorser, p.endorser);
  Put(d, InquiryExField::MICR, p.micr);
  Put(d, InquiryExField::Imprinter2, p.imprinter2);
  Put(d, InquiryExField::Endorser2, p.endorser2);
  Put(d, InquiryExField::Flatbed, p.flatbed);
  Put(d, InquiryExField::USS, p.uss);
  Put(d, InquiryExField::MemorySize, p.memoryBytes);
  Put(d, InquiryExField::Compression, p.compression);
  // Only the 48-byte form holds the extension words; the 40-byte form takes none.
  Put(d, InquiryExField::ExtensionWord1, p.extension1);
  Put(d, InquiryExField::ExtensionWord2, p.extension2);
  return d;
}

std::optional<VendorInquiryPage> DecodeVendorInquiryPage(std::span<const uint8_t> d) {
  // Forty bytes cover every row but the two extension words; the last of the others is the
  // compression byte at 38.
  if (d.size() < VendorInquiryPage::kSize) return std::nullopt;
  // Page code and page length are not read back, so the caller must already know which page this
  // is. Get returns 32 bits for every field, and each cast narrows to the width its table row has
  // on the wire.
  return VendorInquiryPage{
      .deviceType = static_cast<uint8_t>(Get(d, InquiryExField::DeviceType)),
      .jisVersion = static_cast<uint8_t>(Get(d, InquiryExField::JISVersion)),
      .basicX = static_cast<uint16_t>(Get(d, InquiryExField::Basic_X_Resolution)),
      .basicY = static_cast<uint16_t>(Get(d, InquiryExField::Basic_Y_Resolution)),
      .stepX = static_cast<uint8_t>(Get(d, InquiryExField::ResStepX)),
      .stepY = static_cast<uint8_t>(Get(d, InquiryExField::ResStepY)),
      .maximumX = static_cast<uint16_t>(Get(d, InquiryExField::Maximum_X_Resolution)),
      .maximumY = static_cast<uint16_t>(Get(d, InquiryExField::Maximum_Y_Resolution)),
      .minimumX = static_cast<uint16_t>(Get(d, InquiryExField::Minimum_X_Resolution)),
      .minimumY = static_cast<uint16_t>(Get(d, InquiryExField::Minimum_Y_Resolution)),
      .standard = static_cast<uint16_t>(Get(d, InquiryExField::StandardResolution)),
      .windowWidth = Get(d, InquiryExField::WindowWidth),
      .windowLength = Get(d, InquiryExField::WindowLength),
      .function = static_cast<uint8_t>(Get(d, InquiryExField::Function)),
      .barcode = Get(d, InquiryExField::Barcode) != 0,
      .imprinter = Get(d, InquiryExField::Imprinter) != 0,
      .endorser = Get(d, InquiryExField::Endorser) != 0,
      .micr = Get(d, InquiryExField::MICR) != 0,
      .imprinter2 = Get(d, InquiryExField::Imprinter2) != 0,
      .endorser2 = Get(d, InquiryExField::Endorser2) != 0,
      .flatbed = Get(d, InquiryExField::Flatbed) != 0,
      .uss = Get(d, InquiryExField::USS) != 0,
      .memoryBytes = Get(d, InquiryExField::MemorySize),
      .compression = static_cast<uint8_t>(Get(d, InquiryExField::Compression)),
      // A 40-byte page reads them as 0.
      .extension1 = Get(d, InquiryExField::ExtensionWord1),
      .extension2 = Get(d, InquiryExField::ExtensionWord2),
  };
}

// Compares character codes, not a parsed number: '1' gives 40 and '2' gives 48, and a letter such
// as 'A', which sorts after the digits in ASCII, also gives 48.
size_t VendorInquiryPageSize(char revisionFirst) {
  return revisionFirst >= '2' ? VendorInquiryPage::kExtendedSize : VendorInquiryPage::kSize;
}

}  // namespace wire
