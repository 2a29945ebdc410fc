/*
 * Reads and writes the drop-out, emphasis and moire fields of a scan mode page. The per-side
 * methods first turn a side into a front or back field id and then go through GetDataContent or
 * SetDataContent of the page class. Nothing here looks at PageCode, so the caller must already
 * hold the right page: the moire query reads add-on fields, the others drop-out fields.
 */
#include "virtualscan/cdb/ScanModePages.h"

namespace {

ScanModeField BySide(uint32_t side, ScanModeField front, ScanModeField back) { return side == 0 ? front : back; }

}  // namespace

uint32_t COxaDefineScanModeData::GetDropOutColor(uint32_t side) const {
  return GetDataContent(BySide(side, ScanModeField::FrontDropOutColor, ScanModeField::BackDropOutColor));
}

uint32_t COxaDefineScanModeData::GetEmphasisColor(uint32_t side) const {
  return GetDataContent(BySide(side, ScanModeField::FrontEmphasisColor, ScanModeField::BackEmphasisColor));
}

bool COxaDefineScanModeData::SetDropOutColor(uint32_t side, uint32_t value) {
  return SetDataContent(BySide(side, ScanModeField::FrontDropOutColor, ScanModeField::BackDropOutColor), value);
}

bool COxaDefineScanModeData::SetEmphasisColor(uint32_t side, uint32_t value) {
  return SetDataContent(BySide(side, ScanModeField::FrontEmphasisColor, ScanModeField::BackEmphasisColor), value);
}

uint32_t COxaDefineScanModeData::GetReduceMoireMode() const {
  if (GetDataContent(ScanModeField::HighQtyReduceMoire) != 0) return 1;
  if (GetDataContent(ScanModeField::HighSpdReduceMoire) != 0) return 2;
  return 0;
}

bool COxaDefineScanModeData::IsDropOutOrEmphasis() const {
  // Filter modes are not asked for, although ClearDropOutAndEmphasis clears them too: a page whose
  // only non-zero field is FrontFilterMode gives false here.
  static constexpr ScanModeField kAsked[] = {
      ScanModeField::FrontDropOutColor,  ScanModeField::BackDropOutColor,   ScanModeField::FrontEmphasisColor,
      ScanModeField::BackEmphasisColor,  ScanModeField::FrontDropOutOption, ScanModeField::BackDropOutOption,
  };
  for (ScanModeField id : kAsked) {
    if (GetDataContent(id) != 0) return true;
  }
  return false;
}

bool COxaDefineScanModeData::ClearDropOutAndEmphasis() {
  static constexpr ScanModeField kCleared[] = {
      ScanModeField::FrontDropOutColor,  ScanModeField::BackDropOutColor,  ScanModeField::FrontEmphasisColor,
      ScanModeField::BackEmphasisColor,  ScanModeField::FrontFilterMode,   ScanModeField::BackFilterMode,
      ScanModeField::FrontDropOutOption, ScanModeField::BackDropOutOption,
  };
  // Nothing is rolled back on failure, so after false the page may be half cleared.
  for (ScanModeField id : kCleared) {
    if (!SetDataContent(id, 0)) return false;
  }
  return true;
}
