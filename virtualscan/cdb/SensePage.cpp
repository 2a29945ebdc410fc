/*
 * Joins and compares the sense fields, and writes whole conditions into the page. The predicates
 * rest on IsSense, which matches the sense key and the joined code together, and the presets all
 * go through SetCondition.
 */
#include "virtualscan/cdb/SensePage.h"

uint32_t COxaRequestSenseData::GetCode() const {
  // ASC 0x3A with ASCQ 0x00 gives 0x3A00, the form IsSense compares with.
  return (GetDataContent(SenseField::ASC) << 8 | GetDataContent(SenseField::ASCQ)) & 0xFFFF;
}

bool COxaRequestSenseData::IsSense(uint32_t senseKey, uint32_t code) const {
  return GetDataContent(SenseField::SenseKey) == senseKey && GetCode() == code;
}

bool COxaRequestSenseData::IsErrorSense() const {
  if (IsSense(0, 0x0000)) return false;                          // no sense
  if (IsSense(3, 0x3A00) || IsSense(5, 0x3A00)) return false;  // medium not present
  if (IsPowerOnReset()) return false;
  return !IsILISet();
}

bool COxaRequestSenseData::SetCondition(uint32_t senseKey, uint32_t asc, uint32_t ascq) {
  // Half a sense is worse than none.
  if (GetSize() < kSize) return false;
  return SetDataContent(SenseField::ILI, 0) && SetDataContent(SenseField::SenseKey, senseKey) &&
         SetDataContent(SenseField::ASC, asc) && SetDataContent(SenseField::ASCQ, ascq);
}

bool COxaRequestSenseData::SetInformationBytes(uint32_t residue) {
  // SetCondition clears ILI, so ILI has to be set after it.
  return SetCondition(0, 0x00, 0x00) && SetDataContent(SenseField::ILI, 1) &&
         SetDataContent(SenseField::Information, residue);
}
