/*
 * Reads and writes single fields of a device page through a kind, an offset and a mask. LoadField
 * and StoreField both ask FieldHeld first, so neither touches memory outside the span, and
 * StoreField also asks FieldLimit before it changes a byte.
 */
#include "wire/FieldTable.h"

#include <bit>

#include "wire/Bytes.h"

namespace wire {

namespace {

// Bit fields are stored shifted up to the mask's lowest set bit.
int MaskShift(uint8_t mask) { return std::countr_zero(mask); }

}  // namespace

// The sum is 32 bits wide, so an 8-bit offset cannot wrap: a U32 at offset 28 just fits 32 bytes,
// at 29 it does not.
bool FieldHeld(std::span<const uint8_t> bytes, const CdbField& field) {
  const uint32_t width = CdbFieldBytes(field.kind);
  return width != 0 && uint32_t{field.offset} + width <= bytes.size();
}

// Mask 0x70 has its lowest set bit at 4, so the limit is 0x70 >> 4 = 7.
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

uint32_t LoadField(std::span<const uint8_t> bytes, const CdbField& field) {
  if (!FieldHeld(bytes, field)) return 0;
  const uint8_t* p = bytes.data() + field.offset;
  switch (field.kind) {
    case CdbKind::U32: return LoadBE32(p);
    case CdbKind::U24: return LoadBE24(p);
    case CdbKind::U16: return LoadBE16(p);
    case CdbKind::Byte: return *p;
    // Byte 0x5A under mask 0x70 gives 0x50, shifted down to 5.
    case CdbKind::Bits: return field.mask == 0 ? 0 : (*p & field.mask) >> MaskShift(field.mask);
  }
  return 0;
}

bool StoreField(std::span<uint8_t> bytes, const CdbField& field, uint32_t value) {
  if (!FieldHeld(bytes, field) || value > FieldLimit(field)) return false;
  uint8_t* p = bytes.data() + field.offset;
  switch (field.kind) {
    case CdbKind::U32: StoreBE32(p, value); break;
    case CdbKind::U24: StoreBE24(p, value); break;
    case CdbKind::U16: StoreBE16(p, static_cast<uint16_t>(value)); break;
    case CdbKind::Byte: *p = static_cast<uint8_t>(value); break;
    case CdbKind::Bits:
      if (field.mask != 0) {
        // Neighbouring bits survive: 5 under mask 0x70 over byte 0x83 becomes 0x50 | 0x83 = 0xD3.
        const auto shifted = static_cast<uint8_t>(value << MaskShift(field.mask));
        *p = static_cast<uint8_t>(shifted | (*p & ~field.mask));
      }
      break;
  }
  return true;
}

}  // namespace wire
