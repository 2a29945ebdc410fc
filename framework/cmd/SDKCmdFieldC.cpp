/*
 * Reads and writes one field in a command block's buffer, most significant byte first. Get and Set
 * pick an accessor by the field's kind, and the accessors check Reach before they touch memory. A
 * field with no buffer, or one too narrow for the accessor, reads as 0 and ignores writes.
 * SetDefault goes through Set for plain numbers and bit fields and copies bytes for the opaque
 * kinds.
 */
#include "framework/cmd/SDKCmdFieldC.h"

#include <algorithm>
#include <cstring>

SDKCmdFieldC::SDKCmdFieldC(const SDKCmdFieldSpec& spec, uint8_t* data, uint8_t mask)
    : m_Data(data),
      m_Kind(spec.kind),
      m_Size(SDKCmdKindSize(spec.kind, spec.size)),
      m_Mask(mask),
      m_Name(spec.name ? spec.name : ""),
      m_Default(spec.value),
      m_DefaultBytes(spec.bytes) {}

uint32_t SDKCmdFieldC::Reach() const {
  if (!m_Data) return 0;
  // A bit field has size 0, as it owns no bytes, yet it must still reach its one holder byte.
  return m_Kind == CMD_BITS ? 1 : m_Size;
}

uint32_t SDKCmdFieldC::ReadBE(uint32_t width) const {
  if (Reach() < width) return 0;
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value = (value << 8) | m_Data[i];
  return value;
}

void SDKCmdFieldC::WriteBE(uint32_t width, uint32_t value) {
  if (Reach() < width) return;
  // Runs from the last byte back, so SetWord(0x1234) stores 12 34; bits above the width are
  // dropped.
  for (uint32_t i = width; i-- > 0;) {
    m_Data[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

uint32_t SDKCmdFieldC::GetByte() const { return ReadBE(1); }
uint32_t SDKCmdFieldC::GetWord() const { return ReadBE(2); }
uint32_t SDKCmdFieldC::Get3Byte() const { return ReadBE(3); }
uint32_t SDKCmdFieldC::GetDword() const { return ReadBE(4); }
void SDKCmdFieldC::SetByte(uint32_t value) { WriteBE(1, value); }
void SDKCmdFieldC::SetWord(uint32_t value) { WriteBE(2, value); }
void SDKCmdFieldC::Set3Byte(uint32_t value) { WriteBE(3, value); }
void SDKCmdFieldC::SetDword(uint32_t value) { WriteBE(4, value); }

uint32_t SDKCmdFieldC::GetBits() const {
  const uint8_t shift = kSDKCmdShiftTable[m_Mask];
  if (shift == kSDKCmdBadMask || Reach() < 1) return 0;
  return static_cast<uint32_t>((m_Data[0] & m_Mask) >> shift);
}

void SDKCmdFieldC::SetBits(uint32_t value) {
  const uint8_t shift = kSDKCmdShiftTable[m_Mask];
  if (shift == kSDKCmdBadMask || Reach() < 1) return;
  // Only the bits the mask can hold take part, so the shift never leaves the word.
  const uint32_t bits = value & (static_cast<uint32_t>(m_Mask) >> shift);
  // With mask 0xE0 the shift is 5: value 9 is cut to 1 and stored as 0x20, and the holder's other
  // bits stay.
  m_Data[0] = static_cast<uint8_t>((m_Data[0] & ~m_Mask) | ((bits << shift) & m_Mask));
}

uint32_t SDKCmdFieldC::Get() const {
  switch (m_Kind) {
    case CMD_BYTE:
    case CMD_BITFIELD: return GetByte();
    case CMD_WORD: return GetWord();
    case CMD_3BYTE: return Get3Byte();
    case CMD_DWORD: return GetDword();
    case CMD_BITS: return GetBits();
    default: return 0;
  }
}

void SDKCmdFieldC::Set(uint32_t value) {
  switch (m_Kind) {
    case CMD_BYTE:
    case CMD_BITFIELD: SetByte(value); break;
    case CMD_WORD: SetWord(value); break;
    case CMD_3BYTE: Set3Byte(value); break;
    case CMD_DWORD: SetDword(value); break;
    case CMD_BITS: SetBits(value); break;
    default: break;
  }
}

void SDKCmdFieldC::SetDefault() {
  switch (m_Kind) {
    // This also clears the bit fields in the byte, so a holder's default must be written before
    // theirs.
    case CMD_BITFIELD: SetByte(0); break;
    case CMD_RESERVED:
    case CMD_STRING: {
      if (!m_Data) break;
      const size_t n = std::min<size_t>(m_Size, m_DefaultBytes.size());
      // A default longer than the field is cut; an empty one skips the copy, as its data pointer
      // may be null.
      if (n) std::memcpy(m_Data, m_DefaultBytes.data(), n);
      std::memset(m_Data + n, 0, m_Size - n);
      break;
    }
    default: Set(m_Default); break;
  }
}
