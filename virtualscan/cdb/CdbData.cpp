/*
 * Checks and forwards field access to the wire helpers, which work on the bytes held.
 */
#include "virtualscan/cdb/CdbData.h"

bool COxaCdbData::Holds(const CdbField& field) const { return wire::FieldHeld(Bytes(), field); }

uint32_t COxaCdbData::GetField(const CdbField& field) const {
  // Precedes Holds, so an unknown kind reads 0 instead of throwing.
  if (CdbFieldBytes(field.kind) == 0) return 0;
  if (!Holds(field)) IsisThrow(kVsInvalid);
  return wire::LoadField(Bytes(), field);
}

bool COxaCdbData::SetField(const CdbField& field, uint32_t value) {
  return wire::StoreField({GetBuffer(), GetSize()}, field, value);
}
