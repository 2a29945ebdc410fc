/*
 * Formats memory as dump text and saves a range of it to a file. SaveMemory reads the device piece
 * by piece into a TempFile and renames that over the target once everything is written, so a
 * failed read or write leaves an existing target as it was.
 */
#include "svctool/memory/MemoryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/profile/FileUpdate.h"
#include "svctool/scanner/Scanner.h"

namespace brisko {

std::string FormatDumpText(std::span<const uint8_t> bytes) {
  std::string text;
  // Three characters for each byte; a full line replaces its last space with two characters and so
  // needs one more, 49 for sixteen bytes.
  text.reserve(bytes.size() * 3 + bytes.size() / 16 + 2);
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
    text += digits;
    const size_t count = i + 1;
    if (count % 16 == 0) {
      text.pop_back();
      text += "\r\n";
    } else if (count % 8 == 0) {
      text.pop_back();
      text += '-';
    }
  }
  return text;
}

std::string DumpFileName(uint32_t start, uint32_t end) {
  char name[32];
  std::snprintf(name, sizeof name, "%08X_%08X.dat", start, end);
  return name;
}

namespace {

// Owns the descriptor and the name of the temporary file. Unless Commit succeeds, the destructor
// removes the file, which covers each early return of SaveMemory.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target) : m_Fd(platform::CreateTempBeside(target, 0644, m_Path)) {}
  ~TempFile() {
    if (m_Fd >= 0) ::close(m_Fd);
    if (!m_Path.empty()) ::unlink(m_Path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return m_Fd; }
  bool WriteAll(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(m_Fd, data, size);
      // An interrupted write is repeated; a short one continues with the rest.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  // Closes and renames over the target; 0 or an errno.
  int Commit(const std::filesystem::path& target) {
    const int closed = ::close(m_Fd);
    // Reset even when closing failed, so that the destructor does not close the same number twice.
    m_Fd = -1;
    if (closed != 0) return errno;
    if (::rename(m_Path.c_str(), target.c_str()) != 0) return errno;
    // An empty path tells the destructor that there is nothing left to remove.
    m_Path.clear();
    return 0;
  }

 private:
  // Must stay declared before m_Fd: CreateTempBeside fills this path while m_Fd is being
  // initialised.
  std::filesystem::path m_Path;
  int m_Fd;
};

}  // namespace

MemorySaveResult SaveMemory(CScanner& scanner, const std::filesystem::path& path, uint32_t address, uint32_t size) {
  // Returns before a temporary file exists, so an empty range leaves the target untouched.
  if (size == 0) return {true, {}};
  TempFile file(path);
  if (file.Fd() < 0) return {false, "The file cannot be created: " + std::string(std::strerror(errno)) + "."};
  uint32_t remaining = size;
  while (remaining > 0) {
    // The last piece is rounded up to a multiple of kMemoryReadRound, and `keep` cuts the surplus
    // off again. If the multiple were 16, the last 20 bytes would be read as 32 and 20 of them
    // written.
    const uint32_t piece = remaining > kMemoryReadPiece
                               ? kMemoryReadPiece
                               : (remaining + kMemoryReadRound - 1) / kMemoryReadRound * kMemoryReadRound;
    std::vector<uint8_t> data;
    try {
      data = scanner.ReadMemory(address, piece);
    } catch (const CCmdError& error) {
      char where[64];
      std::snprintf(where, sizeof where, " (reading %u bytes at %08X)", piece, address);
      return {false, error.GetErrorText() + where};
    }
    const uint32_t keep = std::min(piece, remaining);
    if (data.size() < keep) return {false, "The device answered fewer bytes than asked for."};
    if (!file.WriteAll(data.data(), keep)) {
      return {false, "The file cannot be written: " + std::string(std::strerror(errno)) + "."};
    }
    address += piece;
    remaining -= keep;
  }
  if (const int error = file.Commit(path); error != 0) {
    return {false, "The file cannot be written: " + std::string(std::strerror(error)) + "."};
  }
  return {true, {}};
}

}  // namespace brisko
