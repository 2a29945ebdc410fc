#pragma once
// Writes S-record lines the way firmware files hold them (upper-case digits, count and checksum
// computed), for tests that need records of their own.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace srec {

// `type` 1, 2 or 3 (a 16-, 24- or 32-bit address); at most 252 data bytes.
inline std::string RecordLine(int type, uint32_t address, std::span<const uint8_t> data) {
  const int addressBytes = type + 1;
  const unsigned count = static_cast<unsigned>(addressBytes) + static_cast<unsigned>(data.size()) + 1;
  unsigned sum = count;
  char hex[3];
  std::string line = "S" + std::to_string(type);
  std::snprintf(hex, sizeof hex, "%02X", count & 0xFF);
  line += hex;
  for (int i = addressBytes - 1; i >= 0; --i) {
    const unsigned b = address >> (8 * i) & 0xFF;
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  for (const uint8_t b : data) {
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
  line += hex;
  return line;
}

}  // namespace srec
