/*
 * Reads a UTF-16LE localisation file into a list of UTF-8 lines and answers look-ups by scanning
 * that list. CLocRaw holds the units only during a load: Fill draws lines from it, AddLine filters
 * and unescapes them, and ParseLanguages then builds the id and name lists from the finished
 * lines. Translate turns a language id into a name, finds the source line, and takes the value
 * keyed by that name from the rest of its block. When a step finds nothing, the source text comes
 * back.
 */
#include "svctool/loc/LocText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "svctool/loc/LocFormat.h"

namespace {

// Picks one to four bytes by the size of the code point: U+20AC lies below 0x10000 and becomes E2
// 82 AC.
void AppendUtf8Unit(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 to UTF-8 (the tool's ANSI code page); an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const char16_t* units, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // U+1F600. The extra step of i skips the second half.
      AppendUtf8Unit(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8Unit(out, 0xFFFD);
    } else {
      AppendUtf8Unit(out, u);
    }
  }
  return out;
}

// One pass from left to right; what was replaced is not scanned again. `from` must not be empty,
// or the position would never advance.
void ReplaceAll(std::string& text, std::string_view from, char to) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  text = std::move(out);
}

// A text without "=" is returned whole, so the bare name "German" compares equal to the key of a
// line "German=...".
std::string_view BeforeEquals(std::string_view text) { return text.substr(0, text.find('=')); }

// A decimal language id; 0 when the text does not start with one that fits 32 bits.
uint32_t ReadLanguageId(std::string_view text) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The 64-bit value has room for one digit beyond 32 bits, so the check below sees the overflow
    // before anything wraps.
    value = value * 10 + uint64_t(text[i] - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(value);
}

constexpr std::string_view kEnglishLine = "1033=English";
constexpr std::string_view kSourcePrefix = "English=";

}  // namespace

// A backslash has no escape of its own: two backslashes followed by n become one backslash and a
// line feed.
std::string DecodeLocEscapes(std::string_view line) {
  std::string text(line);
  if (text.find('\\') == std::string::npos) return text;
  ReplaceAll(text, "\\n", '\n');
  ReplaceAll(text, "\\t", '\t');
  ReplaceAll(text, "\\\"", '"');
  return text;
}

bool CLocRaw::LoadFile(const std::string& path) {
  // Without blocking: a pipe or device planted under the file's name must not stop the tool.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  std::vector<char> bytes;
  // Type and size are taken from the open descriptor, so they describe the very file that is read,
  // and the limit is applied before any memory is reserved.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<uint64_t>(info.st_size) <= kMaxLocFileBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // A read may deliver less than asked, so it repeats until the measured size is reached; an
    // interrupted call is retried, and any other error fails the load.
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);  // a file that shrank while read is taken as far as it reached
  }
  ::close(fd);
  return ok && SetBytes(bytes.data(), bytes.size());
}

// Without a byte-order mark the bytes are still taken as little-endian. FF FE 41 00 42 gives the
// single unit 0x0041; a mark alone succeeds with no units.
bool CLocRaw::SetBytes(const void* data, size_t size) {
  m_Units.clear();
  m_Position = 0;
  if (size == 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t offset = 0;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) offset = 2;
  // An odd last byte is half a unit: it is no text.
  m_Units.reserve((size - offset) / 2);
  for (; offset + 1 < size; offset += 2) m_Units.push_back(char16_t(bytes[offset] | (bytes[offset + 1] << 8)));
  return true;
}

int CLocRaw::ReadLine(std::string* line) {
  line->clear();
  if (m_Position >= m_Units.size()) return kEnd;
  const size_t start = m_Position;
  size_t end = start;
  size_t next = m_Units.size();
  for (; end < m_Units.size(); ++end) {
    const char16_t u = m_Units[end];
    if (u == 0 || u == u'\n') {
      next = end + 1;
      break;
    }
    if (u == u'\r' && end + 1 < m_Units.size() && m_Units[end + 1] == u'\n') {
      next = end + 2;
      break;
    }
  }
  m_Position = next;
  *line = ToUtf8(m_Units.data() + start, end - start);
  // A lone CR does not end the line in the loop above, so it is still here: "a", CR, "b", LF
  // yields "a", and the next call starts after the LF.
  const size_t cut = line->find_first_of("\r\n");
  if (cut != std::string::npos) line->resize(cut);
  return 0;
}

void CLocText::Clear() {
  m_LanguageIds.clear();
  m_LanguageNames.clear();
  m_Lines.clear();
}

int CLocText::Load(const std::string& path) {
  CLocRaw raw;
  if (!raw.LoadFile(path)) return 0;
  Fill(raw);
  return 1;
}

int CLocText::LoadBytes(const void* data, size_t size) {
  CLocRaw raw;
  if (size > kMaxLocFileBytes || !raw.SetBytes(data, size)) return 0;
  Fill(raw);
  return 1;
}

// Runs only once the bytes have been accepted, so a failed load leaves the previous table in
// place.
void CLocText::Fill(CLocRaw& raw) {
  Clear();
  std::string line;
  while (raw.ReadLine(&line) != CLocRaw::kEnd) AddLine(std::move(line));
  ParseLanguages();
}

// Empty lines are kept because they end blocks. Lines starting with ' or ; are dropped entirely,
// so a comment inside a block does not end it. Decoding here lets keys match source texts that
// contain real line feeds.
void CLocText::AddLine(std::string line) {
  if (line.empty()) {
    m_Lines.push_back(std::move(line));
  } else if (line[0] != '\'' && line[0] != ';') {
    m_Lines.push_back(DecodeLocEscapes(line));
  }
}

void CLocText::ParseLanguages() {
  m_LanguageIds.clear();
  m_LanguageNames.clear();
  size_t position = 0;
  if (FindLine(&position, kEnglishLine, true, false) < 0) return;
  // FindLine has already moved past its match, so one step back makes the "1033=English" line
  // itself the first entry.
  for (size_t i = position - 1; i < m_Lines.size() && !m_Lines[i].empty(); ++i) {
    const std::string& line = m_Lines[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;  // no name to key translations by
    const uint32_t id = ReadLanguageId(std::string_view(line).substr(0, eq));
    // Skipping the line before either push keeps ids and names at matching indexes, which
    // GetLanguageName relies on.
    if (id == 0) continue;
    m_LanguageIds.push_back(id);
    m_LanguageNames.push_back(line.substr(eq + 1));
  }
}

// The caller keeps the advanced position and can go on from the line after the match, as Translate
// does to search the rest of a block.
long CLocText::FindLine(size_t* position, std::string_view key, bool exact, bool stopAtEmpty) const {
  const std::string_view keyName = BeforeEquals(key);
  while (*position < m_Lines.size()) {
    const size_t index = (*position)++;
    const std::string& line = m_Lines[index];
    if (line.empty()) {
      if (stopAtEmpty) return -1;
      continue;
    }
    if (exact) {
      if (line == key) return static_cast<long>(index);
    } else if (line.find('=') != std::string::npos && BeforeEquals(line) == keyName) {
      return static_cast<long>(index);
    }
  }
  return -1;
}

// Stopping at the empty line keeps the search from taking a translation out of the next block. A
// missing line and an empty value both give an empty string.
std::string CLocText::FindValue(size_t position, std::string_view name) const {
  const long index = FindLine(&position, name, false, true);
  if (index < 0) return {};
  const std::string& line = m_Lines[static_cast<size_t>(index)];
  return line.substr(line.find('=') + 1);
}

std::string CLocText::GetLanguageName(uint32_t languageId) const {
  for (size_t i = 0; i < m_LanguageIds.size(); ++i) {
    if (m_LanguageIds[i] == languageId) return m_LanguageNames[i];
  }
  // The low ten bits are the primary language. For 2055 (0x807) that is 7, so 1031 (0x407) is
  // tried next, then the first id whose low bits are 7, such as 3079.
  const uint32_t primary = languageId & 0x3FF;
  for (size_t i = 0; i < m_LanguageIds.size(); ++i) {
    if (m_LanguageIds[i] == (primary | 0x400)) return m_LanguageNames[i];
  }
  for (size_t i = 0; i < m_LanguageIds.size(); ++i) {
    if ((m_LanguageIds[i] & 0x3FF) == primary) return m_LanguageNames[i];
  }
  return {};
}

// The first block with the exact source text decides; later duplicates are not consulted, even
// when its translation is missing or rejected.
std::string CLocText::Translate(std::string_view source, uint32_t languageId) const {
  const std::string name = GetLanguageName(languageId);
  if (name.empty()) return std::string(source);
  std::string key(kSourcePrefix);
  key += source;
  size_t position = 0;
  if (FindLine(&position, key, true, false) < 0) return std::string(source);
  std::string translation = FindValue(position, name);
  // Order counts as well: for the source "%d of %s", a translation with "%s" before "%d" is
  // rejected.
  if (translation.empty() || !SameFormatConversions(source, translation)) return std::string(source);
  return translation;
}

size_t CLocText::GetTextLength(std::string_view source, uint32_t languageId) const {
  return Translate(source, languageId).size();
}

char* CLocText::GetText(char* buffer, size_t size, std::string_view source, uint32_t languageId) const {
  if (buffer == nullptr || size == 0) return buffer;
  const std::string text = Translate(source, languageId);
  // Size is at least 1 here, so the subtraction cannot wrap and one byte is left for the zero.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}
