#pragma once
// Where a field of a command block or data page lies and how it reads. Each layout the device
// speaks has one constant table of rows, in the order of its own field ids, so both ends address a
// field by name and never by byte position, and read and write it through the same functions.
//
// Kinds, all big-endian from the field's byte offset:
//   U32  bytes offset..offset+3        U16   bytes offset, offset+1
//   U24  bytes offset..offset+2        Byte  the byte at offset
//   Bits the bits of the byte at offset that the mask selects, read and written shifted down to bit 0
// A kind that is none of these reads as 0 and cannot be written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

enum class CdbKind : uint32_t { U32 = 0, U24 = 1, U16 = 2, Byte = 3, Bits = 4 };

struct CdbField {
  CdbKind kind;
  uint8_t offset;
  uint8_t mask;
};

// Bytes a field covers; 0 for a kind that is none of the five.
constexpr uint32_t CdbFieldBytes(CdbKind kind) {
  switch (kind) {
    case CdbKind::U32: return 4;
    case CdbKind::U24: return 3;
    case CdbKind::U16: return 2;
    case CdbKind::Byte:
    case CdbKind::Bits: return 1;
  }
  return 0;
}

// One row of a page's field table. The name is the one traces print.
template <class Id>
struct CdbFieldRow {
  Id id;
  const char* name;
  CdbKind kind;
  uint8_t offset;
  uint8_t mask = 0;

  constexpr CdbField Field() const { return {kind, offset, mask}; }
};

// A table whose rows follow its ids one by one from the first, so that an id indexes its row.
template <class Id, size_t N>
constexpr bool CdbRowsFollowIds(const std::array<CdbFieldRow<Id>, N>& rows) {
  for (size_t i = 0; i < N; ++i) {
    if (static_cast<size_t>(rows[i].id) != static_cast<size_t>(rows[0].id) + i) return false;
    if (rows[i].kind == CdbKind::Bits && rows[i].mask == 0) return false;
    if (rows[i].kind != CdbKind::Bits && rows[i].mask != 0) return false;
  }
  return true;
}

namespace wire {

// Whether every byte of the field lies inside the bytes (false for an unknown kind).
bool FieldHeld(std::span<const uint8_t> bytes, const CdbField& field);
// The largest value the field takes: a bit field takes what its mask holds.
uint32_t FieldLimit(const CdbField& field);
// The field's value; 0 for an unknown kind or a field not wholly inside.
uint32_t LoadField(std::span<const uint8_t> bytes, const CdbField& field);
// False, changing nothing, when the field is not wholly inside, the value does not fit it or the kind
// is unknown. A bit field with a zero mask takes nothing and succeeds.
bool StoreField(std::span<uint8_t> bytes, const CdbField& field, uint32_t value);

// The row of an id in a table whose rows follow its ids.
template <class Id, size_t N>
constexpr const CdbFieldRow<Id>& FieldRow(const std::array<CdbFieldRow<Id>, N>& rows, Id id) {
  return rows[static_cast<size_t>(id) - static_cast<size_t>(rows[0].id)];
}

// A field of a table by its id.
template <class Id, size_t N>
uint32_t LoadField(std::span<const uint8_t> bytes, const std::array<CdbFieldRow<Id>, N>& rows, Id id) {
  return LoadField(bytes, FieldRow(rows, id).Field());
}
template <class Id, size_t N>
bool StoreField(std::span<uint8_t> bytes, const std::array<CdbFieldRow<Id>, N>& rows, Id id, uint32_t value) {
  return StoreField(bytes, FieldRow(rows, id).Field(), value);
}

}  // namespace wire
