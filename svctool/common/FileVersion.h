#pragma once
// Version records of our binaries, in the manner of a file's version resource.
//
// A binary built with m470_version_record() carries one record in its ELF section ".m470_version":
// the text "M470 version record\n" followed by lines "<sub-block>=<value>\n", where the
// sub-blocks are named as a version resource names them:
//   \VarFileInfo\Translation=<language><code page>     (each 4 hex digits; pairs separated by blanks)
//   \StringFileInfo\<language><code page>\<name>=<text>
// Names compare without regard to ASCII case. A file that is no ELF file of this machine, has no
// such section, or whose section is not a record, has no version block.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CVersionBlock {
 public:
  // nullopt when the text is not a version record.
  static std::optional<CVersionBlock> Parse(std::string_view record);
  // The record of a file; nullopt when the file cannot be read or has none.
  static std::optional<CVersionBlock> ReadFile(const std::filesystem::path& path);

  // The language and code-page pairs of "\VarFileInfo\Translation", in record order.
  const std::vector<std::pair<uint16_t, uint16_t>>& Translations() const { return m_Translations; }
  // A text value by its full sub-block name; nullopt when missing.
  std::optional<std::string> QueryString(std::string_view subBlock) const;
  // A value of the string table of the first translation ("FileVersion", "LegalCopyright", ...);
  // nullopt when there is no translation or no such value.
  std::optional<std::string> QueryFirstLanguage(std::string_view name) const;

 private:
  std::vector<std::pair<uint16_t, uint16_t>> m_Translations;
  std::vector<std::pair<std::string, std::string>> m_Strings;
};

// Reads `size` bytes at `offset` into `out`; false when the bytes are not there.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t size)>;
// The contents of the named section of a 64-bit little-endian ELF image; nullopt when the image
// is not one, has no such section, or the section is larger than `maxSize`.
std::optional<std::string> ReadElfSection(const ReadAt& read, uint64_t imageSize, std::string_view name,
                                          size_t maxSize);

// The file version text of a file; empty when it has no version block or no file version.
std::string GetFileVersionString(const std::filesystem::path& path);
// A value of the file's string table of its first translation; nullopt as QueryFirstLanguage or
// when the file has no version block.
std::optional<std::string> GetFileVersionValue(const std::filesystem::path& path, std::string_view name);
