// The message box as a toolkit dialog: icon, wrapped text and the buttons of its type, laid out in
// pixels from the dialog font's text extents, run in a nested modal loop.

#include <algorithm>

#include "platform/ui/MessageBox.h"
#include "platform/ui/dialog/DialogState.h"
#include "platform/ui/dialog/ToolkitDialogs.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

constexpr int kIconId = 1088;
constexpr int kTextId = 0xFFFF;
constexpr int kMargin = 11;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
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

struct BoxParams {
  UINT type;
  std::vector<int> buttons;
};

void LayOut(HWND box, const BoxParams& params) {
  HWND icon = GetDlgItem(box, kIconId);
  HWND text = GetDlgItem(box, kTextId);
  const std::string body = GetWindowTextString(text);
  RECT extent{0, 0, kMaxTextWidth, 0};
  if (HDC dc = GetDC(text)) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(box, WM_GETFONT, 0, 0)));
    DrawTextA(dc, body.c_str(), int(body.size()), &extent, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    if (old) SelectObject(dc, old);
    ReleaseDC(text, dc);
  }
  const int iconSize = icon ? GetSystemMetrics(SM_CXICON) : 0;
  const int textLeft = kMargin + (icon ? iconSize + kMargin : 0);
  const int textHeight = std::max<int>(extent.bottom - extent.top, 0);
  const int top = kMargin + std::max(iconSize, textHeight);
  const int count = int(params.buttons.size());
  const int buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  const int width = std::max<int>(textLeft + (extent.right - extent.left) + kMargin, buttonsWidth + 2 * kMargin);
  const int height = top + kMargin + kButtonHeight + kMargin;

  if (icon) MoveWindow(icon, kMargin, kMargin, iconSize, iconSize, FALSE_);
  MoveWindow(text, textLeft, kMargin + std::max(0, (iconSize - textHeight) / 2), extent.right - extent.left,
             textHeight, FALSE_);
  int x = (width - buttonsWidth) / 2;
  for (int id : params.buttons) {
    MoveWindow(GetDlgItem(box, id), x, top + kMargin, kButtonWidth, kButtonHeight, FALSE_);
    x += kButtonWidth + kButtonGap;
  }
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongA(box, GWL_STYLE)), FALSE_, DWORD(GetWindowLongA(box, GWL_EXSTYLE)));
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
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
      const size_t index = (params->type & MB_DEFMASK) >> 8;
      const int def = index < params->buttons.size() ? params->buttons[index] : params->buttons.front();
      SendMessageA(box, DM_SETDEFID, WPARAM(def), 0);
      SetDialogFocus(box, GetDlgItem(box, def));
      return FALSE_;
    }
    case WM_COMMAND: {
      const auto* params = reinterpret_cast<const BoxParams*>(GetWindowLongPtrA(box, DWLP_USER));
      const int id = LOWORD(wParam);
      if (!params) return FALSE_;
      const auto& b = params->buttons;
      if (std::find(b.begin(), b.end(), id) != b.end()) {
        EndDialog(box, id);
      } else if (id == IDCANCEL && b.size() == 1 && b.front() == IDOK) {
        EndDialog(box, IDOK);  // Escape closes a box with only OK
      }
      return TRUE_;
    }
    default:
      return FALSE_;
  }
}

}  // namespace

std::optional<int> ShowMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if (!PersonCanAnswer("", caption)) return std::nullopt;
  BoxParams params{type, MessageBoxButtons(type)};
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
