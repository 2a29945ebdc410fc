#pragma once
// One named field of a command block: its kind, width, place in the block's buffer and default.
// Multi-byte values are big-endian, as the device command set wants them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum CMDType : uint32_t {
  CMD_END = 0,       // ends a field table
  CMD_BYTE = 1,      // 1 byte
  CMD_WORD = 2,      // 2 bytes
  CMD_3BYTE = 3,     // 3 bytes
  CMD_DWORD = 4,     // 4 bytes
  CMD_BITFIELD = 5,  // 1 byte that holds the bit fields declared after it; built as 0
  CMD_BITS = 6,      // bits of the byte laid out just before it, under a mask; no bytes of its own
  CMD_RESERVED = 7,  // opaque bytes (reserved runs, vendor texts)
  CMD_STRING = 8,    // byte string
};

// Shift of a bit mask, or this when the mask is 0 or not one contiguous run of set bits.
inline constexpr uint8_t kSDKCmdBadMask = 99;

namespace sdkcmd_detail {
constexpr std::array<uint8_t, 256> MakeShiftTable() {
  std::array<uint8_t, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    table[mask] = kSDKCmdBadMask;
    if (mask == 0) continue;
    unsigned shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    const unsigned run = mask >> shift;
    if ((run & (run + 1)) == 0) table[mask] = static_cast<uint8_t>(shift);
  }
  return table;
}
}  // namespace sdkcmd_detail

inline constexpr std::array<uint8_t, 256> kSDKCmdShiftTable = sdkcmd_detail::MakeShiftTable();

// One entry of a block's field table. Tables are constexpr data, normally built with the helpers
// below, and must outlive the blocks built from them (names and default bytes are borrowed).
struct SDKCmdFieldSpec {
  const char* name = "";
  CMDType kind = CMD_END;
  uint32_t size = 0;
  uint8_t mask = 0;           // kind 6 only
  uint32_t value = 0;         // default of kinds 1-6
  std::string_view bytes{};   // default of kinds 7 and 8; missing bytes are zeros
};

constexpr SDKCmdFieldSpec SDKCmdByte(const char* name, uint32_t value = 0) {
  return {name, CMD_BYTE, 1, 0, value, {}};
}
constexpr SDKCmdFieldSpec SDKCmdWord(const char* name, uint32_t value = 0) {
  return {name, CMD_WORD, 2, 0, value, {}};
}
constexpr SDKCmdFieldSpec SDKCmd3Byte(const char* name, uint32_t value = 0) {
  return {name, CMD_3BYTE, 3, 0, value, {}};
}
constexpr SDKCmdFieldSpec SDKCmdDword(const char* name, uint32_t value = 0) {
  return {name, CMD_DWORD, 4, 0, value, {}};
}
constexpr SDKCmdFieldSpec SDKCmdHolder() { return {"bitfield", CMD_BITFIELD, 1, 0, 0, {}}; }
constexpr SDKCmdFieldSpec SDKCmdBits(const char* name, uint8_t mask, uint32_t value = 0) {
  return {name, CMD_BITS, 0, mask, value, {}};
}
constexpr SDKCmdFieldSpec SDKCmdReserved(const char* name, uint32_t size, std::string_view bytes = {}) {
  return {name, CMD_RESERVED, size, 0, 0, bytes};
}
constexpr SDKCmdFieldSpec SDKCmdString(const char* name, uint32_t size, std::string_view bytes = {}) {
  return {name, CMD_STRING, size, 0, 0, bytes};
}

// Bytes a field of this kind occupies; kinds 7 and 8 give their own size.
constexpr uint32_t SDKCmdKindSize(CMDType kind, uint32_t givenSize) {
  switch (kind) {
    case CMD_BYTE: return 1;
    case CMD_WORD: return 2;
    case CMD_3BYTE: return 3;
    case CMD_DWORD: return 4;
    case CMD_BITFIELD: return 1;
    case CMD_RESERVED:
    case CMD_STRING: return givenSize;
    default: return 0;
  }
}

// Length of the buffer a table lays out (up to its first kind-0 entry).
constexpr uint32_t SDKCmdLayoutLength(std::span<const SDKCmdFieldSpec> fields) {
  uint32_t length = 0;
  for (const SDKCmdFieldSpec& f : fields) {
    if (f.kind == CMD_END) break;
    length += SDKCmdKindSize(f.kind, f.size);
  }
  return length;
}

// A table a block class may be declared with: known kinds with their own sizes, no end entry
// inside, every bit field on a byte laid out before it with a contiguous mask.
constexpr bool SDKCmdLayoutValid(std::span<const SDKCmdFieldSpec> fields) {
  uint32_t position = 0;
  for (const SDKCmdFieldSpec& f : fields) {
    if (f.kind == CMD_END || f.kind > CMD_STRING) return false;
    if (f.kind != CMD_RESERVED && f.kind != CMD_STRING && f.size != SDKCmdKindSize(f.kind, f.size)) return false;
    if (f.kind == CMD_BITS && (position == 0 || kSDKCmdShiftTable[f.mask] == kSDKCmdBadMask)) return false;
    position += SDKCmdKindSize(f.kind, f.size);
  }
  return true;
}

// A field entry inside a built block. Accessors outside the field's bytes do nothing: a read gives
// 0 and a write changes nothing (an inert field, an accessor of the wrong width, a moved-from block).
class SDKCmdFieldC {
 public:
  SDKCmdFieldC() = default;

  uint8_t* GetData() { return m_Data; }
  const uint8_t* GetData() const { return m_Data; }
  CMDType GetKind() const { return m_Kind; }
  uint32_t GetSize() const { return m_Size; }
  uint8_t GetMask() const { return m_Mask; }
  const char* GetName() const { return m_Name; }
  uint32_t GetDefault() const { return m_Default; }
  // The field's own bytes (kinds 7 and 8; empty for kind 6).
  std::span<uint8_t> GetBytes() { return {m_Data, m_Data ? m_Size : 0}; }
  std::span<const uint8_t> GetBytes() const { return {m_Data, m_Data ? m_Size : 0}; }

  uint32_t GetByte() const;
  uint32_t GetWord() const;
  uint32_t Get3Byte() const;
  uint32_t GetDword() const;
  uint32_t GetBits() const;
  void SetByte(uint32_t value);
  void SetWord(uint32_t value);
  void Set3Byte(uint32_t value);
  void SetDword(uint32_t value);
  void SetBits(uint32_t value);

  // The accessor of the field's kind: bytes 1-4 and 6 as above, a holder as its byte, 7 and 8 as 0
  // (those are copied through GetBytes).
  uint32_t Get() const;
  void Set(uint32_t value);

  // Writes the built value of the field's kind.
  void SetDefault();

 private:
  friend class SDKCmdC;
  SDKCmdFieldC(const SDKCmdFieldSpec& spec, uint8_t* data, uint8_t mask);

  // Bytes the accessors may touch from m_Data: a bit field reaches its holder byte.
  uint32_t Reach() const;
  uint32_t ReadBE(uint32_t width) const;
  void WriteBE(uint32_t width, uint32_t value);

  uint8_t* m_Data = nullptr;
  CMDType m_Kind = CMD_END;
  uint32_t m_Size = 0;
  uint8_t m_Mask = 0;
  const char* m_Name = "";
  uint32_t m_Default = 0;
  std::string_view m_DefaultBytes{};
};
