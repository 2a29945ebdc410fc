#pragma once
// COxaCdbData: a command block or data page, a memory buffer holding the bytes as they travel
// (big-endian, no conversion on copy), with its fields read and written through CdbField descriptors.
//
// Every field access checks the whole field against the bytes held: a page that the driver or the
// device sent too short for a field is refused, never read or written past its end. A read of such
// a field throws kVsInvalid (the command handler's guard answers it); a write returns false. A write
// whose value does not fit the field returns false too, and a refused write changes no byte.
//
// COxaCdbPage<Id, Rows> adds the page's own field table: GetDataContent/SetDataContent by field id.

#include <cstdint>
#include <initializer_list>
#include <span>

#include "virtualscan/VsError.h"
#include "virtualscan/raster/VectorBuffer.h"
#include "wire/FieldTable.h"

class COxaCdbData : public rst::COxaVectorBuffer {
 public:
  COxaCdbData() = default;
  COxaCdbData(std::initializer_list<uint8_t> bytes) { Copy(bytes.begin(), static_cast<uint32_t>(bytes.size())); }

  std::span<const uint8_t> Bytes() const { return {Data(), GetSize()}; }

  // Whether every byte of the field lies inside the page (false for an unknown kind).
  bool Holds(const CdbField& field) const;
  // The field's value; an unknown kind reads 0, a field not wholly inside throws kVsInvalid.
  uint32_t GetField(const CdbField& field) const;
  // False, changing nothing, when the field is not wholly inside, the value does not fit it (a bit
  // field takes no more than its mask holds) or the kind is unknown. A bit field with a zero mask
  // takes nothing and succeeds.
  bool SetField(const CdbField& field, uint32_t value);
};

// A page class with its field table; Rows is a std::array of CdbFieldRow<Id> in id order.
template <class Id, const auto& Rows>
class COxaCdbPage : public COxaCdbData {
  static_assert(CdbRowsFollowIds(Rows), "field table rows out of id order or with a wrong mask");

 public:
  using Field = Id;
  using COxaCdbData::COxaCdbData;

  static const auto& Row(Id id) {
    const size_t index = static_cast<size_t>(id) - static_cast<size_t>(Rows[0].id);
    if (index >= Rows.size()) IsisThrow(kVsInvalid);
    return Rows[index];
  }
  static constexpr const auto& Table() { return Rows; }

  uint32_t GetDataContent(Id id) const { return GetField(Row(id).Field()); }
  bool SetDataContent(Id id, uint32_t value) { return SetField(Row(id).Field(), value); }
  bool HoldsField(Id id) const { return Holds(Row(id).Field()); }
};
