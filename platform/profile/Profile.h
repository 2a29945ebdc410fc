#pragma once
// Profile (INI) files with the semantics of the Windows profile functions.
//
// A file name without a '/' lies in the Windows directory (folders::WindowsDir()), as Windows puts
// bare names there; other names are used as they are. A missing file reads as empty; a write
// creates the file and the section (not the folder: a missing folder makes the write fail).
// Sections and keys are compared without regard to ASCII case, names trimmed of blanks; the first
// match is read and changed, later duplicates are kept. Comments (';') and every line an edit does
// not change survive a rewrite. Files are read with LF or CRLF breaks and written in their own
// style (CRLF for a new file). Writes are atomic and serialised across threads and processes.
// Names and values that could not be read back (line breaks anywhere, '=' or a leading '[' or ';'
// in a key, ']' in a section name) are refused: the write fails and the file stays as it was.
// A file is parsed once and kept while its stamp (device, inode, size, modification and change
// times) stays the same; a file changed in the last second is read again on every read, since a
// change within one tick of the file clock may leave the stamp as it was, and parsed again when
// its bytes differ from the last parse.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

namespace profile {

// How many times this process parsed a profile file (a diagnostic: reads served from the cache
// do not count).
uint64_t ParsedFiles();

// Where a profile file name lies.
std::filesystem::path ProfilePath(const std::filesystem::path& file);

// The value, trimmed and without one pair of surrounding quotes; nullopt when absent.
std::optional<std::string> ReadString(const std::filesystem::path& file, std::string_view section, std::string_view key);
// The value as an integer (leading blanks, sign, decimal or 0x hex, up to the first other
// character; text without digits is 0); nullopt when absent or empty.
std::optional<int32_t> ReadInt(const std::filesystem::path& file, std::string_view section, std::string_view key);
std::optional<int32_t> ParseProfileInt(std::string_view text);
std::vector<std::string> ReadSectionNames(const std::filesystem::path& file);
// The key names of the section (empty when the section is absent).
std::vector<std::string> ReadKeyNames(const std::filesystem::path& file, std::string_view section);
// The section's entries as "key=value"; nullopt when the section is absent.
std::optional<std::vector<std::string>> ReadSection(const std::filesystem::path& file, std::string_view section);

// Edits; false when the file cannot be written or a name cannot be stored.
bool WriteString(const std::filesystem::path& file, std::string_view section, std::string_view key, std::string_view value);
bool DeleteKey(const std::filesystem::path& file, std::string_view section, std::string_view key);
bool DeleteSection(const std::filesystem::path& file, std::string_view section);
// Replaces the section's entries by `entries` ("key=value" lines), creating the section.
bool WriteSection(const std::filesystem::path& file, std::string_view section, std::span<const std::string> entries);

}  // namespace profile

// The Windows forms, narrow characters, with their result conventions. A null file name means
// "win.ini". Lists are zero-separated and end with a double zero.
//
// GetPrivateProfileStringA: section null -> all section names; key null -> the section's key names;
// else the value (or `def`, trailing blanks removed; null = ""). Returns the characters placed
// without the final zero; a value that does not fit is cut and size - 1 returned, a list that
// does not fit is cut, double-zero ended, and size - 2 returned.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buffer, DWORD size,
                               const char* file);
UINT GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file);
DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* file);
// The section as "key=value\0...\0\0"; size - 2 when cut.
DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* file);
// key null deletes the section; value null deletes the key. All three null: nothing to do, TRUE.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);
// Replaces the section's entries by the zero-separated, double-zero-ended block; block null
// deletes the section.
BOOL WritePrivateProfileSectionA(const char* section, const char* block, const char* file);

}  // namespace platform
