/*
 * Reads version texts from a section of an ELF file. ReadFile opens the file, fetches the section
 * through ReadElfSection and gives its bytes to Parse, which sorts the lines into texts and
 * translation pairs for the queries to search. Offsets and sizes taken from the file are checked
 * against its size before they are used. A failure on the way gives nullopt, which
 * GetFileVersionString turns into an empty text.
 */
#include "svctool/common/FileVersion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/text/NoCase.h"

namespace {

constexpr std::string_view kRecordHeader = "M470 version record\n";
constexpr std::string_view kVersionSection = ".m470_version";
constexpr std::string_view kTranslationBlock = "\\VarFileInfo\\Translation";
// A record is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxRecordSize = 64 * 1024;

// Takes the highest byte first, so the result does not depend on the machine's byte order: 34 12
// gives 0x1234. With n above 8 the upper bytes would be shifted out.
uint64_t LoadLe(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// Takes exactly four digits in either case: "04b0" gives 0x04B0, while "4b0" gives nullopt.
std::optional<uint16_t> ParseHex4(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  uint16_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = static_cast<uint16_t>(v * 16 + d);
  }
  return v;
}

// A file opened for reading without following a link in its last part.
class VersionFile {
 public:
  // A failed open leaves -1, which Size reports as nullopt and the destructor does not close.
  explicit VersionFile(const std::filesystem::path& path) : m_Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~VersionFile() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  // A copy would close the same descriptor a second time.
  VersionFile(const VersionFile&) = delete;
  VersionFile& operator=(const VersionFile&) = delete;

  // Size of a regular file; nullopt for anything else.
  std::optional<uint64_t> Size() const {
    struct stat st {};
    if (m_Fd < 0 || ::fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  }
  bool Read(uint64_t offset, void* out, size_t size) const {
    auto* p = static_cast<char*>(out);
    while (size > 0) {
      // pread may deliver less than asked, so the loop goes on from where it stopped. 0 means the
      // file ended before the range did, which is a failure.
      const ssize_t n = ::pread(m_Fd, p, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int m_Fd;
};

}  // namespace

// Finds a section by name: the header leads to the section table, one entry of that table leads to
// the names, and each entry's name is then compared. The caller's read function does all file
// access.
std::optional<std::string> ReadElfSection(const ReadAt& read, uint64_t imageSize, std::string_view name,
                                          size_t maxSize) {
  constexpr size_t kHeaderSize = 64;
  constexpr size_t kSectionHeaderSize = 64;
  uint8_t header[kHeaderSize];
  if (imageSize < kHeaderSize || !read(0, header, kHeaderSize)) return std::nullopt;
  // 64-bit, little-endian, current version.
  if (std::memcmp(header, "\x7F" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1 || header[6] != 1) {
    return std::nullopt;
  }
  // The section table's offset, the size of an entry, the number of entries, and the index of the
  // section that holds the names.
  const uint64_t tableOffset = LoadLe(header + 0x28, 8);
  const uint64_t entrySize = LoadLe(header + 0x3A, 2);
  const uint64_t count = LoadLe(header + 0x3C, 2);
  const uint64_t namesIndex = LoadLe(header + 0x3E, 2);
  if (entrySize < kSectionHeaderSize || count == 0 || namesIndex >= count) return std::nullopt;
  // The offset is checked first so that the subtraction cannot wrap, as adding offset and size
  // could. Both factors are 16-bit values, so their product fits easily.
  if (tableOffset > imageSize || count * entrySize > imageSize - tableOffset) return std::nullopt;

  struct Section {
    uint32_t name;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
  };
  const auto section = [&](uint64_t index) -> std::optional<Section> {
    uint8_t raw[kSectionHeaderSize];
    // Entries may be larger than the 64 bytes read here, so the step is the file's own entry size.
    if (!read(tableOffset + index * entrySize, raw, sizeof raw)) return std::nullopt;
    Section s{static_cast<uint32_t>(LoadLe(raw, 4)), static_cast<uint32_t>(LoadLe(raw + 4, 4)), LoadLe(raw + 0x18, 8),
              LoadLe(raw + 0x20, 8)};
    return s;
  };
  // Section types without bytes in the file.
  constexpr uint32_t kNoBits = 8;
  const auto contents = [&](const Section& s, size_t limit) -> std::optional<std::string> {
    // The limit is checked before the buffer is allocated, so a huge size in a damaged file does
    // not claim memory.
    if (s.type == kNoBits || s.offset > imageSize || s.size > imageSize - s.offset || s.size > limit) {
      return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(s.size), '\0');
    if (!bytes.empty() && !read(s.offset, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
  };

  const auto namesSection = section(namesIndex);
  if (!namesSection) return std::nullopt;
  constexpr size_t kMaxNamesSize = 1 << 20;
  const auto names = contents(*namesSection, kMaxNamesSize);
  if (!names) return std::nullopt;
  for (uint64_t i = 0; i < count; ++i) {
    const auto s = section(i);
    if (!s) return std::nullopt;
    // A name offset outside the table skips only this section, while an unreadable entry ends the
    // search.
    if (s->name >= names->size()) continue;
    const char* begin = names->data() + s->name;
    // The length is bounded by the table's end, in case the last name has no terminator.
    const size_t length = strnlen(begin, names->size() - s->name);
    // The first section of that name decides: if its contents are refused, no later one is tried.
    if (std::string_view(begin, length) == name) return contents(*s, maxSize);
  }
  return std::nullopt;
}

std::optional<CVersionBlock> CVersionBlock::Parse(std::string_view record) {
  // The section may be padded with zero bytes.
  if (const size_t end = record.find('\0'); end != std::string_view::npos) record = record.substr(0, end);
  if (!record.starts_with(kRecordHeader)) return std::nullopt;
  record.remove_prefix(kRecordHeader.size());
  CVersionBlock block;
  while (!record.empty()) {
    const size_t end = record.find('\n');
    const std::string_view line = record.substr(0, end);
    // A last line without a line feed takes the whole rest, which empties the record and ends the
    // loop.
    record.remove_prefix(end == std::string_view::npos ? record.size() : end + 1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Only the first equals sign divides, so a value may contain more of them.
    const std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    if (platform::text::EqualsNoCase(key, kTranslationBlock)) {
      // Pairs of eight hex digits, language then code page, parted by blanks: "040904b0" gives
      // 0x0409 and 0x04B0. Malformed pairs are passed over, and so are the empty ones that double
      // blanks leave.
      while (!value.empty()) {
        const size_t blank = value.find(' ');
        const std::string_view pair = value.substr(0, blank);
        value.remove_prefix(blank == std::string_view::npos ? value.size() : blank + 1);
        if (pair.size() != 8) continue;
        const auto language = ParseHex4(pair.substr(0, 4));
        const auto codePage = ParseHex4(pair.substr(4, 4));
        if (language && codePage) block.m_Translations.emplace_back(*language, *codePage);
      }
    } else {
      block.m_Strings.emplace_back(std::string(key), std::string(value));
    }
  }
  return block;
}

std::optional<CVersionBlock> CVersionBlock::ReadFile(const std::filesystem::path& path) {
  const VersionFile file(path);
  const auto size = file.Size();
  if (!size) return std::nullopt;
  const auto record = ReadElfSection(
      [&file](uint64_t offset, void* out, size_t n) { return file.Read(offset, out, n); }, *size, kVersionSection,
      kMaxRecordSize);
  if (!record) return std::nullopt;
  return Parse(*record);
}

std::optional<std::string> CVersionBlock::QueryString(std::string_view subBlock) const {
  // The keys are searched in the record's order, so the first of two equal keys wins.
  for (const auto& [key, value] : m_Strings) {
    if (platform::text::EqualsNoCase(key, subBlock)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> CVersionBlock::QueryFirstLanguage(std::string_view name) const {
  if (m_Translations.empty()) return std::nullopt;
  char prefix[40];
  // The prefix takes 25 characters and a terminator, well within the buffer. Its lower-case digits
  // also match upper-case ones in the record, since QueryString ignores case.
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", m_Translations[0].first,
                m_Translations[0].second);
  std::string key = prefix;
  key.append(name);
  return QueryString(key);
}

std::optional<std::string> GetFileVersionValue(const std::filesystem::path& path, std::string_view name) {
  const auto block = CVersionBlock::ReadFile(path);
  if (!block) return std::nullopt;
  return block->QueryFirstLanguage(name);
}

std::string GetFileVersionString(const std::filesystem::path& path) {
  // An empty result can mean an unreadable file, a missing record or entry, or an entry that is
  // itself empty.
  return GetFileVersionValue(path, "FileVersion").value_or(std::string());
}
