// The EDIT class: the text buffer behind a window, keys and mouse, scrolling, painting.

#include "platform/ui/controls/Edit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/controls/ControlBase.h"
#include "platform/ui/controls/EditBuffer.h"

namespace platform::ui {
namespace {

using controls::ControlState;
using controls::EditBuffer;
using controls::EditLine;
using controls::MeasureDc;

// Implements a text field on an EditBuffer, which holds the text, the caret and the selection as
// byte offsets into UTF-8. EditHandle dispatches the messages; typed text and EM_REPLACESEL go
// through Insert, and a successful change then goes through UserChanged, which updates the window
// system's copy, scrolls to the caret and notifies the parent. SetText replaces everything and
// clears the modify flag instead. The line table is cached, so whatever alters the text, font,
// width or wrapping must call TextChanged before Lines is used again. Painting, hit testing and
// caret movement share LineLeft, LineTop and Width, which keeps a click on the character that was
// drawn.
constexpr size_t kDefaultLimit = 32767;
// These two maxima are what EM_LIMITTEXT sets when it is given 0.
constexpr size_t kMaxSingleLimit = 0x7FFFFFFE;
constexpr size_t kMaxMultiLimit = 0xFFFFFFFF;
constexpr uint32_t kDefaultPasswordChar = '*';

struct EditState : ControlState {
  EditBuffer buffer;
  // Applied by Insert only; WM_SETTEXT and the text given at creation may be longer.
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool focused = false;
  bool mouseSelecting = false;
  // Has an effect only while a single-line edit also has ES_PASSWORD, so the default does not mask
  // ordinary edits.
  uint32_t passwordChar = kDefaultPasswordChar;
  int scrollX = 0;       // pixels the text is shifted left
  size_t firstLine = 0;  // the top line shown (multi-line)
  int leftMargin = 1;
  int rightMargin = 1;
  // Cache of byte ranges into the buffer's text, meaningful only while linesValid is true.
  // References obtained from Lines go stale at the next rebuild.
  std::vector<EditLine> lines;
  bool linesValid = false;
};

DWORD EditStyle(const EditState& s) { return controls::StyleOf(s.hwnd); }
bool IsMulti(const EditState& s) { return (EditStyle(s) & ES_MULTILINE) != 0; }
bool IsPassword(const EditState& s) { return !IsMulti(s) && (EditStyle(s) & ES_PASSWORD) && s.passwordChar != 0; }

// The text as shown: the password character for each code point of a password edit.
std::string Shown(const EditState& s, std::string_view text) {
  if (!IsPassword(s)) return std::string(text);
  std::string one = controls::EncodeUtf8(s.passwordChar);
  std::string shown;
  // Counts code points, not bytes: a two-byte accented letter shows as one password character.
  for (size_t n = controls::CodePointCount(text); n > 0; --n) shown += one;
  return shown;
}

// Measures the text as shown, so in a password edit the caret, clicks and scrolling follow the
// password characters. An empty or reversed range is 0, which also keeps the unsigned subtraction
// from wrapping.
int Width(const EditState& s, const MeasureDc& md, size_t from, size_t to) {
  if (to <= from) return 0;
  return md.Width(Shown(s, std::string_view(s.buffer.text()).substr(from, to - from)));
}

RECT TextArea(const EditState& s) {
  RECT rect = controls::InsideBorder(s.hwnd);
  rect.left += s.leftMargin;
  rect.right -= s.rightMargin;
  // Margins wider than the control give an empty area, never a negative width.
  if (rect.right < rect.left) rect.right = rect.left;
  return rect;
}

// Rebuilds the table when needed and returns a reference into the state. Callers index the result
// directly, so it has to hold at least one line even for empty text.
const std::vector<EditLine>& Lines(EditState& s, const MeasureDc& md) {
  if (s.linesValid) return s.lines;
  const std::string& text = s.buffer.text();
  if (IsMulti(s)) {
    RECT area = TextArea(s);
    // ES_AUTOHSCROLL turns wrapping off; without it lines break at the width of the text area, so
    // a resize must invalidate the table.
    bool wrap = !(EditStyle(s) & ES_AUTOHSCROLL);
    s.lines = controls::SplitLines(text, wrap, area.right - area.left,
                                   [&md](std::string_view piece) { return md.Width(piece); });
  } else {
    // A single-line edit is one line over the whole text, even when the text contains line breaks.
    s.lines = {EditLine{0, text.size(), text.size()}};
  }
  s.linesValid = true;
  return s.lines;
}

void TextChanged(EditState& s) { s.linesValid = false; }

// Where a line's text starts, by the alignment style.
int LineLeft(EditState& s, const MeasureDc& md, const EditLine& line, const RECT& area) {
  // Alignment counts only while the line is narrower than the area. With 100 pixels of room and 40
  // of text, centring starts 30 pixels in and right alignment 60; a line that does not fit starts
  // at the left, shifted by scrollX.
  DWORD align = EditStyle(s) & (ES_CENTER | ES_RIGHT);
  int width = Width(s, md, line.start, line.end);
  int room = area.right - area.left;
  if (align == ES_CENTER && width < room) return area.left + (room - width) / 2;
  if (align == ES_RIGHT && width < room) return area.right - width;
  return area.left - s.scrollX;
}

int LineTop(EditState& s, const MeasureDc& md, size_t line, const RECT& area) {
  int height = md.LineHeight();
  // A single line is centred vertically: 20 pixels of area and a 13-pixel font leave 7, so the
  // text starts 3 down. In a multi-line edit, lines above firstLine get a top above the area.
  if (!IsMulti(s)) return area.top + std::max(0, int(area.bottom - area.top - height) / 2);
  return area.top + (int(line) - int(s.firstLine)) * height;
}

// The position nearest to x on a line.
size_t PositionAtX(EditState& s, const MeasureDc& md, const EditLine& line, int x, const RECT& area) {
  int left = LineLeft(s, md, line, area);
  size_t best = line.start;
  int bestDistance = std::abs(x - left);
  const std::string& text = s.buffer.text();
  // Each candidate is measured from the line's start, so the distances match how the line is
  // drawn. With characters 10 wide and x 14 from the left, the distances are 14, 4 and 6, and the
  // position after the first character wins; a tie keeps the earlier one. The test against
  // line.start ends the loop when the step does not advance.
  for (size_t at = controls::NextCodePoint(text, line.start); at <= line.end && at > line.start;
       at = controls::NextCodePoint(text, at)) {
    int distance = std::abs(x - (left + Width(s, md, line.start, at)));
    if (distance < bestDistance) {
      best = at;
      bestDistance = distance;
    }
    if (at >= line.end) break;
  }
  return best;
}

size_t PositionAtPoint(EditState& s, const MeasureDc& md, POINT point) {
  const auto& lines = Lines(s, md);
  RECT area = TextArea(s);
  size_t line = 0;
  if (IsMulti(s)) {
    int height = std::max(1, md.LineHeight());
    int row = (point.y - area.top) / height;
    if (point.y < area.top) row = -1;
    long index = long(s.firstLine) + row;
    line = size_t(std::clamp(index, 0L, long(lines.size()) - 1));
  }
  return PositionAtX(s, md, lines[line], point.x, area);
}

// Moves the view by as little as needed vertically, and with some context horizontally, so the
// caret shows. Call it after the buffer changes; it does not repaint.
void ScrollToCaret(EditState& s, const MeasureDc& md) {
  const auto& lines = Lines(s, md);
  RECT area = TextArea(s);
  size_t line = controls::LineOf(lines, s.buffer.caret());
  if (IsMulti(s)) {
    int height = std::max(1, md.LineHeight());
    size_t visible = size_t(std::max(1, int(area.bottom - area.top) / height));
    if (line < s.firstLine) s.firstLine = line;
    if (line >= s.firstLine + visible) s.firstLine = line - visible + 1;
    // Wrapped lines already fit the width, so a horizontal shift would only hide text.
    if (!(EditStyle(s) & ES_AUTOHSCROLL)) {
      s.scrollX = 0;
      return;
    }
  }
  if (EditStyle(s) & (ES_CENTER | ES_RIGHT)) {
    s.scrollX = 0;
    return;
  }
  int room = area.right - area.left;
  int caretX = Width(s, md, lines[line].start, s.buffer.caret());
  // Jumps a third of the room past the caret, so that further typing or moving does not scroll at
  // every step. With room 90, scrollX 120 and the caret at 100, scrollX becomes 70.
  if (caretX < s.scrollX) s.scrollX = std::max(0, caretX - room / 3);
  // With room 90 and the caret at 200 at the end of the text, this first gives 141; the check on
  // the line's full width below then pulls it back to 111, which puts the caret on the last
  // visible pixel.
  if (caretX - s.scrollX > room - 1) s.scrollX = caretX - room + 1 + room / 3;
  int full = Width(s, md, lines[line].start, lines[line].end);
  // No space left empty at the right while text is hidden at the left.
  if (s.scrollX > 0 && full - s.scrollX < room - 1) s.scrollX = std::max(0, full - room + 1);
  if (caretX - s.scrollX > room - 1) s.scrollX = caretX - room + 1;
}

// What shows fits the control: without ES_AUTOHSCROLL a single line stays within its width, and
// without ES_AUTOVSCROLL a multi-line edit's lines within its height.
bool Fits(EditState& s, const MeasureDc& md) {
  RECT area = TextArea(s);
  int room = area.right - area.left;
  // A control without any area yet accepts everything; otherwise text could not be inserted before
  // it gets a size.
  if (room <= 0 || area.bottom <= area.top) return true;
  if (!IsMulti(s)) {
    if (EditStyle(s) & ES_AUTOHSCROLL) return true;
    return Width(s, md, 0, s.buffer.text().size()) <= room;
  }
  if (EditStyle(s) & ES_AUTOVSCROLL) return true;
  int height = std::max(1, md.LineHeight());
  // Counts whole lines only: 50 pixels with a 13-pixel font hold 3. One line is allowed however
  // low the control is.
  return Lines(s, md).size() <= size_t(std::max(1, int(area.bottom - area.top) / height));
}

// Calls the default procedure directly, because sending WM_SETTEXT to the window would come back
// to SetText and reset the modify flag and the scroll position.
void SyncWindowText(EditState& s) {
  // The window system's own copy, for callers that read it without asking the control.
  DefWindowProcA(s.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.buffer.text().c_str()));
}

// The caret is painted by EditPaint, so even a plain move needs a repaint.
void CaretMoved(EditState& s) {
  MeasureDc md(s);
  ScrollToCaret(s, md);
  controls::Redraw(s.hwnd);
}

// After a change the user made: the flag, EN_UPDATE, the new look, EN_CHANGE.
void UserChanged(EditState& s) {
  // The handle is kept in a local because the parent may destroy the control while handling
  // EN_UPDATE. The window system's copy is brought up to date before either notification, so a
  // parent that reads the text there sees the new one.
  HWND window = s.hwnd;
  s.modified = true;
  TextChanged(s);
  SyncWindowText(s);
  {
    // The block releases the DC before the parent's code runs.
    MeasureDc md(s);
    ScrollToCaret(s, md);
  }
  controls::NotifyCommand(window, EN_UPDATE);
  if (!IsWindow(window)) return;
  controls::Redraw(window);
  controls::NotifyCommand(window, EN_CHANGE);
}

std::string Folded(const EditState& s, std::string_view text) {
  std::string out(text);
  DWORD style = EditStyle(s);
  // Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact. If both
  // styles are set, upper case wins.
  if (style & ES_UPPERCASE) {
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  } else if (style & ES_LOWERCASE) {
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// Replaces the selection as the user does: within the limit and the control's room. EN_MAXTEXT
// when something did not fit; true when the text changed.
bool Insert(EditState& s, std::string_view text) {
  // The whole buffer is copied because a failed fit must bring back the caret and the selection
  // too, not just the text.
  EditBuffer before = s.buffer;
  bool cut = false;
  bool changed = s.buffer.ReplaceSelection(Folded(s, text), s.limit, &cut);
  if (changed) {
    TextChanged(s);
    MeasureDc md(s);
    // Fit can only be judged after the change, on a fresh line table. Text that overflows the
    // control is taken back whole, and the table is dropped again since it describes the rejected
    // text.
    if (!Fits(s, md)) {
      s.buffer = before;
      TextChanged(s);
      changed = false;
      cut = true;
    }
  }
  // May be sent even when the function returns true, if only part of the text went in. The caller
  // still has to call UserChanged on true.
  if (cut) controls::NotifyCommand(s.hwnd, EN_MAXTEXT);
  return changed;
}

bool ReadOnly(const EditState& s) { return (EditStyle(s) & ES_READONLY) != 0; }

void Beep() { MessageBeep(0xFFFFFFFF); }

LRESULT OnChar(EditState& s, WPARAM wParam) {
  // The value is a whole code point, encoded to UTF-8 below, not a single byte.
  uint32_t cp = uint32_t(wParam);
  bool multi = IsMulti(s);
  if (cp == 1) {  // Ctrl+A
    // Handled before any read-only check, so selecting everything also works in a read-only edit.
    s.buffer.Select(0, s.buffer.text().size());
    CaretMoved(s);
    return 0;
  }
  if (cp == 8) {  // Backspace
    if (ReadOnly(s)) {
      Beep();
      return 0;
    }
    if (s.buffer.DeleteBackward()) UserChanged(s);
    return 0;
  }
  std::string insert;
  if (cp == '\r' || cp == '\n') {
    if (!multi) return 0;
    // Without ES_WANTRETURN, Enter in a dialog belongs to the dialog's default button.
    if (cp == '\r' && !(EditStyle(s) & ES_WANTRETURN) && controls::IsInsideDialog(s.hwnd)) return 0;
    // Either character inserts the pair, so line breaks typed here always have the same form.
    insert = "\r\n";
  } else if (cp == '\t') {
    if (!multi) return 0;
    insert = "\t";
  } else if (cp < 0x20 || cp == 0x7F) {
    // Remaining control characters are dropped, such as the 3 that Ctrl+C produces.
    return 0;
  } else {
    // Filters typed characters only; EM_REPLACESEL and WM_SETTEXT do not pass through here.
    if ((EditStyle(s) & ES_NUMBER) && (cp < '0' || cp > '9')) {
      Beep();
      return 0;
    }
    insert = controls::EncodeUtf8(cp);
  }
  // Tested last, so keys that would insert nothing anyway are ignored without a beep.
  if (ReadOnly(s)) {
    Beep();
    return 0;
  }
  if (Insert(s, insert)) UserChanged(s);
  return 0;
}

// The caret on the line above or below, as near the same x as the line allows.
size_t VerticalMove(EditState& s, const MeasureDc& md, long lineDelta) {
  const auto& lines = Lines(s, md);
  RECT area = TextArea(s);
  size_t line = controls::LineOf(lines, s.buffer.caret());
  // The x is taken afresh from the caret at each move; passing through a short line therefore
  // loses the original column.
  int x = LineLeft(s, md, lines[line], area) + Width(s, md, lines[line].start, s.buffer.caret());
  long target = std::clamp(long(line) + lineDelta, 0L, long(lines.size()) - 1);
  if (target == long(line)) return lineDelta < 0 ? lines[line].start : lines[line].end;
  return PositionAtX(s, md, lines[size_t(target)], x, area);
}

LRESULT OnKeyDown(EditState& s, WPARAM vk) {
  // A negative key state has its high bit set, which means the key is down.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool multi = IsMulti(s);
  const EditBuffer& b = s.buffer;
  size_t caret = b.caret();
  size_t to = caret;
  {
    MeasureDc md(s);
    const auto& lines = Lines(s, md);
    const EditLine& line = lines[controls::LineOf(lines, caret)];
    RECT area = TextArea(s);
    int height = std::max(1, md.LineHeight());
    long page = std::max(1L, long(area.bottom - area.top) / height);
    switch (vk) {
      case VK_LEFT:
        to = ctrl ? b.WordLeft(caret) : b.StepLeft(caret);
        break;
      case VK_RIGHT:
        to = ctrl ? b.WordRight(caret) : b.StepRight(caret);
        break;
      case VK_UP:
        // In a single-line edit, up and down step through characters like left and right.
        to = multi ? VerticalMove(s, md, -1) : b.StepLeft(caret);
        break;
      case VK_DOWN:
        to = multi ? VerticalMove(s, md, 1) : b.StepRight(caret);
        break;
      case VK_PRIOR:
        if (!multi) return 0;
        to = VerticalMove(s, md, -page);
        break;
      case VK_NEXT:
        if (!multi) return 0;
        to = VerticalMove(s, md, page);
        break;
      case VK_HOME:
        to = (ctrl || !multi) ? 0 : line.start;
        break;
      case VK_END:
        to = (ctrl || !multi) ? b.text().size() : line.end;
        break;
      case VK_DELETE:
        if (ReadOnly(s)) {
          Beep();
          return 0;
        }
        // Returns at once: the change invalidates the line table that the references above point
        // into.
        if (s.buffer.DeleteForward()) UserChanged(s);
        return 0;
      default:
        return DefWindowProcA(s.hwnd, WM_KEYDOWN, vk, 0);
    }
  }
  // With Shift the anchor stays and the selection grows or shrinks; without it the selection
  // collapses at the new position.
  s.buffer.MoveCaret(to, shift);
  CaretMoved(s);
  return 0;
}

void EditPaint(ControlState& state, HDC dc) {
  auto& s = static_cast<EditState&>(state);
  HWND window = s.hwnd;
  bool enabled = IsWindowEnabled(window) != 0;
  RECT client = controls::ClientRect(window);
  // Disabled and read-only edits ask for the static control's colours. The parent's answer may set
  // the DC's text colour, so the next line reads it only after this call.
  HBRUSH brush = controls::ParentBrush(window, dc, (!enabled || ReadOnly(s)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  COLORREF textColour = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  FillRect(dc, &client, brush);
  RECT border = client;
  controls::DrawControlBorder(window, dc, &border);
  RECT area = TextArea(s);
  MeasureDc md(s);
  const auto& lines = Lines(s, md);
  int height = md.LineHeight();
  int saved = SaveDC(dc);
  // Clips to the area inside the border rather than to the text area, so scrolled text cannot
  // paint over the frame.
  IntersectClipRect(dc, border.left, border.top, border.right, border.bottom);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  bool showSelection = s.buffer.hasSelection() && (s.focused || (EditStyle(s) & ES_NOHIDESEL));
  size_t selStart = s.buffer.selStart();
  size_t selEnd = s.buffer.selEnd();
  const std::string& text = s.buffer.text();
  // Lines above firstLine are skipped, and the loop ends at the first line below the area, so long
  // texts cost only what is visible.
  size_t first = IsMulti(s) ? s.firstLine : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    int top = LineTop(s, md, i, area);
    if (top >= area.bottom) break;
    const EditLine& line = lines[i];
    int left = LineLeft(s, md, line, area);
    std::string shown = Shown(s, std::string_view(text).substr(line.start, line.end - line.start));
    SetTextColor(dc, textColour);
    if (!shown.empty()) TextOutA(dc, left, top, shown.c_str(), int(shown.size()));
    // The line is drawn in full, then the selected part is painted over it. For "hello" with
    // selection 1 to 3, the band starts after "h", ends after "hel", and "el" is drawn again in
    // the highlight colour. A selected line break or empty line shows no band.
    if (showSelection && selStart < line.end && selEnd > line.start) {
      size_t from = std::max(selStart, line.start);
      size_t to = std::min(selEnd, line.end);
      int x0 = left + Width(s, md, line.start, from);
      int x1 = left + Width(s, md, line.start, to);
      RECT band{x0, top, x1, top + height};
      FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
      std::string part = Shown(s, std::string_view(text).substr(from, to - from));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOutA(dc, x0, top, part.c_str(), int(part.size()));
    }
    if (!IsMulti(s)) break;
  }
  if (s.focused) {
    size_t line = controls::LineOf(lines, s.buffer.caret());
    int top = LineTop(s, md, line, area);
    int x = LineLeft(s, md, lines[line], area) + Width(s, md, lines[line].start, s.buffer.caret());
    // Keeps the one-pixel caret inside the area when it stands at the very end of the text or when
    // alignment leaves it outside.
    x = std::clamp(x, int(area.left), std::max(int(area.left), int(area.right) - 1));
    if (top >= area.top - height && top < area.bottom) {
      RECT caret{x, top, x + 1, top + height};
      HBRUSH caretBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
      FillRect(dc, &caret, caretBrush);
      DeleteObject(caretBrush);
    }
  }
  RestoreDC(dc, saved);
}

LRESULT EditDlgCode(EditState& s, LPARAM lParam) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  if (!IsMulti(s)) return code;
  code |= DLGC_WANTALLKEYS;
  // Asked about a key: Enter (without ES_WANTRETURN), Escape and Tab stay with the dialog.
  auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (msg != nullptr && msg->message == WM_KEYDOWN) {
    bool dialogKey = msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB ||
                     (msg->wParam == VK_RETURN && !(EditStyle(s) & ES_WANTRETURN));
    // Only the claim on all keys is dropped; characters and arrows still come to the edit. A query
    // without a message gets the full claim.
    if (dialogKey) code &= ~LRESULT(DLGC_WANTALLKEYS);
  }
  return code;
}

LRESULT SetText(EditState& s, const char* text) {
  // A null text counts as empty. The limit and the fit are not checked here, unlike in Insert.
  s.buffer.SetText(Folded(s, text != nullptr ? text : ""));
  s.modified = false;
  s.scrollX = 0;
  s.firstLine = 0;
  TextChanged(s);
  SyncWindowText(s);
  HWND window = s.hwnd;
  controls::Redraw(window);
  // A single-line edit tells its parent of text set by the program too, as Windows does; the
  // parent tells the two apart by the modify flag, now cleared.
  if (!IsMulti(s)) {
    controls::NotifyCommand(window, EN_UPDATE);
    if (IsWindow(window)) controls::NotifyCommand(window, EN_CHANGE);
  }
  return TRUE_;
}

LRESULT GetText(EditState& s, WPARAM size, char* out) {
  if (out == nullptr || size == 0) return 0;
  const std::string& text = s.buffer.text();
  // The size includes the terminator, so size 6 yields at most 5 bytes: "hello world" comes back
  // as "hello".
  size_t n = controls::FitCodePoints(text, size_t(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return LRESULT(n);
}

LRESULT LineMessage(EditState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  MeasureDc md(s);
  const auto& lines = Lines(s, md);
  const std::string& text = s.buffer.text();
  switch (message) {
    case EM_GETLINECOUNT:
      return LRESULT(lines.size());
    case EM_LINEINDEX: {
      long line = long(intptr_t(wParam));
      // An index of -1 asks for the caret's line; one outside the table gives -1.
      if (line == -1) line = long(controls::LineOf(lines, s.buffer.caret()));
      if (line < 0 || size_t(line) >= lines.size()) return -1;
      return LRESULT(lines[size_t(line)].start);
    }
    case EM_LINEFROMCHAR: {
      long at = long(intptr_t(wParam));
      size_t position = at < 0 ? s.buffer.selStart() : size_t(at);
      return LRESULT(controls::LineOf(lines, position));
    }
    case EM_LINELENGTH: {
      long at = long(intptr_t(wParam));
      if (at < 0) {
        // The unselected part of the lines the selection touches.
        const EditLine& first = lines[controls::LineOf(lines, s.buffer.selStart())];
        const EditLine& last = lines[controls::LineOf(lines, s.buffer.selEnd())];
        // For "hello world" with selection 2 to 5, this is 2 before plus 6 after, so 8. The min
        // keeps the unsigned subtraction from wrapping when the selection ends inside the line
        // break.
        return LRESULT((s.buffer.selStart() - first.start) + (last.end - std::min(last.end, s.buffer.selEnd())));
      }
      const EditLine& line = lines[controls::LineOf(lines, std::min(size_t(at), text.size()))];
      return LRESULT(line.end - line.start);
    }
    case EM_GETLINE: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (buffer == nullptr) return 0;
      WORD room = 0;
      // The buffer's first WORD holds its size on entry and is overwritten by the text. It is
      // copied out because a char buffer need not be aligned for a WORD.
      std::memcpy(&room, buffer, sizeof room);
      size_t index = IsMulti(s) ? size_t(wParam) : 0;
      if (index >= lines.size()) return 0;
      std::string_view line = std::string_view(text).substr(lines[index].start, lines[index].end - lines[index].start);
      size_t n = controls::FitCodePoints(line, room);
      std::memcpy(buffer, line.data(), n);
      // The terminator is written only when room is left; callers must go by the returned length.
      if (n < room) buffer[n] = '\0';
      return LRESULT(n);
    }
    case EM_POSFROMCHAR: {
      size_t at = std::min(size_t(wParam), text.size());
      RECT area = TextArea(s);
      size_t line = controls::LineOf(lines, at);
      int x = LineLeft(s, md, lines[line], area) + Width(s, md, lines[line].start, at);
      int y = LineTop(s, md, line, area);
      return MAKELRESULT(WORD(x), WORD(y));
    }
    case EM_CHARFROMPOS: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      size_t at = PositionAtPoint(s, md, point);
      // Low word the position, high word the line, each cut to 16 bits.
      return MAKELRESULT(WORD(at), WORD(controls::LineOf(lines, at)));
    }
    case EM_GETFIRSTVISIBLELINE:
      if (IsMulti(s)) return LRESULT(s.firstLine);
      // For a single line the answer is the position of the character at the left edge, not a line
      // number.
      return LRESULT(PositionAtX(s, md, lines[0], TextArea(s).left, TextArea(s)));
    default:
      return 0;
  }
}

void ScrollLines(EditState& s, long delta) {
  MeasureDc md(s);
  long last = long(Lines(s, md).size()) - 1;
  s.firstLine = size_t(std::clamp(long(s.firstLine) + delta, 0L, std::max(0L, last)));
  controls::Redraw(s.hwnd);
}

long ScrollCodeLines(EditState& s, WORD code) {
  MeasureDc md(s);
  RECT area = TextArea(s);
  long page = std::max(1L, long(area.bottom - area.top) / std::max(1, md.LineHeight()));
  switch (code) {
    case SB_LINEUP:
      return -1;
    case SB_LINEDOWN:
      return 1;
    case SB_PAGEUP:
      return -page;
    case SB_PAGEDOWN:
      return page;
    default:
      // Other codes, the thumb's among them, scroll nothing.
      return 0;
  }
}

LRESULT EditHandle(EditState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = s.hwnd;
  switch (message) {
    case WM_CREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // A name that is a resource ordinal is not a string pointer and must not be read.
      if (create != nullptr && create->lpszName != nullptr && !IS_INTRESOURCE(create->lpszName)) {
        s.buffer.SetText(Folded(s, create->lpszName));
        SyncWindowText(s);
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return EditDlgCode(s, lParam);
    case WM_PAINT:
    case WM_PRINTCLIENT:
      controls::PaintMessage(s, message, wParam, EditPaint);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, because EditPaint fills the whole client area itself;
      // erasing first would flicker.
      return 1;
    case WM_SETFONT:
      // Line widths depend on the font, so wrapping has to be worked out again before the repaint.
      TextChanged(s);
      return controls::SetFontMessage(s, wParam, lParam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(controls::FontOf(s));
    case WM_SETTEXT:
      return SetText(s, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT:
      return GetText(s, wParam, reinterpret_cast<char*>(lParam));
    case WM_GETTEXTLENGTH:
      return LRESULT(s.buffer.text().size());
    case WM_SIZE:
    case WM_STYLECHANGED:
      TextChanged(s);
      controls::Redraw(window);
      return 0;
    case WM_ENABLE:
      controls::Redraw(window);
      return 0;
    case WM_SETFOCUS:
      s.focused = true;
      controls::Redraw(window);
      controls::NotifyCommand(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      controls::Redraw(window);
      controls::NotifyCommand(window, EN_KILLFOCUS);
      return 0;
    case WM_CHAR:
      return OnChar(s, wParam);
    case WM_KEYDOWN:
      return OnKeyDown(s, wParam);
    case WM_LBUTTONDOWN: {
      if (GetFocus() != window) SetFocus(window);
      // Taking the focus sends notifications, and a handler may have destroyed the window by now.
      if (!IsWindow(window)) return 0;
      MeasureDc md(s);
      size_t at = PositionAtPoint(s, md, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      s.buffer.MoveCaret(at, (wParam & MK_SHIFT) != 0);
      s.mouseSelecting = true;
      SetCapture(window);
      ScrollToCaret(s, md);
      controls::Redraw(window);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.mouseSelecting && GetCapture() == window) {
        MeasureDc md(s);
        size_t at = PositionAtPoint(s, md, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (at != s.buffer.caret()) {
          s.buffer.MoveCaret(at, true);
          ScrollToCaret(s, md);
          controls::Redraw(window);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.mouseSelecting) {
        // Cleared before releasing, since ReleaseCapture sends WM_CAPTURECHANGED back into this
        // handler.
        s.mouseSelecting = false;
        if (GetCapture() == window) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the drag, so later mouse moves do not extend the
      // selection.
      if (reinterpret_cast<HWND>(lParam) != window) s.mouseSelecting = false;
      return 0;
    case WM_LBUTTONDBLCLK: {
      MeasureDc md(s);
      size_t at = PositionAtPoint(s, md, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      size_t end = s.buffer.WordRight(at);
      // Searching from one step further right keeps a hit on a word's first letter from reaching
      // back to the word before. The check below makes sure the selection still begins at or
      // before the hit.
      size_t start = s.buffer.WordLeft(s.buffer.StepRight(at));
      if (start > at) start = at;
      s.buffer.Select(start, end);
      ScrollToCaret(s, md);
      controls::Redraw(window);
      return 0;
    }
    case WM_HSCROLL:
      return 0;
    case WM_VSCROLL:
      if (IsMulti(s)) ScrollLines(s, ScrollCodeLines(s, LOWORD(wParam)));
      return 0;
    case WM_CLEAR:
    case WM_CUT:
      // The selection test is needed because without one DeleteForward acts as the Delete key does
      // and takes the character after the caret.
      if (ReadOnly(s) || !s.buffer.hasSelection()) return 0;
      if (s.buffer.DeleteForward()) UserChanged(s);
      return 0;
    case WM_COPY:
    case WM_PASTE:
    case WM_UNDO:
    case EM_UNDO:
    case EM_CANUNDO:
    case EM_EMPTYUNDOBUFFER:
      return 0;
    case EM_GETSEL: {
      auto start = DWORD(s.buffer.selStart());
      auto end = DWORD(s.buffer.selEnd());
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = end;
      // The return value caps each end at 65535; the two out pointers carry the full offsets.
      return MAKELRESULT(WORD(std::min<DWORD>(start, 0xFFFF)), WORD(std::min<DWORD>(end, 0xFFFF)));
    }
    case EM_SETSEL: {
      auto start = long(intptr_t(wParam));
      auto end = long(lParam);
      size_t size = s.buffer.text().size();
      // A start of -1 drops the selection and leaves the caret where it is. Other negative values
      // mean the end of the text, so 0 and -1 select everything with the caret at the end.
      if (start == -1) {
        s.buffer.Select(s.buffer.caret(), s.buffer.caret());
      } else {
        size_t anchor = start < 0 ? size : size_t(start);
        size_t caret = end < 0 ? size : size_t(end);
        s.buffer.Select(anchor, caret);
      }
      CaretMoved(s);
      return 0;
    }
    case EM_REPLACESEL:
      // Read-only blocks the user's keys, not this message, though the limit and the fit still
      // apply.
      if (Insert(s, reinterpret_cast<const char*>(lParam) != nullptr ? reinterpret_cast<const char*>(lParam) : ""))
        UserChanged(s);
      return 0;
    case EM_GETMODIFY:
      return s.modified ? TRUE_ : FALSE_;
    case EM_SETMODIFY:
      s.modified = wParam != 0;
      return 0;
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINEFROMCHAR:
    case EM_LINELENGTH:
    case EM_GETLINE:
    case EM_POSFROMCHAR:
    case EM_CHARFROMPOS:
    case EM_GETFIRSTVISIBLELINE:
      return LineMessage(s, message, wParam, lParam);
    case EM_LIMITTEXT:
      s.limit = wParam != 0 ? size_t(wParam) : (IsMulti(s) ? kMaxMultiLimit : kMaxSingleLimit);
      return 0;
    case EM_GETLIMITTEXT:
      return LRESULT(s.limit);
    case EM_SETPASSWORDCHAR: {
      if (IsMulti(s)) return 0;
      s.passwordChar = uint32_t(wParam);
      DWORD style = controls::StyleOf(window);
      // The style bit follows the character, as masking needs both: 0 shows plain text, and a
      // later character masks it again. The style is written only when it changes, which spares a
      // needless WM_STYLECHANGED.
      DWORD next = wParam != 0 ? (style | ES_PASSWORD) : (style & ~DWORD(ES_PASSWORD));
      if (next != style) SetWindowLongA(window, GWL_STYLE, LONG(next));
      TextChanged(s);
      controls::Redraw(window);
      return 0;
    }
    case EM_GETPASSWORDCHAR:
      return IsPassword(s) ? LRESULT(s.passwordChar) : 0;
    case EM_SETREADONLY: {
      DWORD style = controls::StyleOf(window);
      DWORD next = wParam != 0 ? (style | ES_READONLY) : (style & ~DWORD(ES_READONLY));
      if (next != style) SetWindowLongA(window, GWL_STYLE, LONG(next));
      controls::Redraw(window);
      return TRUE_;
    }
    case EM_SCROLLCARET:
      CaretMoved(s);
      return TRUE_;
    case EM_LINESCROLL:
      if (!IsMulti(s)) return FALSE_;
      ScrollLines(s, long(lParam));
      return TRUE_;
    case EM_SCROLL: {
      if (!IsMulti(s)) return FALSE_;
      long delta = ScrollCodeLines(s, WORD(wParam));
      size_t before = s.firstLine;
      ScrollLines(s, delta);
      // Returns the lines really moved after clamping, so a page down at the last line reports 0.
      return MAKELRESULT(WORD(long(s.firstLine) - long(before)), TRUE_);
    }
    case EM_GETRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = TextArea(s);
      return 0;
    case EM_SETMARGINS:
      // Only the sides named in wParam change; EC_USEFONTINFO gives 1 pixel. Margins narrow the
      // text area, so the lines are wrapped again.
      if (wParam & EC_LEFTMARGIN)
        s.leftMargin = LOWORD(uintptr_t(lParam)) == EC_USEFONTINFO ? 1 : LOWORD(uintptr_t(lParam));
      if (wParam & EC_RIGHTMARGIN)
        s.rightMargin = HIWORD(uintptr_t(lParam)) == EC_USEFONTINFO ? 1 : HIWORD(uintptr_t(lParam));
      TextChanged(s);
      controls::Redraw(window);
      return 0;
    case EM_GETMARGINS:
      return MAKELRESULT(WORD(s.leftMargin), WORD(s.rightMargin));
    case EM_SETTABSTOPS:
    case EM_FMTLINES:
      return TRUE_;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// The window class must reserve kControlExtraBytes, or WM_NCCREATE answers FALSE and the window is
// not created.
LRESULT EditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return controls::ControlProc<EditState, EditHandle>(window, message, wParam, lParam);
}

}  // namespace platform::ui
