#include "platform/profile/Profile.h"

#include <cstring>
#include <functional>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"
#include "platform/profile/IniDocument.h"

namespace fs = std::filesystem;

namespace platform {

namespace profile {

namespace {

bool IsBareName(const fs::path& file) { return file.native().find('/') == std::string::npos; }

bool HasBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

bool StorableSection(std::string_view section) { return !HasBreak(section) && section.find(']') == std::string_view::npos; }

bool StorableKey(std::string_view key) {
  const std::string_view body = TrimLeft(key);
  return !HasBreak(key) && key.find('=') == std::string_view::npos &&
         (body.empty() || (body.front() != '[' && body.front() != ';'));
}

IniDocument Load(const fs::path& file) {
  std::string text;
  ReadWholeFile(ProfilePath(file), text);
  return IniDocument::Parse(text);
}

// Applies `edit` to the file's current content under the update lock; writes only on a change.
bool Update(const fs::path& file, const std::function<bool(IniDocument&)>& edit) {
  const fs::path path = ProfilePath(file);
  if (IsBareName(file)) {
    // The Windows directory always exists on Windows; a fresh machine of ours may lack it.
    try {
      folders::EnsureDir(path.parent_path());
    } catch (const fs::filesystem_error&) {
      return false;
    }
  }
  FileUpdateLock lock(path);
  if (lock.Error() != 0) return false;
  std::string text;
  if (ReadWholeFile(path, text) == ReadResult::Failed) return false;  // never clobber what we cannot read
  IniDocument doc = IniDocument::Parse(text);
  if (!edit(doc)) return true;
  return ReplaceFile(path, doc.Serialize()) == 0;
}

}  // namespace

fs::path ProfilePath(const fs::path& file) { return IsBareName(file) ? folders::WindowsDir() / file : file; }

std::optional<std::string> ReadString(const fs::path& file, std::string_view section, std::string_view key) {
  return Load(file).Value(section, key);
}

std::optional<int32_t> ParseProfileInt(std::string_view text) {
  text = TrimLeft(text);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint32_t base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint32_t value = 0;  // wraps like the 32-bit original
  for (const char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    value = value * base + digit;
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

std::optional<int32_t> ReadInt(const fs::path& file, std::string_view section, std::string_view key) {
  const auto text = ReadString(file, section, key);
  return text ? ParseProfileInt(*text) : std::nullopt;
}

std::vector<std::string> ReadSectionNames(const fs::path& file) { return Load(file).SectionNames(); }

std::vector<std::string> ReadKeyNames(const fs::path& file, std::string_view section) {
  return Load(file).KeyNames(section).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> ReadSection(const fs::path& file, std::string_view section) {
  return Load(file).SectionEntries(section);
}

bool WriteString(const fs::path& file, std::string_view section, std::string_view key, std::string_view value) {
  if (!StorableSection(section) || !StorableKey(key) || HasBreak(value)) return false;
  return Update(file, [&](IniDocument& doc) { return doc.SetValue(section, key, value); });
}

bool DeleteKey(const fs::path& file, std::string_view section, std::string_view key) {
  return Update(file, [&](IniDocument& doc) { return doc.DeleteKey(section, key); });
}

bool DeleteSection(const fs::path& file, std::string_view section) {
  return Update(file, [&](IniDocument& doc) { return doc.DeleteSection(section); });
}

bool WriteSection(const fs::path& file, std::string_view section, const std::vector<std::string>& entries) {
  if (!StorableSection(section)) return false;
  for (const std::string& entry : entries) {
    if (HasBreak(entry) || !StorableKey(entry.substr(0, entry.find('=')))) return false;
  }
  return Update(file, [&](IniDocument& doc) { return doc.ReplaceSection(section, entries); });
}

}  // namespace profile

namespace {

const char* FileOrDefault(const char* file) { return file ? file : "win.ini"; }

// Copies a text, cutting it to size - 1 characters. Returns the characters placed.
DWORD CopyValue(std::string_view text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// Copies strings as a zero-separated, double-zero-ended list; size - 2 when it had to be cut.
DWORD CopyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string list;
  for (const std::string& item : items) {
    list += item;
    list += '\0';
  }
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    if (list.empty() && size >= 2) buffer[1] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buffer, DWORD size,
                               const char* file) {
  file = FileOrDefault(file);
  if (!section) return CopyList(profile::ReadSectionNames(file), buffer, size);
  if (!key) return CopyList(profile::ReadKeyNames(file, section), buffer, size);
  if (const auto value = profile::ReadString(file, section, key)) return CopyValue(*value, buffer, size);
  std::string_view fallback = def ? def : "";
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.remove_suffix(1);
  return CopyValue(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file) {
  if (!section || !key) return static_cast<UINT>(def);
  return static_cast<UINT>(profile::ReadInt(FileOrDefault(file), section, key).value_or(def));
}

DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* file) {
  return CopyList(profile::ReadSectionNames(FileOrDefault(file)), buffer, size);
}

DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* file) {
  if (!section) return CopyList({}, buffer, size);
  return CopyList(profile::ReadSection(FileOrDefault(file), section).value_or(std::vector<std::string>{}), buffer,
                  size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
  file = FileOrDefault(file);
  if (!section) return !key && !value ? TRUE_ : FALSE_;
  bool ok;
  if (!key) {
    ok = profile::DeleteSection(file, section);
  } else if (!value) {
    ok = profile::DeleteKey(file, section, key);
  } else {
    ok = profile::WriteString(file, section, key, value);
  }
  return ok ? TRUE_ : FALSE_;
}

BOOL WritePrivateProfileSectionA(const char* section, const char* block, const char* file) {
  file = FileOrDefault(file);
  if (!section) return FALSE_;
  if (!block) return profile::DeleteSection(file, section) ? TRUE_ : FALSE_;
  std::vector<std::string> entries;
  for (const char* p = block; *p; p += std::strlen(p) + 1) entries.emplace_back(p);
  return profile::WriteSection(file, section, entries) ? TRUE_ : FALSE_;
}

}  // namespace platform
