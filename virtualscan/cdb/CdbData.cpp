#include "virtualscan/cdb/CdbData.h"

#include <bit>

#include "wire/Bytes.h"

namespace {

// Bits fields are stored shifted up to the mask's lowest set bit.
int MaskShift(uint8_t mask) { return std::countr_zero(mask); }

// The largest value a field takes; a bit field takes what its mask holds, so no bit is cut silently.
uint32_t FieldLimit(const CdbField& field) {
  switch (field.kind) {
    case CdbKind::U32: return UINT32_MAX;
    case CdbKind::U24: return 0xFFFFFF;
    case CdbKind::U16: return 0xFFFF;
    case CdbKind::Byte: return 0xFF;
    case CdbKind::Bits: return field.mask == 0 ? 0xFF : uint32_t{field.mask} >> MaskShift(field.mask);
  }
  return 0;
}

}  // namespace

bool COxaCdbData::Holds(const CdbField& field) const {
  const uint32_t width = CdbFieldBytes(field.kind);
  return width != 0 && uint32_t{field.offset} + width <= GetSize();
}

uint32_t COxaCdbData::GetField(const CdbField& field) const {
  if (CdbFieldBytes(field.kind) == 0) return 0;
  if (!Holds(field)) IsisThrow(kVsInvalid);
  const uint8_t* p = Data() + field.offset;
  switch (field.kind) {
    case CdbKind::U32: return wire::LoadBE32(p);
    case CdbKind::U24: return wire::LoadBE24(p);
    case CdbKind::U16: return wire::LoadBE16(p);
    case CdbKind::Byte: return *p;
    case CdbKind::Bits: return field.mask == 0 ? 0 : (*p & field.mask) >> MaskShift(field.mask);
  }
  return 0;
}

bool COxaCdbData::SetField(const CdbField& field, uint32_t value) {
  if (!Holds(field) || value > FieldLimit(field)) return false;
  uint8_t* p = GetBuffer() + field.offset;
  switch (field.kind) {
    case CdbKind::U32: wire::StoreBE32(p, value); break;
    case CdbKind::U24: wire::StoreBE24(p, value); break;
    case CdbKind::U16: wire::StoreBE16(p, static_cast<uint16_t>(value)); break;
    case CdbKind::Byte: *p = static_cast<uint8_t>(value); break;
    case CdbKind::Bits:
      if (field.mask != 0) {
        const auto shifted = static_cast<uint8_t>(value << MaskShift(field.mask));
        *p = static_cast<uint8_t>(shifted | (*p & ~field.mask));
      }
      break;
  }
  return true;
}
