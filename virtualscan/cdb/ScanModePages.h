#pragma once
// DEFINE SCAN MODE and GET SCAN MODE: the command blocks and the one page class for every page code
// (0x30 add-on, 0x32 scan mode, 0x36 drop-out; other codes are held unread). The pages share their
// bytes, so a reader checks PageCode before it reads a page's own fields. The add-on page has all the
// bits the device command set defines, the thickness double-feed bit and the compatible re-sampling
// bit included.

#include "virtualscan/cdb/CdbData.h"
#include "wire/ScanSettingsPages.h"

using wire::kScanModeFields;
using wire::ScanModeField;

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
