#pragma once
// An INI file as lines, with the lookup and edit rules of Windows profile files: sections and keys
// compared without regard to ASCII case, names trimmed of blanks, the first match read and changed,
// every line the edit does not touch (comments, blank lines, duplicates, odd lines) kept as it was.
// Parsing never fails: whatever the bytes, each line is a blank, a comment, a header or an entry.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/NoCase.h"

namespace platform::profile {

class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument Parse(std::string_view bytes);
  // The text again; untouched lines byte for byte, line breaks in the document's style.
  std::string Serialize() const;

  std::vector<std::string> SectionNames() const;
  // nullopt when the section is absent.
  std::optional<std::vector<std::string>> KeyNames(std::string_view section) const;
  // The section's entries as "key=value" (or "key" for a line without '='), values as written.
  std::optional<std::vector<std::string>> SectionEntries(std::string_view section) const;
  // The value of the first matching key, trimmed, one pair of surrounding quotes removed.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // Edits; each returns whether the document changed.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);
  // Replaces the body of the section (created when absent) by the given lines.
  bool ReplaceSection(std::string_view section, std::span<const std::string> lines);
  bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
    return ReplaceSection(section, std::span<const std::string>(lines));
  }

  bool UsesCrLf() const { return m_Crlf; }

 private:
  enum class Kind { Blank, Comment, Header, Entry };
  // A line's parts as places in m_Text: a parsed document holds a fixed number of blocks of memory
  // whatever its size (its text, its lines, its headers), which keeps parsing and editing cheap.
  struct Line {
    size_t start = 0;   // the text as in the file, without the line break
    size_t length = 0;
    Kind kind = Kind::Blank;
    bool hasEquals = false;
    size_t nameStart = 0;  // section or key name, trimmed (from start)
    size_t nameLength = 0;
    size_t valueStart = 0;  // entry value, trimmed, quotes kept (from start)
    size_t valueLength = 0;
  };
  struct Span {
    size_t header;  // index of the header line
    size_t end;     // one past the section's last line
  };

  // Parses the text at m_Text[start, start + length).
  Line ParseLine(size_t start, size_t length) const;
  // Adds the text to m_Text and parses it there.
  Line AppendLine(std::string_view text);
  std::string_view TextOf(const Line& line) const { return std::string_view(m_Text).substr(line.start, line.length); }
  std::string_view NameOf(const Line& line) const {
    return std::string_view(m_Text).substr(line.start + line.nameStart, line.nameLength);
  }
  std::string_view ValueOf(const Line& line) const {
    return std::string_view(m_Text).substr(line.start + line.valueStart, line.valueLength);
  }
  std::optional<Span> FindSection(std::string_view section) const;
  std::optional<size_t> FindKey(const Span& span, std::string_view key) const;
  Span AddSection(std::string_view section);
  size_t InsertionPoint(const Span& span) const;
  // The lines from..to as Serialize writes them.
  std::string SerializeLines(size_t from, size_t to) const;

  // Rebuilds m_FirstHeader after the lines moved.
  void Reindex();

  // Every line's text: the file's as read, then the lines edits made (a replaced line's old text
  // stays unused until the document goes).
  std::string m_Text;
  std::vector<Line> m_Lines;
  // The first header line of each section name, ordered by name: a file of a million sections is
  // looked up at once.
  std::vector<size_t> m_FirstHeader;
  std::string m_Bom;    // a UTF-8 byte order mark in front of the first line, kept
  bool m_Crlf = true;   // new documents use CRLF
};

using text::EqualsNoCase;

}  // namespace platform::profile
