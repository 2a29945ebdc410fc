#pragma once
// The text of an edit control with its selection, apart from any window: UTF-8 text, positions in
// bytes (the "characters" of the A functions) that always fall between code points, moves by code
// point and by word, replacement within a length limit, and the split of the text into lines (at
// "\r\n", and at word ends when the text wraps).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::controls {

// Code points in UTF-8. Bytes of a broken sequence count as one code point each.
size_t NextCodePoint(std::string_view text, size_t at);
size_t PreviousCodePoint(std::string_view text, size_t at);
size_t SnapToCodePoint(std::string_view text, size_t at);  // back to the start of its code point
size_t CodePointCount(std::string_view text);
std::string EncodeUtf8(uint32_t codePoint);
// The longest prefix of `text` not over `bytes` bytes that ends between code points.
size_t FitCodePoints(std::string_view text, size_t bytes);

class EditBuffer {
 public:
  const std::string& text() const { return m_Text; }
  size_t caret() const { return m_Caret; }
  size_t anchor() const { return m_Anchor; }
  size_t selStart() const { return m_Anchor < m_Caret ? m_Anchor : m_Caret; }
  size_t selEnd() const { return m_Anchor < m_Caret ? m_Caret : m_Anchor; }
  bool hasSelection() const { return m_Anchor != m_Caret; }
  std::string_view selection() const { return std::string_view(m_Text).substr(selStart(), selEnd() - selStart()); }

  // The whole text; the caret goes to the start.
  void SetText(std::string text);
  // Clamped to the text and snapped to code points.
  void Select(size_t anchor, size_t caret);
  // The caret moves; the anchor follows unless the selection is extended.
  void MoveCaret(size_t to, bool extend);

  // Replaces the selection, keeping the text within `limit` bytes: what does not fit is dropped at
  // a code point and `*cut` says so. The caret ends after the inserted text. True when the text
  // changed.
  bool ReplaceSelection(std::string_view insert, size_t limit, bool* cut);
  // Backspace and Delete: the selection, or the code point before/after the caret ("\r\n" as one).
  bool DeleteBackward();
  bool DeleteForward();

  // Word moves as Ctrl+Left/Ctrl+Right: to the start of this or the previous word, to the start of
  // the next word.
  size_t WordLeft(size_t at) const;
  size_t WordRight(size_t at) const;
  // The code point before/after a position ("\r\n" as one step).
  size_t StepLeft(size_t at) const;
  size_t StepRight(size_t at) const;

 private:
  std::string m_Text;
  size_t m_Caret = 0;
  size_t m_Anchor = 0;
};

// One line as shown: bytes [start, end) are drawn; the next line starts at `next` (after "\r\n").
struct EditLine {
  size_t start = 0;
  size_t end = 0;
  size_t next = 0;
};
using MeasureText = std::function<int(std::string_view)>;
// The lines of `text`: broken at "\r\n", and with `wrap` at word ends (inside a word too long for
// the width) so that no line is wider than `width`. Never empty.
std::vector<EditLine> SplitLines(std::string_view text, bool wrap, int width, const MeasureText& measure);
// The index of the line that shows position `at` (a position at a wrap shows at the next line's start).
size_t LineOf(const std::vector<EditLine>& lines, size_t at);

}  // namespace platform::ui::controls
