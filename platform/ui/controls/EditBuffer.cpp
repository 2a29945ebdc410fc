// The edit control's text and selection, UTF-8 aware, and its split into shown lines.

#include "platform/ui/controls/EditBuffer.h"

#include <algorithm>

namespace platform::ui::controls {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence a lead byte starts, 1 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms, so all
  // of these step as single bytes.
  if (lead < 0xC2) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

size_t NextCodePoint(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
  // Only continuation bytes that are really there are taken, so a sequence cut short by the end of
  // the text or by another lead byte never makes the step run past it. The step is at least one
  // byte, which keeps loops over the text moving.
  size_t next = at + 1;
  while (next < at + length && next < text.size() && IsContinuation(static_cast<unsigned char>(text[next]))) ++next;
  return next;
}

size_t PreviousCodePoint(std::string_view text, size_t at) {
  if (at == 0) return 0;
  at = std::min(at, text.size());
  // `at - 1` is the last byte of the code point before. In "a€" (61 E2 82 AC) position 4 looks at
  // byte 3 and snaps back to 1.
  return SnapToCodePoint(text, at - 1);
}

size_t SnapToCodePoint(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  // Back over at most three continuation bytes to a lead byte whose sequence covers `at`.
  size_t start = at;
  while (start > 0 && at - start < 3 && IsContinuation(static_cast<unsigned char>(text[start]))) --start;
  // The byte found must start a sequence that reaches past `at`. With a stray 0x80 after "a",
  // position 1 backs up to 0, but "a" ends at 1, so 1 stands.
  if (start != at && NextCodePoint(text, start) > at) return start;
  return at;
}

size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at = NextCodePoint(text, at)) ++count;
  return count;
}

std::string EncodeUtf8(uint32_t cp) {
  std::string out;
  // Surrogates and values past the Unicode range have no UTF-8 form and become the replacement
  // character U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC gives E2, 82, AC.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

size_t FitCodePoints(std::string_view text, size_t bytes) {
  if (bytes >= text.size()) return text.size();
  size_t fit = SnapToCodePoint(text, bytes);
  // Never split "\r\n".
  if (fit > 0 && fit < text.size() && text[fit - 1] == '\r' && text[fit] == '\n') --fit;
  return fit;
}

void EditBuffer::SetText(std::string text) {
  m_Text = std::move(text);
  m_Caret = 0;
  m_Anchor = 0;
}

void EditBuffer::Select(size_t anchor, size_t caret) {
  // The anchor may lie after the caret; selStart and selEnd put the two in order.
  m_Anchor = SnapToCodePoint(m_Text, std::min(anchor, m_Text.size()));
  m_Caret = SnapToCodePoint(m_Text, std::min(caret, m_Text.size()));
}

void EditBuffer::MoveCaret(size_t to, bool extend) {
  m_Caret = SnapToCodePoint(m_Text, std::min(to, m_Text.size()));
  if (!extend) m_Anchor = m_Caret;
}

bool EditBuffer::ReplaceSelection(std::string_view insert, size_t limit, bool* cut) {
  size_t start = selStart();
  size_t end = selEnd();
  // What stays once the selection is gone decides the room. With 10 bytes, 4 of them selected and
  // a limit of 8, 6 are kept and 2 may come in. Text already at or over the limit gives 0, as the
  // unsigned subtraction would wrap.
  size_t kept = m_Text.size() - (end - start);
  size_t room = kept < limit ? limit - kept : 0;
  size_t fit = FitCodePoints(insert, room);
  if (cut != nullptr) *cut = fit < insert.size();
  // `*cut` is already set here, so the caller learns of dropped text even when nothing changes.
  // With a selection the work goes on, since the selected text is removed even if none of the
  // insert fits.
  if (start == end && fit == 0) return false;
  m_Text.replace(start, end - start, insert.substr(0, fit));
  m_Caret = m_Anchor = start + fit;
  return true;
}

size_t EditBuffer::StepLeft(size_t at) const {
  if (at >= 2 && m_Text[at - 1] == '\n' && m_Text[at - 2] == '\r') return at - 2;
  return PreviousCodePoint(m_Text, at);
}

size_t EditBuffer::StepRight(size_t at) const {
  if (at + 1 < m_Text.size() && m_Text[at] == '\r' && m_Text[at + 1] == '\n') return at + 2;
  return NextCodePoint(m_Text, at);
}

bool EditBuffer::DeleteBackward() {
  if (!hasSelection()) {
    if (m_Caret == 0) return false;
    // Selecting the step before the caret lets ReplaceSelection do the removal. The limit passed
    // there has no effect on an empty insert.
    m_Anchor = StepLeft(m_Caret);
  }
  return ReplaceSelection({}, m_Text.size(), nullptr);
}

bool EditBuffer::DeleteForward() {
  if (!hasSelection()) {
    if (m_Caret >= m_Text.size()) return false;
    m_Anchor = StepRight(m_Caret);
  }
  return ReplaceSelection({}, m_Text.size(), nullptr);
}

size_t EditBuffer::WordLeft(size_t at) const {
  // Blanks go first, then the word before them: in "ab  cd" position 6 moves to 4, and 4 moves to
  // 0. Both loops halt at a line break, so a move ends at the line's start before it crosses.
  at = std::min(at, m_Text.size());
  // A line break is a stop of its own.
  if (at >= 2 && m_Text[at - 1] == '\n' && m_Text[at - 2] == '\r') return at - 2;
  while (at > 0 && (m_Text[at - 1] == ' ' || m_Text[at - 1] == '\t')) --at;
  while (at > 0 && !IsSpace(m_Text[at - 1])) at = PreviousCodePoint(m_Text, at);
  return at;
}

size_t EditBuffer::WordRight(size_t at) const {
  at = std::min(at, m_Text.size());
  // The break is crossed only when the move starts on it. In "ab\r\ncd" a move from 0 stops at 2,
  // and the next one goes to 4.
  if (at + 1 < m_Text.size() && m_Text[at] == '\r' && m_Text[at + 1] == '\n') return at + 2;
  while (at < m_Text.size() && !IsSpace(m_Text[at])) at = NextCodePoint(m_Text, at);
  while (at < m_Text.size() && (m_Text[at] == ' ' || m_Text[at] == '\t')) ++at;
  return at;
}

namespace {

// Splits one paragraph [start, end) of `text` into wrapped lines.
void WrapParagraph(std::string_view text, size_t start, size_t end, int width, const MeasureText& measure,
                   std::vector<EditLine>* lines) {
  // Greedy wrapping: each pass emits one line and moves `lineStart` on. With one unit per
  // character and a width of 5, "ab cd efg" gives [0,6) and [6,9).
  size_t lineStart = start;
  while (true) {
    if (measure(text.substr(lineStart, end - lineStart)) <= width) {
      lines->push_back(EditLine{lineStart, end, end});
      return;
    }
    // The last word end (spaces included) that still fits.
    size_t best = lineStart;
    size_t at = lineStart;
    while (at < end) {
      size_t wordEnd = at;
      while (wordEnd < end && !IsSpace(text[wordEnd])) wordEnd = NextCodePoint(text, wordEnd);
      // Only the text up to the word's end is measured; the blanks after it join the line
      // unmeasured, so they never start the next line.
      if (wordEnd > lineStart && measure(text.substr(lineStart, wordEnd - lineStart)) > width) break;
      while (wordEnd < end && IsSpace(text[wordEnd])) ++wordEnd;
      best = wordEnd;
      at = wordEnd;
    }
    if (best == lineStart) {
      // One word wider than the line: break it at the last code point that fits (at least one).
      size_t fit = NextCodePoint(text, lineStart);
      // The first code point is taken without measuring, so even a width narrower than one
      // character makes progress and the outer loop ends.
      for (size_t next = NextCodePoint(text, fit); fit < end; next = NextCodePoint(text, fit)) {
        if (measure(text.substr(lineStart, next - lineStart)) > width) break;
        fit = next;
      }
      best = fit;
    }
    // Reached when only trailing blanks made the rest too wide; stopping here avoids an extra
    // empty line.
    if (best >= end) {
      lines->push_back(EditLine{lineStart, end, end});
      return;
    }
    lines->push_back(EditLine{lineStart, best, best});
    lineStart = best;
  }
}

}  // namespace

std::vector<EditLine> SplitLines(std::string_view text, bool wrap, int width, const MeasureText& measure) {
  std::vector<EditLine> lines;
  size_t start = 0;
  while (true) {
    size_t breakAt = text.find("\r\n", start);
    size_t end = breakAt == std::string_view::npos ? text.size() : breakAt;
    // An empty paragraph still gives one line, so empty text yields a single line [0,0).
    if (wrap && width > 0 && end > start) {
      WrapParagraph(text, start, end, width, measure, &lines);
    } else {
      lines.push_back(EditLine{start, end, end});
    }
    if (breakAt == std::string_view::npos) break;
    // Only the paragraph's last piece is followed by the break, so only its `next` skips the two
    // bytes. "ab\r\n" gives [0,2) with next 4, then the empty line [4,4).
    lines.back().next = breakAt + 2;
    start = breakAt + 2;
  }
  return lines;
}

size_t LineOf(const std::vector<EditLine>& lines, size_t at) {
  size_t line = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    // The last line starting at or before `at` wins, so a position inside "\r\n" belongs to the
    // line before the break. This relies on the starts being in rising order.
    if (lines[i].start <= at) line = i;
  }
  return line;
}

}  // namespace platform::ui::controls
