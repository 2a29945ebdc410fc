#pragma once
// Device memory as text and as a file: the dump view's lines, and a range saved to a file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

class CScanner;

namespace brisko {

// Bytes reads go in at most, and the multiple the last, shorter read is raised to.
inline constexpr uint32_t kMemoryReadPiece = 256;
inline constexpr uint32_t kMemoryReadRound = 32;

// "%02X " per byte; after every 16th byte the blank becomes "\r\n", after every other 8th a "-".
std::string FormatDumpText(std::span<const uint8_t> bytes);

// "%08X_%08X.dat" of the range's start and end.
std::string DumpFileName(uint32_t start, uint32_t end);

struct MemorySaveResult {
  bool saved = false;
  std::string error;  // why not, when not saved
};

// Reads [address, address + size) in pieces of 256 bytes (a last piece of fewer than 257 bytes
// raised to a multiple of 32) and writes it to `path` whole: a temporary file beside it renamed
// over it, so that a link there is replaced and never followed, and a device or file error leaves
// no file (and an earlier one as it was). Size 0 writes nothing and counts as saved.
MemorySaveResult SaveMemory(CScanner& scanner, const std::filesystem::path& path, uint32_t address, uint32_t size);

}  // namespace brisko
