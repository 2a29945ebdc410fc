#pragma once
// The translation table of a localisation file: a UTF-16LE text of blocks, each an "English="
// line with the source text followed by lines of a language name, "=" and its translation, up to
// an empty line. The language table is the "1033=English" line and the lines after it up to an
// empty line, each a decimal language id, "=" and the name its translations are keyed by.
// Lines are kept as UTF-8; a text is found by its exact source text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A localisation file is outside input: anything larger is refused unread.
inline constexpr size_t kMaxLocFileBytes = size_t{1} << 20;

// The bytes of one file and a read position over its 16-bit units, while the file is loaded.
class CLocRaw {
 public:
  static constexpr int kEnd = 1000;

  // False when the file cannot be opened, is no regular file, is empty or larger than
  // kMaxLocFileBytes.
  bool LoadFile(const std::string& path);
  // The bytes as read from a file; a leading byte-order mark FF FE is dropped. False when empty.
  bool SetBytes(const void* data, size_t size);
  // The next line (up to CR LF, LF or a zero unit) as UTF-8, cut at a CR or LF left in it; kEnd
  // once every unit has been read, else 0.
  int ReadLine(std::string* line);

 private:
  std::vector<char16_t> m_Units;
  size_t m_Position = 0;
};

class CLocText {
 public:
  // 1 when the file could be read (even with no usable line), 0 when it cannot be opened, is
  // empty or too large. Replaces what the table held.
  int Load(const std::string& path);
  // The same for bytes as a file would hold them.
  int LoadBytes(const void* data, size_t size);
  bool IsLoaded() const { return !m_Lines.empty(); }

  // The localised text of `source` in `languageId`; the source itself when there is none, and
  // when a translation would format differently from the source (its % conversions differ).
  std::string Translate(std::string_view source, uint32_t languageId) const;
  // The length in bytes of the localised text.
  size_t GetTextLength(std::string_view source, uint32_t languageId) const;
  // Copies the localised text into buffer (at most size - 1 bytes and a terminating zero) and
  // returns buffer.
  char* GetText(char* buffer, size_t size, std::string_view source, uint32_t languageId) const;

  // The table's language name for an id: the exact id, else the id's primary language with
  // sub-language 1, else the first id of the same primary language; empty when none.
  std::string GetLanguageName(uint32_t languageId) const;

  const std::vector<uint32_t>& LanguageIds() const { return m_LanguageIds; }
  const std::vector<std::string>& LanguageNames() const { return m_LanguageNames; }
  const std::vector<std::string>& Lines() const { return m_Lines; }

 private:
  void Clear();
  void Fill(CLocRaw& raw);
  void AddLine(std::string line);
  void ParseLanguages();
  // From *position on: the first line equal to key (exact), or whose text before its first "="
  // equals key's text before its "="; an empty line ends the search when stopAtEmpty, else it is
  // passed over. The position moves past each line taken. -1 when nothing matches.
  long FindLine(size_t* position, std::string_view key, bool exact, bool stopAtEmpty) const;
  // The text after the "=" of the first line of the block from `position` keyed by name.
  std::string FindValue(size_t position, std::string_view name) const;

  std::vector<uint32_t> m_LanguageIds;
  std::vector<std::string> m_LanguageNames;
  std::vector<std::string> m_Lines;
};

// The text with \n, \t and \" (in this order) replaced by a line feed, a tab and a double quote.
std::string DecodeLocEscapes(std::string_view line);
