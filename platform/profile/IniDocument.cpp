/*
 * Turns INI text into a list of line records, answers lookups from it and writes it out again
 * after edits. Parse copies the bytes into m_Text, has ParseLine record where the parts of each
 * line lie, and lets Reindex build the sorted header index that FindSection searches. Lookups go
 * from FindSection to a span of lines and then to FindKey. Edits append new text to m_Text and
 * change m_Lines; whenever lines are added or removed, Reindex must run before the next lookup,
 * since the index holds line numbers.
 */
#include "platform/profile/IniDocument.h"

#include <algorithm>

namespace platform::profile {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result points into `s` even when nothing is left, which ParseLine needs to work out offsets.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

IniDocument::Line IniDocument::ParseLine(size_t start, size_t length) const {
  const std::string_view text = std::string_view(m_Text).substr(start, length);
  Line line;
  line.start = start;
  line.length = text.size();
  // Stores a part as an offset from the line's start, so `part` must be a view into `text`. For "
  // Name = a b " the name is placed at 2 with length 4, the value at 9 with length 3.
  const auto place = [&](std::string_view part, size_t& at, size_t& size) {
    at = static_cast<size_t>(part.data() - text.data());
    size = part.size();
  };
  const std::string_view body = Trim(text);
  if (body.empty()) {
    line.kind = Kind::Blank;
  } else if (body.front() == ';') {
    line.kind = Kind::Comment;
  } else if (body.front() == '[') {
    line.kind = Kind::Header;
    std::string_view name = body.substr(1);
    // Without a ']' find gives npos and the rest of the line is the name; text after the ']' is
    // ignored here but stays in the line.
    name = name.substr(0, name.find(']'));
    place(Trim(name), line.nameStart, line.nameLength);
  } else {
    line.kind = Kind::Entry;
    const size_t eq = body.find('=');
    line.hasEquals = eq != std::string_view::npos;
    // Without '=' the whole body is the name, and the value keeps its zero length.
    place(Trim(body.substr(0, eq)), line.nameStart, line.nameLength);
    if (line.hasEquals) place(Trim(body.substr(eq + 1)), line.valueStart, line.valueLength);
  }
  return line;
}

// May move m_Text's memory, so views from TextOf, NameOf or ValueOf must not be used after it.
// Line records hold offsets and stay valid.
IniDocument::Line IniDocument::AppendLine(std::string_view text) {
  const size_t start = m_Text.size();
  m_Text.append(text);
  return ParseLine(start, text.size());
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  // The mark is taken off before the lines are split; otherwise a header on the first line would
  // not begin with '[' and would be parsed as an entry.
  if (bytes.substr(0, kBom.size()) == kBom) {
    doc.m_Bom = std::string(kBom);
    bytes.remove_prefix(kBom.size());
  }
  const size_t firstBreak = bytes.find('\n');
  // The first break decides for the whole document: "a\nb\r\n" is written back with "\n"
  // throughout. Text without a break counts as CRLF.
  doc.m_Crlf = firstBreak == std::string_view::npos || (firstBreak > 0 && bytes[firstBreak - 1] == '\r');
  doc.m_Text.assign(bytes);
  doc.m_Lines.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t nl = bytes.find('\n', at);
    const size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    size_t length = end - at;
    // Carriage returns before the break are line-break material, never content.
    while (length > 0 && bytes[at + length - 1] == '\r') --length;
    doc.m_Lines.push_back(doc.ParseLine(at, length));
    // A break at the very end starts no further line: "a\n" is one line, and empty input has none.
    at = nl == std::string_view::npos ? bytes.size() : nl + 1;
  }
  doc.Reindex();
  return doc;
}

void IniDocument::Reindex() {
  m_FirstHeader.clear();
  for (size_t i = 0; i < m_Lines.size(); ++i) {
    if (m_Lines[i].kind == Kind::Header) m_FirstHeader.push_back(i);
  }
  // Stable: of equal names the first line stays.
  const auto nameBefore = [this](size_t a, size_t b) {
    return text::CompareNoCase(NameOf(m_Lines[a]), NameOf(m_Lines[b])) < 0;
  };
  std::stable_sort(m_FirstHeader.begin(), m_FirstHeader.end(), nameBefore);
  const auto sameName = [this](size_t a, size_t b) { return EqualsNoCase(NameOf(m_Lines[a]), NameOf(m_Lines[b])); };
  m_FirstHeader.erase(std::unique(m_FirstHeader.begin(), m_FirstHeader.end(), sameName), m_FirstHeader.end());
}

// Takes the half-open range from..to. Each line gets a break, even a last line that had none in
// the file.
std::string IniDocument::SerializeLines(size_t from, size_t to) const {
  const std::string_view eol = m_Crlf ? "\r\n" : "\n";
  size_t size = 0;
  for (size_t i = from; i < to; ++i) size += m_Lines[i].length + eol.size();
  std::string out;
  out.reserve(size);
  for (size_t i = from; i < to; ++i) out.append(TextOf(m_Lines[i])).append(eol);
  return out;
}

std::string IniDocument::Serialize() const { return m_Bom + SerializeLines(0, m_Lines.size()); }

std::optional<IniDocument::Span> IniDocument::FindSection(std::string_view section) const {
  section = Trim(section);
  const auto found = std::lower_bound(m_FirstHeader.begin(), m_FirstHeader.end(), section,
                                      [this](size_t line, std::string_view name) {
                                        return text::CompareNoCase(NameOf(m_Lines[line]), name) < 0;
                                      });
  // lower_bound gives the first name not below the wanted one, which may be a different section.
  if (found == m_FirstHeader.end() || !EqualsNoCase(NameOf(m_Lines[*found]), section)) return std::nullopt;
  const size_t i = *found;
  // Any header ends the section, even one of the same name, so entries under a repeated header are
  // not found.
  size_t end = i + 1;
  while (end < m_Lines.size() && m_Lines[end].kind != Kind::Header) ++end;
  return Span{i, end};
}

std::optional<size_t> IniDocument::FindKey(const Span& span, std::string_view key) const {
  key = Trim(key);
  for (size_t i = span.header + 1; i < span.end; ++i) {
    if (m_Lines[i].kind == Kind::Entry && EqualsNoCase(NameOf(m_Lines[i]), key)) return i;
  }
  return std::nullopt;
}

// The name must hold no ']' or line break, which is not checked here: "a]b" would be parsed back
// as section "a".
IniDocument::Span IniDocument::AddSection(std::string_view section) {
  m_Lines.push_back(AppendLine("[" + std::string(Trim(section)) + "]"));
  Reindex();
  return Span{m_Lines.size() - 1, m_Lines.size()};
}

size_t IniDocument::InsertionPoint(const Span& span) const {
  // After the last entry, so that comments and blank lines closing the section stay behind it.
  for (size_t i = span.end; i > span.header + 1; --i) {
    if (m_Lines[i - 1].kind == Kind::Entry) return i;
  }
  return span.header + 1;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& line : m_Lines) {
    if (line.kind == Kind::Header) names.emplace_back(NameOf(line));
  }
  return names;
}

std::optional<std::vector<std::string>> IniDocument::KeyNames(std::string_view section) const {
  const auto span = FindSection(section);
  if (!span) return std::nullopt;
  std::vector<std::string> keys;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    if (m_Lines[i].kind == Kind::Entry) keys.emplace_back(NameOf(m_Lines[i]));
  }
  return keys;
}

// Entries are rebuilt from their trimmed parts, so "k = v" comes out as "k=v".
std::optional<std::vector<std::string>> IniDocument::SectionEntries(std::string_view section) const {
  const auto span = FindSection(section);
  if (!span) return std::nullopt;
  std::vector<std::string> entries;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const Line& line = m_Lines[i];
    if (line.kind != Kind::Entry) continue;
    std::string& entry = entries.emplace_back(NameOf(line));
    if (line.hasEquals) entry.append("=").append(ValueOf(line));
  }
  return entries;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  const auto span = FindSection(section);
  if (!span) return std::nullopt;
  const auto at = FindKey(*span, key);
  if (!at) return std::nullopt;
  std::string_view value = ValueOf(m_Lines[*at]);
  // The size check keeps a lone quote from being taken for a pair. Blanks inside the quotes
  // survive, as trimming was done before.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  auto span = FindSection(section);
  if (!span) span = AddSection(section);
  if (const auto at = FindKey(*span, key)) {
    // Keeps the key's spelling from the file, in a copy of its own because AppendLine may move
    // m_Text.
    std::string text(NameOf(m_Lines[*at]));
    text.append("=").append(value);
    // Compares the text of the line, not the value: setting 1 over "Key = 1" makes it "Key=1" and
    // counts as a change.
    if (text == TextOf(m_Lines[*at])) return false;
    // The line keeps its number and stays an entry, so the index needs no rebuild.
    m_Lines[*at] = AppendLine(text);
    return true;
  }
  const auto pos = static_cast<std::ptrdiff_t>(InsertionPoint(*span));
  // AppendLine grows m_Text but leaves m_Lines alone, so the iterator holds whichever argument is
  // evaluated first.
  m_Lines.insert(m_Lines.begin() + pos, AppendLine(std::string(Trim(key)) + "=" + std::string(value)));
  Reindex();
  return true;
}

// Removes the first match only; a later duplicate of the key is then the one found.
bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const auto span = FindSection(section);
  if (!span) return false;
  const auto at = FindKey(*span, key);
  if (!at) return false;
  m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(*at));
  Reindex();
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  const auto span = FindSection(section);
  if (!span) return false;
  // Comments and blank lines up to the next header go too. A later section of the same name stays,
  // and Reindex makes it the one found.
  m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                m_Lines.begin() + static_cast<std::ptrdiff_t>(span->end));
  Reindex();
  return true;
}

bool IniDocument::ReplaceSection(std::string_view section, std::span<const std::string> lines) {
  auto span = FindSection(section);
  const bool added = !span;
  if (!span) span = AddSection(section);
  // Only the section's body changes: the document changed when the body's text did.
  const std::string before = SerializeLines(span->header + 1, span->end);
  // The new entries take the place of the first old one; comments and blank lines stay.
  size_t pos = InsertionPoint(*span);
  size_t end = span->end;
  for (size_t i = span->end; i > span->header + 1; --i) {
    if (m_Lines[i - 1].kind != Kind::Entry) continue;
    m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
    pos = i - 1;
    --end;
  }
  size_t size = 0;
  for (const std::string& text : lines) size += text.size();
  m_Text.reserve(m_Text.size() + size);
  // Makes room with placeholders in one step, so the lines behind move once instead of once per
  // new line.
  m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(pos), lines.size(), Line{});
  for (size_t k = 0; k < lines.size(); ++k) m_Lines[pos + k] = AppendLine(lines[k]);
  end += lines.size();
  Reindex();
  // A section just added counts as a change even with no lines given, since its header lies
  // outside the compared body.
  return added || SerializeLines(span->header + 1, end) != before;
}

}  // namespace platform::profile
