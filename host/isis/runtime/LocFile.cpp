/*
 * Turns localisation text into pairs of English text and translation, all or nothing. ParseLocText
 * cuts the input into lines and gives each its own LineReader, a cursor that only moves forward
 * and decodes the quoted texts. The first malformed line ends the parse with its number and no
 * pairs.
 */
#include "host/isis/runtime/LocFile.h"

#include <optional>

#include "host/isis/runtime/Utf.h"

namespace dv1 {

namespace {

// Holds a view, so the parsed text must outlive the reader. m_Pos never passes the end of the
// line; AtEnd and the subtraction in Hex4 depend on that.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : m_Line(line) {}

  void SkipBlanks() {
    while (m_Pos < m_Line.size() && (m_Line[m_Pos] == ' ' || m_Line[m_Pos] == '\t')) ++m_Pos;
  }
  bool AtEnd() const { return m_Pos == m_Line.size(); }
  // On a mismatch the cursor stays put, so a caller can probe for an optional character.
  bool Take(char c) {
    if (m_Pos < m_Line.size() && m_Line[m_Pos] == c) {
      ++m_Pos;
      return true;
    }
    return false;
  }

  // A quoted text with escapes; null when malformed, empty or not UTF-8.
  std::optional<std::string> Quoted() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (true) {
      if (m_Pos == m_Line.size()) return std::nullopt;
      const char c = m_Line[m_Pos++];
      if (c == '"') break;
      if (c == '\0') return std::nullopt;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (m_Pos == m_Line.size()) return std::nullopt;
      switch (m_Line[m_Pos++]) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          const auto unit = Hex4();
          if (!unit || *unit == 0) return std::nullopt;
          char32_t cp = *unit;
          // A low surrogate is valid only straight after a high one, which the next branch reads
          // itself.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!Take('\\') || !Take('u')) return std::nullopt;
            const auto low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // Unescaped bytes were copied unchecked, so the conversion serves purely as a UTF-8 check and
    // its output is dropped.
    if (out.empty() || !Utf8ToUtf16(out)) return std::nullopt;
    return out;
  }

 private:
  std::optional<char32_t> Hex4() {
    if (m_Line.size() - m_Pos < 4) return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = m_Line[m_Pos++];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  }

  std::string_view m_Line;
  size_t m_Pos = 0;
};

}  // namespace

LocParseResult ParseLocText(std::string_view text) {
  LocParseResult result;
  if (text.size() > kMaxLocFileSize) return result;
  // Left in place, the byte-order mark would make the first line malformed, even a comment.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final LF the rest of the text is the last line; otherwise the LF goes too, so each
    // pass shortens the text and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    LineReader reader(line);
    reader.SkipBlanks();
    if (reader.AtEnd() || reader.Take('#')) continue;
    auto english = reader.Quoted();
    reader.SkipBlanks();
    const bool equals = reader.Take('=');
    reader.SkipBlanks();
    // A bad English text or a missing "=" also leaves this null, so the single test below catches
    // every malformed part.
    auto translation = equals && english ? reader.Quoted() : std::nullopt;
    reader.SkipBlanks();
    if (!translation || !reader.AtEnd()) {
      result.badLine = lineNumber;
      result.pairs.clear();
      return result;
    }
    result.pairs.emplace_back(std::move(*english), std::move(*translation));
  }
  result.ok = true;
  return result;
}

}  // namespace dv1
