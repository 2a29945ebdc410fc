#pragma once
// The device commands of the test dialog that the scanner object has no method for: the six-byte
// "Deray SP Count" (FF B0 reads, FF B1 writes), the double-feed sensor's wave dump (FF 80 with
// parameter 0xFF), repeated device memory reads into one buffer, and the flash ranges whose
// checksums the dialog and the command line show.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class CScanner;

namespace brisko {

inline constexpr size_t kDeraySpCountSize = 6;
using DeraySpCount = std::array<uint8_t, kDeraySpCountSize>;
DeraySpCount ReadDeraySpCount(CScanner& scanner);
void WriteDeraySpCount(CScanner& scanner, const DeraySpCount& value);

inline constexpr size_t kDFDWaveSize = 1024;
void ReadDFDWave(CScanner& scanner, std::span<uint8_t, kDFDWaveSize> wave);

// One device memory read (3B) of the whole buffer from `address`.
void ReadMemoryInto(CScanner& scanner, uint32_t address, std::span<uint8_t> buffer);

struct FlashChecksumRange {
  uint32_t start;
  uint32_t length;
  std::string_view label;
};
// The boot loader, the firmware and the two large areas above them, in the order they are read.
inline constexpr FlashChecksumRange kFlashChecksumRanges[] = {
    {.start = 0x10000000, .length = 0x10000, .label = "Boot :"},
    {.start = 0x10010000, .length = 0x70000, .label = "Main :"},
    {.start = 0x10100000, .length = 0x700000, .label = "10100000h :"},
    {.start = 0x10800000, .length = 0x700000, .label = "10800000h :"},
};

}  // namespace brisko
