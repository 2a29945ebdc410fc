// Device memory in the units the technician types: bytes, 16-bit and 32-bit words, big-endian as
// the device stores them. Each is one 3B or 3C command of the word's length.

#include <algorithm>

#include "svctool/scanner/Scanner.h"
#include "wire/Bytes.h"

namespace {

template <size_t N>
std::array<uint8_t, N> ReadWord(CScanner& scanner, uint32_t address) {
  const std::vector<uint8_t> data = scanner.ReadMemory(address, N);
  std::array<uint8_t, N> word{};
  std::copy_n(data.begin(), std::min(data.size(), N), word.begin());
  return word;
}

}  // namespace

uint8_t CScanner::ReadMemoryByte(uint32_t address) { return ReadWord<1>(*this, address)[0]; }

uint16_t CScanner::ReadMemoryWord(uint32_t address) { return wire::LoadBE16(ReadWord<2>(*this, address).data()); }

uint32_t CScanner::ReadMemoryDWord(uint32_t address) { return wire::LoadBE32(ReadWord<4>(*this, address).data()); }

void CScanner::WriteMemoryByte(uint32_t address, uint8_t value) {
  const uint8_t data[1] = {value};
  WriteMemory(address, data);
}

void CScanner::WriteMemoryWord(uint32_t address, uint16_t value) {
  uint8_t data[2];
  wire::StoreBE16(data, value);
  WriteMemory(address, data);
}

void CScanner::WriteMemoryDWord(uint32_t address, uint32_t value) {
  uint8_t data[4];
  wire::StoreBE32(data, value);
  WriteMemory(address, data);
}
