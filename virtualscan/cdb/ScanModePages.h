#pragma once
// DEFINE SCAN MODE and GET SCAN MODE: the command blocks and the one page class for every page code
// (0x30 add-on, 0x32 scan mode, 0x36 drop-out; other codes are held unread). The pages share their
// bytes, so a reader checks PageCode before it reads a page's own fields. The add-on page has all the
// bits the device command set defines, the thickness double-feed bit and the compatible re-sampling
// bit included.

#include "virtualscan/cdb/CdbData.h"

enum class DefineScanModeCdbField : uint8_t { ParameterListLength };

inline constexpr std::array<CdbFieldRow<DefineScanModeCdbField>, 1> kDefineScanModeCdbFields = {{
    {.id = DefineScanModeCdbField::ParameterListLength, .name = "ParameterListLength", .kind = CdbKind::Byte,
     .offset = 4},
}};

class COxaDefineScanModeCDB : public COxaCdbPage<DefineScanModeCdbField, kDefineScanModeCdbFields> {
 public:
  static constexpr uint8_t kPageSize = 0x14;
  COxaDefineScanModeCDB() : COxaCdbPage({0xD6, 0x10, 0x00, 0x00, kPageSize, 0x00}) {}
};

enum class GetScanModeCdbField : uint8_t { PageCode, AllocationLength };

inline constexpr std::array<CdbFieldRow<GetScanModeCdbField>, 2> kGetScanModeCdbFields = {{
    {.id = GetScanModeCdbField::PageCode, .name = "PageCode", .kind = CdbKind::Bits, .offset = 2, .mask = 0x3F},
    {.id = GetScanModeCdbField::AllocationLength, .name = "AllocationLength", .kind = CdbKind::Byte, .offset = 4},
}};

class COxaGetScanModeCDB : public COxaCdbPage<GetScanModeCdbField, kGetScanModeCdbFields> {
 public:
  COxaGetScanModeCDB() : COxaCdbPage({0xD5, 0x00, 0x00, 0x00, 0x00, 0x00}) {}
};

class COxaImprinterData : public COxaCdbData {};

enum class ScanModeField : uint8_t {
  // every page
  PageCode,
  Renewal,
  // add-on page 0x30
  Imprinter,
  Addon,
  DFDlength,
  DFDthickness,
  DFDultrasonic,
  Deskew,
  DeskewDetect,
  MICREnable,
  DetectColorOrGray,
  ReSamplingCompatible,
  ReSampling,
  ContinueScan,
  RemoveBackPage,
  HighQtyReduceMoire,
  HighSpdReduceMoire,
  DetectColorOrGray1,
  DetectColorOrGray2,
  RemoveBackPageSetting,
  // scan-mode page 0x32
  ScanSide,
  BothScanMode,
  Platen,
  AUTO_SIZE,
  BATCH,
  MF,
  MaximumNumberOfDocumentsInBatchMode,
  Separation,
  // drop-out page 0x36
  EdgeEmphasisIntensity,
  AEIntensity,
  FrontDropOutColor,
  BackDropOutColor,
  FrontEmphasisColor,
  BackEmphasisColor,
  FrontFilterMode,
  BackFilterMode,
  FrontDropOutOption,
  BackDropOutOption,
  FrontDropOutOption2,
  BackDropOutOption2,
};

inline constexpr std::array<CdbFieldRow<ScanModeField>, 40> kScanModeFields = {{
    {.id = ScanModeField::PageCode, .name = "PageCode", .kind = CdbKind::Bits, .offset = 4, .mask = 0x3F},
    {.id = ScanModeField::Renewal, .name = "Renewal", .kind = CdbKind::Bits, .offset = 4, .mask = 0x80},

    {.id = ScanModeField::Imprinter, .name = "Imprinter", .kind = CdbKind::Bits, .offset = 6, .mask = 0x01},
    {.id = ScanModeField::Addon, .name = "Addon", .kind = CdbKind::Bits, .offset = 6, .mask = 0x02},
    {.id = ScanModeField::DFDlength, .name = "DFDlength", .kind = CdbKind::Bits, .offset = 7, .mask = 0x01},
    {.id = ScanModeField::DFDthickness, .name = "DFDthickness", .kind = CdbKind::Bits, .offset = 7, .mask = 0x02},
    {.id = ScanModeField::DFDultrasonic, .name = "DFDultrasonic", .kind = CdbKind::Bits, .offset = 7, .mask = 0x04},
    {.id = ScanModeField::Deskew, .name = "Deskew", .kind = CdbKind::Bits, .offset = 7, .mask = 0x20},
    {.id = ScanModeField::DeskewDetect, .name = "DeskewDetect", .kind = CdbKind::Bits, .offset = 7, .mask = 0x40},
    {.id = ScanModeField::MICREnable, .name = "MICREnable", .kind = CdbKind::Bits, .offset = 8, .mask = 0x04},
    {.id = ScanModeField::DetectColorOrGray, .name = "DetectColorOrGray", .kind = CdbKind::Bits, .offset = 8,
     .mask = 0x80},
    {.id = ScanModeField::ReSamplingCompatible, .name = "ReSamplingCompatible", .kind = CdbKind::Bits, .offset = 9,
     .mask = 0x01},
    {.id = ScanModeField::ReSampling, .name = "ReSampling", .kind = CdbKind::Bits, .offset = 9, .mask = 0x08},
    {.id = ScanModeField::ContinueScan, .name = "ContinueScan", .kind = CdbKind::Bits, .offset = 9, .mask = 0x10},
    {.id = ScanModeField::RemoveBackPage, .name = "RemoveBackPage", .kind = CdbKind::Bits, .offset = 9,
     .mask = 0x20},
    {.id = ScanModeField::HighQtyReduceMoire, .name = "HighQtyReduceMoire", .kind = CdbKind::Bits, .offset = 9,
     .mask = 0x40},
    {.id = ScanModeField::HighSpdReduceMoire, .name = "HighSpdReduceMoire", .kind = CdbKind::Bits, .offset = 9,
     .mask = 0x80},
    {.id = ScanModeField::DetectColorOrGray1, .name = "DetectColorOrGray1", .kind = CdbKind::Byte, .offset = 10},
    {.id = ScanModeField::DetectColorOrGray2, .name = "DetectColorOrGray2", .kind = CdbKind::Byte, .offset = 11},
    {.id = ScanModeField::RemoveBackPageSetting, .name = "RemoveBackPageSetting", .kind = CdbKind::Byte,
     .offset = 14},

    {.id = ScanModeField::ScanSide, .name = "ScanSide", .kind = CdbKind::Byte, .offset = 6},
    {.id = ScanModeField::BothScanMode, .name = "BothScanMode", .kind = CdbKind::Byte, .offset = 7},
    {.id = ScanModeField::Platen, .name = "Platen", .kind = CdbKind::Bits, .offset = 10, .mask = 0x10},
    {.id = ScanModeField::AUTO_SIZE, .name = "AUTO_SIZE", .kind = CdbKind::Bits, .offset = 10, .mask = 0x20},
    {.id = ScanModeField::BATCH, .name = "BATCH", .kind = CdbKind::Bits, .offset = 10, .mask = 0x40},
    {.id = ScanModeField::MF, .name = "MF", .kind = CdbKind::Bits, .offset = 10, .mask = 0x80},
    {.id = ScanModeField::MaximumNumberOfDocumentsInBatchMode, .name = "MaximumNumberOfDocumentsInBatchMode",
     .kind = CdbKind::U16, .offset = 12},
    {.id = ScanModeField::Separation, .name = "Separation", .kind = CdbKind::Bits, .offset = 14, .mask = 0x80},

    {.id = ScanModeField::EdgeEmphasisIntensity, .name = "EdgeEmphasisIntensity", .kind = CdbKind::Byte,
     .offset = 7},
    {.id = ScanModeField::AEIntensity, .name = "AEIntensity", .kind = CdbKind::Byte, .offset = 9},
    {.id = ScanModeField::FrontDropOutColor, .name = "FrontDropOutColor", .kind = CdbKind::Byte, .offset = 11},
    {.id = ScanModeField::BackDropOutColor, .name = "BackDropOutColor", .kind = CdbKind::Byte, .offset = 12},
    {.id = ScanModeField::FrontEmphasisColor, .name = "FrontEmphasisColor", .kind = CdbKind::Byte, .offset = 13},
    {.id = ScanModeField::BackEmphasisColor, .name = "BackEmphasisColor", .kind = CdbKind::Byte, .offset = 14},
    {.id = ScanModeField::FrontFilterMode, .name = "FrontFilterMode", .kind = CdbKind::Byte, .offset = 15},
    {.id = ScanModeField::BackFilterMode, .name = "BackFilterMode", .kind = CdbKind::Byte, .offset = 16},
    {.id = ScanModeField::FrontDropOutOption, .name = "FrontDropOutOption", .kind = CdbKind::Bits, .offset = 17,
     .mask = 0x80},
    {.id = ScanModeField::BackDropOutOption, .name = "BackDropOutOption", .kind = CdbKind::Bits, .offset = 18,
     .mask = 0x80},
    {.id = ScanModeField::FrontDropOutOption2, .name = "FrontDropOutOption2", .kind = CdbKind::Bits, .offset = 17,
     .mask = 0x40},
    {.id = ScanModeField::BackDropOutOption2, .name = "BackDropOutOption2", .kind = CdbKind::Bits, .offset = 18,
     .mask = 0x40},
}};

class COxaDefineScanModeData : public COxaCdbPage<ScanModeField, kScanModeFields> {
 public:
  static constexpr uint32_t kPageAddOn = 0x30;
  static constexpr uint32_t kPageScanMode = 0x32;
  static constexpr uint32_t kPageDropOut = 0x36;
  static constexpr uint32_t kPage3A = 0x3A;

  // Side 0 is the front; any other side the back.
  uint32_t GetDropOutColor(uint32_t side) const;
  uint32_t GetEmphasisColor(uint32_t side) const;
  bool SetDropOutColor(uint32_t side, uint32_t value);
  bool SetEmphasisColor(uint32_t side, uint32_t value);

  // Moire reduction of an add-on page: 1 high quality, 2 high speed, 0 none (quality wins when both are set).
  uint32_t GetReduceMoireMode() const;

  // Whether the drop-out page asks for any drop-out or emphasis.
  bool IsDropOutOrEmphasis() const;
  // Clears every drop-out, emphasis and filter field, front before back; false at the first field the
  // page is too short for (those before it stay cleared).
  bool ClearDropOutAndEmphasis();
};
