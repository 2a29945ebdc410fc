#pragma once
// INQUIRY: the command block, the standard page, the vendor page 0xF0 (40 bytes, or 48 with two
// extension words) and the MODE SELECT units page that carries the measurement unit divisor.

#include "virtualscan/cdb/CdbData.h"
#include "wire/VendorInquiryPage.h"

using wire::InquiryExField;
using wire::kInquiryExFields;

enum class InquiryCdbField : uint8_t { AllocationLength };

inline constexpr std::array<CdbFieldRow<InquiryCdbField>, 1> kInquiryCdbFields = {{
    {.id = InquiryCdbField::AllocationLength, .name = "AllocationLength", .kind = CdbKind::Byte, .offset = 4},
}};

class COxaInquiryCDB : public COxaCdbPage<InquiryCdbField, kInquiryCdbFields> {
 public:
  static constexpr uint8_t kVendorPageCode = 0xF0;

  COxaInquiryCDB() : COxaCdbPage({0x12, 0x00, 0x00, 0x00, 0x00, 0x00}) {}

  // Byte 1 bit 0: a vital product data page is asked for.
  bool IsEVPD() const { return GetSize() > 1 && (Data()[1] & 0x01) != 0; }
  // Becomes the request for the vendor page 0xF0 of the given length.
  bool MakeCDBEx(uint32_t allocationLength);
  uint32_t GetAllocationLength() const { return GetDataContent(InquiryCdbField::AllocationLength); }
};

class COxaInquiryData : public COxaCdbData {};


// The vendor page. The extension words exist only in the 48-byte form; a shorter page reads them
// as the default words (0 until set).
class COxaInquiryExData : public COxaCdbPage<InquiryExField, kInquiryExFields> {
 public:
  uint32_t GetExtensionWord1() const { return Extension(InquiryExField::ExtensionWord1, m_DefaultExtensionWord1); }
  uint32_t GetExtensionWord2() const { return Extension(InquiryExField::ExtensionWord2, m_DefaultExtensionWord2); }
  void SetDefaultExtensionWords(uint32_t word1, uint32_t word2) {
    m_DefaultExtensionWord1 = word1;
    m_DefaultExtensionWord2 = word2;
  }

 private:
  uint32_t Extension(InquiryExField id, uint32_t fallback) const {
    return HoldsField(id) ? GetDataContent(id) : fallback;
  }

  uint32_t m_DefaultExtensionWord1 = 0;
  uint32_t m_DefaultExtensionWord2 = 0;
};

enum class ModeSelectField : uint8_t { MUD };

inline constexpr std::array<CdbFieldRow<ModeSelectField>, 1> kModeSelectFields = {{
    {.id = ModeSelectField::MUD, .name = "MUD", .kind = CdbKind::U16, .offset = 8},
}};

class COxaModeSelectData : public COxaCdbPage<ModeSelectField, kModeSelectFields> {
 public:
  // The measurement unit divisor: units of the window fields per inch.
  uint32_t GetMUD() const { return GetDataContent(ModeSelectField::MUD); }
};
