#include "platform/profile/IniDocument.h"

#include <algorithm>

namespace platform::profile {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}


}  // namespace

IniDocument::Line IniDocument::ParseLine(std::string_view text) {
  Line line;
  line.text = std::string(text);
  const std::string_view body = Trim(text);
  if (body.empty()) {
    line.kind = Kind::Blank;
  } else if (body.front() == ';') {
    line.kind = Kind::Comment;
  } else if (body.front() == '[') {
    line.kind = Kind::Header;
    std::string_view name = body.substr(1);
    name = name.substr(0, name.find(']'));
    line.name = std::string(Trim(name));
  } else {
    line.kind = Kind::Entry;
    const size_t eq = body.find('=');
    line.hasEquals = eq != std::string_view::npos;
    line.name = std::string(Trim(body.substr(0, eq)));
    if (line.hasEquals) line.value = std::string(Trim(body.substr(eq + 1)));
  }
  return line;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  if (bytes.substr(0, kBom.size()) == kBom) {
    doc.m_Bom = std::string(kBom);
    bytes.remove_prefix(kBom.size());
  }
  const size_t firstBreak = bytes.find('\n');
  doc.m_Crlf = firstBreak == std::string_view::npos || (firstBreak > 0 && bytes[firstBreak - 1] == '\r');
  doc.m_Lines.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    std::string_view text = bytes.substr(0, nl);
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    // Carriage returns before the break are line-break material, never content.
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    doc.m_Lines.push_back(ParseLine(text));
  }
  doc.Reindex();
  return doc;
}

void IniDocument::Reindex() {
  m_FirstHeader.clear();
  for (size_t i = 0; i < m_Lines.size(); ++i) {
    if (m_Lines[i].kind == Kind::Header) m_FirstHeader.emplace(m_Lines[i].name, i);
  }
}

std::string IniDocument::Serialize() const {
  const std::string_view eol = m_Crlf ? "\r\n" : "\n";
  std::string out = m_Bom;
  for (const Line& line : m_Lines) {
    out += line.text;
    out += eol;
  }
  return out;
}

std::optional<IniDocument::Span> IniDocument::FindSection(std::string_view section) const {
  const auto found = m_FirstHeader.find(Trim(section));
  if (found == m_FirstHeader.end()) return std::nullopt;
  const size_t i = found->second;
  size_t end = i + 1;
  while (end < m_Lines.size() && m_Lines[end].kind != Kind::Header) ++end;
  return Span{i, end};
}

std::optional<size_t> IniDocument::FindKey(const Span& span, std::string_view key) const {
  key = Trim(key);
  for (size_t i = span.header + 1; i < span.end; ++i) {
    if (m_Lines[i].kind == Kind::Entry && EqualsNoCase(m_Lines[i].name, key)) return i;
  }
  return std::nullopt;
}

IniDocument::Span IniDocument::AddSection(std::string_view section) {
  m_Lines.push_back(ParseLine("[" + std::string(Trim(section)) + "]"));
  m_FirstHeader.emplace(m_Lines.back().name, m_Lines.size() - 1);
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
    if (line.kind == Kind::Header) names.push_back(line.name);
  }
  return names;
}

std::optional<std::vector<std::string>> IniDocument::KeyNames(std::string_view section) const {
  const auto span = FindSection(section);
  if (!span) return std::nullopt;
  std::vector<std::string> keys;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    if (m_Lines[i].kind == Kind::Entry) keys.push_back(m_Lines[i].name);
  }
  return keys;
}

std::optional<std::vector<std::string>> IniDocument::SectionEntries(std::string_view section) const {
  const auto span = FindSection(section);
  if (!span) return std::nullopt;
  std::vector<std::string> entries;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const Line& line = m_Lines[i];
    if (line.kind == Kind::Entry) entries.push_back(line.hasEquals ? line.name + "=" + line.value : line.name);
  }
  return entries;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  const auto span = FindSection(section);
  if (!span) return std::nullopt;
  const auto at = FindKey(*span, key);
  if (!at) return std::nullopt;
  std::string_view value = m_Lines[*at].value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  auto span = FindSection(section);
  if (!span) span = AddSection(section);
  if (const auto at = FindKey(*span, key)) {
    Line& line = m_Lines[*at];
    std::string text = line.name + "=" + std::string(value);
    if (text == line.text) return false;
    line = ParseLine(text);
    return true;
  }
  const auto pos = static_cast<std::ptrdiff_t>(InsertionPoint(*span));
  m_Lines.insert(m_Lines.begin() + pos, ParseLine(std::string(Trim(key)) + "=" + std::string(value)));
  Reindex();
  return true;
}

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
  m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                m_Lines.begin() + static_cast<std::ptrdiff_t>(span->end));
  Reindex();
  return true;
}

bool IniDocument::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
  const std::string before = Serialize();
  auto span = FindSection(section);
  if (!span) span = AddSection(section);
  // The new entries take the place of the first old one; comments and blank lines stay.
  size_t pos = InsertionPoint(*span);
  for (size_t i = span->end; i > span->header + 1; --i) {
    if (m_Lines[i - 1].kind != Kind::Entry) continue;
    m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
    pos = i - 1;
  }
  std::vector<Line> added;
  for (const std::string& text : lines) added.push_back(ParseLine(text));
  m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(pos), added.begin(), added.end());
  Reindex();
  return Serialize() != before;
}

}  // namespace platform::profile
