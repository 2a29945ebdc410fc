#pragma once
// INQUIRY: the command block, the standard page, the vendor page 0xF0 (40 bytes, or 48 with two
// extension words) and the MODE SELECT units page that carries the measurement unit divisor.

#include "virtualscan/cdb/CdbData.h"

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

enum class InquiryExField : uint8_t {
  Basic_X_Resolution,
  Basic_Y_Resolution,
  ResStepX,
  ResStepY,
  Maximum_X_Resolution,
  Maximum_Y_Resolution,
  Minimum_X_Resolution,
  Minimum_Y_Resolution,
  StandardResolution,
  WindowWidth,
  WindowLength,
  Function,
  Options,
  USS,
  ExtensionWord1,
  ExtensionWord2,
};

inline constexpr std::array<CdbFieldRow<InquiryExField>, 16> kInquiryExFields = {{
    {.id = InquiryExField::Basic_X_Resolution, .name = "Basic_X_Resolution", .kind = CdbKind::U16, .offset = 5},
    {.id = InquiryExField::Basic_Y_Resolution, .name = "Basic_Y_Resolution", .kind = CdbKind::U16, .offset = 7},
    {.id = InquiryExField::ResStepX, .name = "ResStepX", .kind = CdbKind::Bits, .offset = 9, .mask = 0xF0},
    {.id = InquiryExField::ResStepY, .name = "ResStepY", .kind = CdbKind::Bits, .offset = 9, .mask = 0x0F},
    {.id = InquiryExField::Maximum_X_Resolution, .name = "Maximum_X_Resolution", .kind = CdbKind::U16, .offset = 10},
    {.id = InquiryExField::Maximum_Y_Resolution, .name = "Maximum_Y_Resolution", .kind = CdbKind::U16, .offset = 12},
    {.id = InquiryExField::Minimum_X_Resolution, .name = "Minimum_X_Resolution", .kind = CdbKind::U16, .offset = 14},
    {.id = InquiryExField::Minimum_Y_Resolution, .name = "Minimum_Y_Resolution", .kind = CdbKind::U16, .offset = 16},
    {.id = InquiryExField::StandardResolution, .name = "StandardResolution", .kind = CdbKind::U16, .offset = 18},
    {.id = InquiryExField::WindowWidth, .name = "WindowWidth", .kind = CdbKind::U32, .offset = 20},
    {.id = InquiryExField::WindowLength, .name = "WindowLength", .kind = CdbKind::U32, .offset = 24},
    {.id = InquiryExField::Function, .name = "Function", .kind = CdbKind::Byte, .offset = 28},
    {.id = InquiryExField::Options, .name = "Options", .kind = CdbKind::U24, .offset = 29},
    {.id = InquiryExField::USS, .name = "USS", .kind = CdbKind::Bits, .offset = 31, .mask = 0x40},
    {.id = InquiryExField::ExtensionWord1, .name = "ExtensionWord1", .kind = CdbKind::U32, .offset = 40},
    {.id = InquiryExField::ExtensionWord2, .name = "ExtensionWord2", .kind = CdbKind::U32, .offset = 44},
}};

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
