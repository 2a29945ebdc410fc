// The message box as a toolkit dialog: icon, wrapped text and the buttons of its type, laid out in
// pixels from the dialog font's text extents, run in a nested modal loop.

#include <algorithm>

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/dialog/DialogState.h"
#include "platform/ui/dialog/ToolkitDialogs.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

constexpr int kIconId = 1088;
constexpr int kTextId = 0xFFFF;
constexpr int kPaneId = 0xFFFE;  // the scrolling pane of a text too tall for the work area
constexpr int kMargin = 11;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
// In pixels. WrapLines and MeasureText get the same width, so the lines counted for a shortened
// text agree with the height measured for it.
constexpr int kMaxTextWidth = 400;

struct ButtonText {
  int id;
  const char* text;
};
constexpr ButtonText kButtonTexts[] = {
    {.id = IDOK, .text = "OK"},           {.id = IDCANCEL, .text = "Cancel"},   {.id = IDABORT, .text = "&Abort"},
    {.id = IDRETRY, .text = "&Retry"},    {.id = IDIGNORE, .text = "&Ignore"},  {.id = IDYES, .text = "&Yes"},
    {.id = IDNO, .text = "&No"},          {.id = IDTRYAGAIN, .text = "&Try Again"},
    {.id = IDCONTINUE, .text = "&Continue"},
};

const char* ButtonLabel(int id) {
  for (const auto& b : kButtonTexts) {
    if (b.id == id) return b.text;
  }
  return "?";
}

// Null means no icon. ShowMessageBoxDialog and the dialog procedure both ask here, so the icon's
// control is in the template just when there is an icon to set.
const char* IconName(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return IDI_ERROR;
    case MB_ICONQUESTION:
      return IDI_QUESTION;
    case MB_ICONWARNING:
      return IDI_WARNING;
    case MB_ICONINFORMATION:
      return IDI_INFORMATION;
    default:
      return nullptr;
  }
}

// Lives on ShowMessageBoxDialog's stack while the box runs. `buttons` holds the ids from left to
// right and must not be empty, as the choice of the default button may take front().
struct BoxParams {
  UINT type;
  std::vector<int> buttons;
  LongText longText;
};

// The text's lines as a width wraps them: a line break ends a line, a line breaks between words,
// and a word wider than the width breaks between characters.
std::vector<std::string> WrapLines(HDC dc, const std::string& text, int width) {
  auto fits = [&](const std::string& line) {
    SIZE size{};
    GetTextExtentPoint32A(dc, line.c_str(), int(line.size()), &size);
    return size.cx <= width;
  };
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A "\r\n" leaves its '\r' at the paragraph's end, where it would be measured as part of the
    // last word.
    std::erase(paragraph, '\r');
    // As spaces, tabs become places where a line may break.
    std::replace(paragraph.begin(), paragraph.end(), '\t', ' ');
    std::string line;
    size_t i = 0;
    // The test takes in i == size, so an empty paragraph still runs once and yields an empty line.
    // After the last word i is size + 1 and the loop ends.
    while (i <= paragraph.size()) {
      const size_t space = std::min(paragraph.find(' ', i), paragraph.size());
      std::string word = paragraph.substr(i, space - i);
      i = space + 1;
      // With room for ten characters of equal width, "alpha beta gamma" grows to "alpha beta";
      // "gamma" no longer fits, so that line is stored and "gamma" starts the next.
      const std::string joined = line.empty() ? word : line + " " + word;
      if (fits(joined)) {
        line = joined;
        continue;
      }
      if (!line.empty()) lines.push_back(line);
      line.clear();
      // A word too wide alone: as many characters as fit on each line.
      while (!word.empty() && !fits(word)) {
        // At least one byte is cut, or the loop would not end at a width too small for a single
        // character. The loop after the search moves the cut past UTF-8 continuation bytes: a
        // two-byte letter takes it from 1 to 2.
        size_t cut = 1;
        for (size_t next = 1; next <= word.size(); ++next) {
          // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut in front of one would
          // split it.
          if (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80) continue;
          if (!fits(word.substr(0, next))) break;
          cut = next;
        }
        while (cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) ++cut;
        lines.push_back(word.substr(0, cut));
        word.erase(0, cut);
      }
      line = word;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// DT_CALCRECT draws nothing: the width passed in bounds the lines and the height comes back.
// DT_NOPREFIX measures '&' as an ordinary character, matching the static's SS_NOPREFIX.
RECT MeasureText(HDC dc, const std::string& body) {
  RECT extent{0, 0, kMaxTextWidth, 0};
  DrawTextA(dc, body.c_str(), int(body.size()), &extent, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  return extent;
}

std::string Joined(const std::vector<std::string>& lines, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// A text taller than `maxHeight`: the static shows the lines that fit and a line saying how many
// were left out, or a list that scrolls takes its place with every line. Returns the window that
// now shows the text and its size.
HWND FitLongText(HWND box, HWND text, HDC dc, const BoxParams& params, int maxHeight, RECT* extent) {
  const std::string body = GetWindowTextString(text);
  const std::vector<std::string> lines = WrapLines(dc, body, kMaxTextWidth);
  if (params.longText == LongText::Summarise) {
    // Drops one more line each round until the text and its note fit. For 30 lines `keep` starts
    // at 29, since the whole text was already too tall, and the note counts 1 left out. At 0 the
    // note alone is taken whatever its height.
    for (size_t keep = lines.size(); keep-- > 0;) {
      const std::string cut =
          Joined(lines, keep) + (keep ? "\n" : "") + "(" + std::to_string(lines.size() - keep) + " more lines not shown)";
      *extent = MeasureText(dc, cut);
      if (extent->bottom - extent->top <= maxHeight || keep == 0) {
        SetWindowTextA(text, cut.c_str());
        return text;
      }
    }
    return text;
  }
  // Made without a size, as LayOut places it. LBS_NOSEL keeps the rows plain text, and
  // LBS_NOINTEGRALHEIGHT keeps the exact height given instead of cutting it to whole rows.
  HWND pane = CreateWindowExA(0, kListBoxClass, "",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOSEL |
                                  LBS_NOINTEGRALHEIGHT,
                              0, 0, 0, 0, box, reinterpret_cast<HMENU>(uintptr_t(kPaneId)), nullptr, nullptr);
  // Without the pane the static keeps the full text, and LayOut limits its height.
  if (!pane) return text;
  // The pane is not part of the template, so it gets the box's font here; the lines were wrapped
  // to that font's widths.
  SendMessageA(pane, WM_SETFONT, static_cast<WPARAM>(SendMessageA(box, WM_GETFONT, 0, 0)), FALSE_);
  for (const std::string& line : lines) SendMessageA(pane, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  ShowWindow(text, SW_HIDE);
  *extent = RECT{0, 0, kMaxTextWidth + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXBORDER) + 4,
                 maxHeight};
  return pane;
}

// Works from the inside out: the text's extent, the icon and button row, the client area, then the
// frame. Runs in WM_INITDIALOG while the box is still hidden, so the moves ask for no repaint.
void LayOut(HWND box, const BoxParams& params) {
  HWND icon = GetDlgItem(box, kIconId);
  HWND text = GetDlgItem(box, kTextId);
  const std::string body = GetWindowTextString(text);
  const DWORD style = DWORD(GetWindowLongA(box, GWL_STYLE));
  const DWORD exStyle = DWORD(GetWindowLongA(box, GWL_EXSTYLE));
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // An empty rectangle grown by the frame gives the size of the frame itself.
  RECT chrome{0, 0, 0, 0};
  AdjustWindowRectEx(&chrome, style, FALSE_, exStyle);
  // The box, frame included, never grows past the work area.
  const int maxTextHeight = std::max<int>(
      0, (work.bottom - work.top) - (chrome.bottom - chrome.top) - 3 * kMargin - kButtonHeight);
  // Stands when no device context can be had: full width, no height.
  RECT extent{0, 0, kMaxTextWidth, 0};
  HWND shown = text;
  if (HDC dc = GetDC(text)) {
    // A fresh device context does not carry the dialog's font, and the text would be measured in
    // another one. The old font goes back before the release.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(box, WM_GETFONT, 0, 0)));
    extent = MeasureText(dc, body);
    if (extent.bottom - extent.top > maxTextHeight) shown = FitLongText(box, text, dc, params, maxTextHeight, &extent);
    if (old) SelectObject(dc, old);
    ReleaseDC(text, dc);
  }
  const int iconSize = icon ? GetSystemMetrics(SM_CXICON) : 0;
  const int textLeft = kMargin + (icon ? iconSize + kMargin : 0);
  const int maxTextWidth =
      std::max<int>(0, (work.right - work.left) - (chrome.right - chrome.left) - textLeft - kMargin);
  const int textWidth = std::min<int>(std::max<int>(extent.right - extent.left, 0), maxTextWidth);
  const int textHeight = std::min<int>(std::max<int>(extent.bottom - extent.top, 0), maxTextHeight);
  const int top = kMargin + std::max(iconSize, textHeight);
  const int count = int(params.buttons.size());
  // Two buttons take 2 * 75 + 6 = 156 pixels, so with both margins the client area is at least 178
  // wide.
  const int buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  const int width = std::max<int>(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin);
  const int height = top + kMargin + kButtonHeight + kMargin;

  if (icon) MoveWindow(icon, kMargin, kMargin, iconSize, iconSize, FALSE_);
  // Text shorter than the icon is centred on it: 16 pixels beside a 32-pixel icon start 8 lower.
  // Taller text starts at the margin.
  MoveWindow(shown, textLeft, kMargin + std::max(0, (iconSize - textHeight) / 2), textWidth, textHeight, FALSE_);
  int x = (width - buttonsWidth) / 2;
  for (int id : params.buttons) {
    MoveWindow(GetDlgItem(box, id), x, top + kMargin, kButtonWidth, kButtonHeight, FALSE_);
    x += kButtonWidth + kButtonGap;
  }
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE_, exStyle);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // Centred in the work area, but held at its left and top edges when the box is larger, so the
  // title bar stays in view.
  MoveWindow(box, std::max<int>(work.left, (work.left + work.right - w) / 2),
             std::max<int>(work.top, (work.top + work.bottom - h) / 2), w, h, FALSE_);
}

INT_PTR MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* params = reinterpret_cast<const BoxParams*>(lParam);
      SetWindowLongPtrA(box, DWLP_USER, lParam);
      if (const char* icon = IconName(params->type)) {
        SendDlgItemMessageA(box, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icon)), 0);
      }
      LayOut(box, *params);
      // The default-button bits hold an index: MB_DEFBUTTON2 is 0x100 and gives 1, which is No in
      // a Yes/No/Cancel box. An index past the last button falls back to the first.
      const size_t index = (params->type & MB_DEFMASK) >> 8;
      const int def = index < params->buttons.size() ? params->buttons[index] : params->buttons.front();
      SendMessageA(box, DM_SETDEFID, WPARAM(def), 0);
      SetDialogFocus(box, GetDlgItem(box, def));
      // FALSE keeps the focus just set; TRUE would let the dialog manager choose it.
      return FALSE_;
    }
    case WM_COMMAND: {
      const auto* params = reinterpret_cast<const BoxParams*>(GetWindowLongPtrA(box, DWLP_USER));
      const int id = LOWORD(wParam);
      if (!params) return FALSE_;
      const auto& b = params->buttons;
      // An id that is not one of the box's buttons has no effect here. Escape on an
      // Abort/Retry/Ignore box sends IDCANCEL, which matches none of the cases, and the box stays
      // open.
      if (std::find(b.begin(), b.end(), id) != b.end()) {
        EndDialog(box, id);
      } else if (id == IDCANCEL && b.size() == 1 && b.front() == IDOK) {
        EndDialog(box, IDOK);  // Escape closes a box with only OK
      } else if (id == IDCANCEL && b == std::vector<int>{IDYES, IDNO}) {
        EndDialog(box, IDNO);  // and answers a Yes/No box as No
      }
      return TRUE_;
    }
    default:
      return FALSE_;
  }
}

}  // namespace

// nullopt means that no box was shown. An answer of -1 comes from a modal loop that ended without
// EndDialog, as on WM_QUIT.
std::optional<int> ShowMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT type,
                                        LongText longText) {
  if (!PersonCanAnswer("", caption)) return std::nullopt;
  BoxParams params{type, MessageBoxButtons(type), longText};
  if (params.buttons.empty()) return std::nullopt;

  DialogTemplate dialog;
  dialog.caption = caption;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
  if (IconName(type)) {
    dialog.items.push_back(ToolkitItem(kAtomStatic, kIconId, DWORD(WS_VISIBLE) | SS_ICON));
  }
  dialog.items.push_back(ToolkitItem(kAtomStatic, kTextId, DWORD(WS_VISIBLE) | SS_LEFT | SS_NOPREFIX, text));
  bool first = true;
  for (int id : params.buttons) {
    // WS_GROUP on the first button makes the row one group, within which the arrow keys move.
    const DWORD group = first ? DWORD(WS_GROUP) : 0;
    dialog.items.push_back(ToolkitItem(kAtomButton, id, WS_VISIBLE | WS_TABSTOP | group, ButtonLabel(id)));
    first = false;
  }
  HWND box = CreateDialogFromTemplate(nullptr, dialog, "", owner, MessageBoxProc, reinterpret_cast<LPARAM>(&params),
                                      false);
  if (!box) return std::nullopt;
  const INT_PTR answer = RunModalDialog(box, GetWindow(box, GW_OWNER), false);
  return int(answer);
}

}  // namespace platform::ui
