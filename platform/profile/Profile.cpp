#include "platform/profile/Profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <ctime>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"
#include "platform/profile/IniDocument.h"

namespace fs = std::filesystem;

namespace platform {

namespace profile {

namespace {

bool IsBareName(const fs::path& file) { return file.native().find('/') == std::string::npos; }

// A plain scan: find_first_of asks the character traits at each character for each of the two.
bool HasBreak(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; });
}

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

// What identifies one version of a file: a rewrite (a new inode by rename) or an edit in place
// (size, modification or change time) gives another stamp.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// `missing` says whether the file is known not to exist.
std::optional<FileStamp> StampOf(const fs::path& path, bool* missing) {
  struct stat st {};
  const int result = ::stat(path.c_str(), &st);
  *missing = result != 0 && (errno == ENOENT || errno == ENOTDIR);
  if (result != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Parsed files, so that a reader of a large file (setscan.ini) does not parse it again for every
// value. A settled entry is used while the file's stamp is the one it was read under; a file
// changed in the last second is read again, and its parse reused only for the very same bytes.
struct CachedDocument {
  FileStamp stamp;
  std::shared_ptr<const IniDocument> doc;
  bool settled = false;
  std::string text;  // what an unsettled entry was parsed from
  uint64_t used = 0;
};
constexpr size_t kCachedDocuments = 16;
std::mutex g_cacheMutex;
std::map<std::string, CachedDocument> g_cache;
uint64_t g_useCount = 0;
std::atomic<uint64_t> g_parses{0};

// File times move in clock ticks: a file changed within the tick it was read in may change again
// without a new stamp, so only a file older than this is known by its stamp.
constexpr int64_t kSettledNanoseconds = 1'000'000'000;

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// Caller holds g_cacheMutex.
void Remember(const std::string& path, CachedDocument entry) {
  if (g_cache.size() >= kCachedDocuments && !g_cache.contains(path)) {
    g_cache.erase(std::min_element(g_cache.begin(), g_cache.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
  }
  entry.used = ++g_useCount;
  g_cache[path] = std::move(entry);
}

std::shared_ptr<const IniDocument> Load(const fs::path& file) {
  const fs::path path = ProfilePath(file);
  const std::string& key = path.native();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Taken before the read: a file replaced in between is read again next time, never kept stale.
  bool missing = false;
  const std::optional<FileStamp> stamp = StampOf(path, &missing);
  if (missing) {
    // Most keys a driver reads while it starts are looked for in files that do not exist.
    static const auto* const empty = new std::shared_ptr<const IniDocument>(std::make_shared<const IniDocument>());
    return *empty;
  }
  const bool settled = stamp && Nanoseconds(stamp->mtime) < Nanoseconds(now) - kSettledNanoseconds;
  if (stamp) {
    std::lock_guard guard(g_cacheMutex);
    const auto it = g_cache.find(key);
    if (it != g_cache.end() && it->second.settled && it->second.stamp == *stamp) {
      it->second.used = ++g_useCount;
      return it->second.doc;
    }
  }
  std::string text;
  const bool whole = ReadWholeFile(path, text) == ReadResult::Ok;
  if (stamp && whole) {
    std::lock_guard guard(g_cacheMutex);
    const auto it = g_cache.find(key);
    if (it != g_cache.end() && !it->second.settled && it->second.text == text) {
      std::shared_ptr<const IniDocument> doc = it->second.doc;
      Remember(key, CachedDocument{*stamp, doc, settled, settled ? std::string() : std::move(text)});
      return doc;
    }
  }
  auto doc = std::make_shared<const IniDocument>(IniDocument::Parse(text));
  ++g_parses;
  if (stamp && (settled || whole)) {
    std::lock_guard guard(g_cacheMutex);
    Remember(key, CachedDocument{*stamp, doc, settled, settled ? std::string() : std::move(text)});
  }
  return doc;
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

uint64_t ParsedFiles() { return g_parses.load(); }

fs::path ProfilePath(const fs::path& file) { return IsBareName(file) ? folders::WindowsDir() / file : file; }

std::optional<std::string> ReadString(const fs::path& file, std::string_view section, std::string_view key) {
  return Load(file)->Value(section, key);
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

std::vector<std::string> ReadSectionNames(const fs::path& file) { return Load(file)->SectionNames(); }

std::vector<std::string> ReadKeyNames(const fs::path& file, std::string_view section) {
  return Load(file)->KeyNames(section).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> ReadSection(const fs::path& file, std::string_view section) {
  return Load(file)->SectionEntries(section);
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

bool WriteSection(const fs::path& file, std::string_view section, std::span<const std::string> entries) {
  if (!StorableSection(section)) return false;
  for (const std::string& entry : entries) {
    const std::string_view text = entry;
    if (HasBreak(text) || !StorableKey(text.substr(0, text.find('=')))) return false;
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
