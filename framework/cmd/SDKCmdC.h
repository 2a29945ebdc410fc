#pragma once
// A command block: a byte string for the device (command descriptor block, data page, inquiry or
// sense data) laid out from a table of named fields, back to back, without padding.
//
// A block owns its buffer. Copies get a buffer of their own with the same bytes; a moved-from block
// is empty (length 0, no fields).
//
// A device command is declared as a layout (name, field enum, constexpr table) and used through
// SDKCmdBlockT, for example:
//
//   struct SDKReadCDBLayout {
//     static constexpr const char* kName = "ReadCDB";
//     enum Id : uint32_t { OperationCode, bitfield, LUN, TransferLength, reserved_58, kFieldCount };
//     static constexpr SDKCmdFieldSpec kFields[] = {
//         SDKCmdByte("OperationCode", 8), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0),
//         SDKCmd3Byte("TransferLength"), SDKCmdReserved("reserved_58", 1)};
//   };
//   using SDKReadCDB = SDKCmdBlockT<SDKReadCDBLayout>;
//
//   SDKReadCDB cdb;
//   cdb.Set(SDKReadCDB::TransferLength, 4096);

#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "framework/cmd/SDKCmdFieldC.h"

class SDKCmdC {
 public:
  SDKCmdC() = default;
  SDKCmdC(const char* name, std::span<const SDKCmdFieldSpec> fields) { Build(name, fields); }
  SDKCmdC(const SDKCmdC& other);
  SDKCmdC& operator=(const SDKCmdC& other);
  SDKCmdC(SDKCmdC&& other) noexcept;
  SDKCmdC& operator=(SDKCmdC&& other) noexcept;
  ~SDKCmdC() = default;

  // Lays the fields out (up to the first kind-0 entry) in a new buffer and writes every default.
  // Returns 0, or 99 when a bit field could not be placed (invalid mask, or no byte before it): such
  // a field is inert. Replaces whatever the block held.
  int Build(const char* name, std::span<const SDKCmdFieldSpec> fields);
  int GetBuildResult() const { return m_BuildResult; }

  uint32_t GetLength() const { return m_length; }
  uint8_t* GetBuffer() { return m_Buffer.get(); }
  const uint8_t* GetBuffer() const { return m_Buffer.get(); }
  std::span<uint8_t> GetBytes() { return {m_Buffer.get(), m_Buffer ? m_length : 0}; }
  std::span<const uint8_t> GetBytes() const { return {m_Buffer.get(), m_Buffer ? m_length : 0}; }
  const char* GetName() const { return m_Name; }

  // Copies up to GetLength() bytes into the buffer (a page read from the device); returns how many.
  size_t Load(std::span<const uint8_t> bytes);

  size_t GetFieldCount() const { return m_Fields.size(); }
  // Throws ERR_BAD_ARGUMENT for an index past the table.
  SDKCmdFieldC& GetField(size_t index);
  const SDKCmdFieldC& GetField(size_t index) const;
  // The first field of that name, or null.
  SDKCmdFieldC* FindField(std::string_view name);
  const SDKCmdFieldC* FindField(std::string_view name) const;

  // The field's value through the accessor of its kind.
  uint32_t Get(size_t index) const { return GetField(index).Get(); }
  void Set(size_t index, uint32_t value) { GetField(index).Set(value); }

 private:
  void CopyFrom(const SDKCmdC& other);
  void Clear() noexcept;

  uint32_t m_length = 0;
  std::unique_ptr<uint8_t[]> m_Buffer;
  const char* m_Name = "";
  std::vector<SDKCmdFieldC> m_Fields;
  int m_BuildResult = 0;
};

// A block class from a layout: Layout gives kName, the table kFields and an enum Id of the fields in
// table order ending with kFieldCount. Fields are reached by that enum, which names them at the
// call site and keeps one block's ids away from another's.
template <class Layout>
class SDKCmdBlockT : public SDKCmdC, public Layout {
 public:
  using Id = typename Layout::Id;
  static constexpr uint32_t kLength = SDKCmdLayoutLength(Layout::kFields);
  static_assert(std::size(Layout::kFields) == Layout::kFieldCount, "one enum value per field");
  static_assert(SDKCmdLayoutValid(Layout::kFields), "field table of a block class");

  SDKCmdBlockT() : SDKCmdC(Layout::kName, Layout::kFields) {}

  SDKCmdFieldC& Field(Id id) { return GetField(id); }
  const SDKCmdFieldC& Field(Id id) const { return GetField(id); }
  uint32_t Get(Id id) const { return GetField(id).Get(); }
  void Set(Id id, uint32_t value) { GetField(id).Set(value); }
  // The bytes of a kind 7 or 8 field.
  std::span<uint8_t> Bytes(Id id) { return GetField(id).GetBytes(); }
  std::span<const uint8_t> Bytes(Id id) const { return GetField(id).GetBytes(); }
};
