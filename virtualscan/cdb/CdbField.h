#pragma once
// Where a field of a command block or data page lies and how it reads. Each page class has one
// constant table of rows, in the order of its own field ids, so handlers address a field by name
// and never by byte position.
//
// Kinds, all big-endian from the field's byte offset:
//   U32  bytes offset..offset+3        U16   bytes offset, offset+1
//   U24  bytes offset..offset+2        Byte  the byte at offset
//   Bits the bits of the byte at offset that the mask selects, read and written shifted down to bit 0
// A kind that is none of these reads as 0 and cannot be written.

#include <array>
#include <cstddef>
#include <cstdint>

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
