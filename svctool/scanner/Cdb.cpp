#include "svctool/scanner/Cdb.h"

#include <algorithm>
#include <stdexcept>

#include "wire/Bytes.h"

CCDB::CCDB(std::span<const uint8_t> templ, size_t length) : m_Bytes(length, 0) {
  std::copy_n(templ.begin(), std::min(templ.size(), length), m_Bytes.begin());
}

CCDB::CCDB(std::initializer_list<uint8_t> bytes) : m_Bytes(bytes) {}

void CCDB::Check(size_t offset, size_t width) const {
  if (offset > m_Bytes.size() || width > m_Bytes.size() - offset) throw std::out_of_range("command block field");
}

void CCDB::SetByte(size_t offset, uint32_t value) {
  Check(offset, 1);
  m_Bytes[offset] = static_cast<uint8_t>(value);
}

void CCDB::SetWord(size_t offset, uint32_t value) {
  Check(offset, 2);
  wire::StoreBE16(&m_Bytes[offset], static_cast<uint16_t>(value));
}

void CCDB::Set3Bytes(size_t offset, uint32_t value) {
  Check(offset, 3);
  wire::StoreBE24(&m_Bytes[offset], value);
}

void CCDB::SetDWord(size_t offset, uint32_t value) {
  Check(offset, 4);
  wire::StoreBE32(&m_Bytes[offset], value);
}

uint8_t CCDB::GetByte(size_t offset) const {
  Check(offset, 1);
  return m_Bytes[offset];
}

uint16_t CCDB::GetWord(size_t offset) const {
  Check(offset, 2);
  return wire::LoadBE16(&m_Bytes[offset]);
}

uint32_t CCDB::GetDWord(size_t offset) const {
  Check(offset, 4);
  return wire::LoadBE32(&m_Bytes[offset]);
}

void CCDB::Fill(uint8_t value) { std::fill(m_Bytes.begin(), m_Bytes.end(), value); }
