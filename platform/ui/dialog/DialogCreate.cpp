// Dialogs made from templates: the font, dialog units in pixels, the controls in template order
// (which is the tab order) and WM_INITDIALOG.

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ui/Resources.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/dialog/DialogState.h"
#include "platform/ui/dialog/ToolkitDialogs.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

// Maps dialog windows to their state. The lock guards the map alone; fields of a DialogState are
// read and written without it.
struct StateTable {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<DialogState>> states;
};
StateTable& States() {
  static StateTable* table = new StateTable;  // dialogs may be torn down at exit
  return *table;
}

// MulDiv as Windows rounds it: half away from zero.
int MulDivRound(int value, int numerator, int denominator) {
  // The 64-bit product can't overflow for two ints. Half the denominator is added away from zero:
  // 7 * 6 / 4 is 10.5 and gives 11, and -7 gives -11. The denominator must be positive.
  const int64_t product = int64_t(value) * numerator;
  const int64_t half = denominator / 2;
  return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

struct AtomClass {
  ATOM atom;
  const char* name;
};
constexpr AtomClass kAtomClasses[] = {
    {.atom = kAtomButton, .name = "BUTTON"},       {.atom = kAtomEdit, .name = "EDIT"},
    {.atom = kAtomStatic, .name = "STATIC"},       {.atom = kAtomListBox, .name = "LISTBOX"},
    {.atom = kAtomScrollBar, .name = "SCROLLBAR"}, {.atom = kAtomComboBox, .name = "COMBOBOX"},
};

std::string ItemClass(const DialogItem& item) {
  // An explicit class name wins over the atom. An atom missing from the table gives an empty name.
  if (!item.className.empty()) return item.className;
  for (const auto& c : kAtomClasses) {
    if (c.atom == item.atom) return c.name;
  }
  return {};
}

// The font a template asks for; null when it names none (the system font is the dialog's then).
HFONT TemplateFont(const DialogTemplate& dialog) {
  if (!(dialog.style & DS_SETFONT)) {
    // Stock fonts belong to the system, which is why the caller marks the font as owned only when
    // DS_SETFONT is set.
    return static_cast<HFONT>(GetStockObject((dialog.style & DS_FIXEDSYS) ? SYSTEM_FIXED_FONT : SYSTEM_FONT));
  }
  // A negative height asks for character height instead of cell height. 8 points at 96 dpi is
  // 10.67 pixels, so -11 is passed.
  const int height = -MulDivRound(dialog.pointSize, kScreenDpi, 72);
  return CreateFontA(height, 0, 0, 0, dialog.weight, dialog.italic ? 1 : 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                     DEFAULT_PITCH, dialog.fontFace.c_str());
}

POINT DialogPosition(const DialogTemplate& dialog, DWORD style, SIZE size, HWND owner, int baseX, int baseY) {
  if (dialog.style & DS_CENTER) {
    RECT work{};
    // The work area leaves out the taskbar. The max calls keep the top left corner reachable when
    // the dialog is larger than the area: 700 wide in 0..600 would start at -50 and starts at 0
    // instead.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return {std::max<LONG>(work.left, work.left + (work.right - work.left - size.cx) / 2),
            std::max<LONG>(work.top, work.top + (work.bottom - work.top - size.cy) / 2)};
  }
  POINT pos{MulDivRound(dialog.rect.left, baseX, 4), MulDivRound(dialog.rect.top, baseY, 8)};
  // The template's position is relative to the owner's client area, so a top-level dialog needs
  // screen coordinates. A child's position is already relative to its parent, and DS_ABSALIGN
  // means the template gives screen coordinates.
  if (!(style & WS_CHILD) && !(dialog.style & DS_ABSALIGN) && owner) ClientToScreen(owner, &pos);
  return pos;
}

}  // namespace

DialogItem ToolkitItem(ATOM atom, int id, DWORD style, std::string text, RECT rect) {
  DialogItem item;
  item.atom = atom;
  item.id = id;
  item.style = style;
  item.text = std::move(text);
  item.rect = rect;
  return item;
}

DialogItem ToolkitItem(const char* className, int id, DWORD style, std::string text, RECT rect) {
  // The cast selects the atom overload; a bare 0 would be ambiguous, since it also converts to a
  // null class name.
  DialogItem item = ToolkitItem(ATOM(0), id, style, std::move(text), rect);
  item.className = className;
  return item;
}

std::shared_ptr<DialogState> FindDialogState(HWND dialog) {
  StateTable& t = States();
  std::lock_guard g(t.lock);
  const auto it = t.states.find(dialog);
  // Hands out a shared reference, so a caller can go on using the state after the dialog is
  // detached. Windows that were never attached give null.
  return it == t.states.end() ? nullptr : it->second;
}

void AttachDialogState(HWND dialog, std::shared_ptr<DialogState> state) {
  StateTable& t = States();
  std::lock_guard g(t.lock);
  t.states[dialog] = std::move(state);
}

void DetachDialogState(HWND dialog) {
  // Must stay declared above the guard: locals are destroyed in reverse order, so the mutex is
  // free again when the state's destructor runs.
  std::shared_ptr<DialogState> gone;  // released outside the lock
  StateTable& t = States();
  std::lock_guard g(t.lock);
  if (const auto it = t.states.find(dialog); it != t.states.end()) {
    gone = std::move(it->second);
    t.states.erase(it);
  }
}

std::string TemplateKey(const char* name) {
  if (!name) return {};
  // A numeric id travels inside the pointer value and must not be read as a string. Id 101 becomes
  // "#101".
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

void FontBaseUnits(HFONT font, int* x, int* y) {
  // What Windows measures: the average width of the 52 letters, rounded (the font's average
  // character width is derived so), and the cell height.
  *x = 8;
  *y = 16;
  // The 8 by 16 set above stays in place if there is no device context or the metrics can't be
  // read, so callers get usable units even then.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA metrics{};
  if (GetTextMetricsA(dc, &metrics) && metrics.tmMaxCharWidth > 0) {
    *x = metrics.tmAveCharWidth;
    *y = metrics.tmHeight;
  }
  // The font has to be deselected before the context goes, since the caller may delete it later.
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
}

LONG GetDialogBaseUnits() {
  // Measured once, on the first call. The width is in the low word and the height in the high
  // word: 8 by 16 gives 0x00100008.
  static const LONG units = [] {
    int x = 0, y = 0;
    FontBaseUnits(nullptr, &x, &y);
    return LONG(MAKELRESULT(WORD(x), WORD(y)));
  }();
  return units;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  const std::shared_ptr<DialogState> state = FindDialogState(dialog);
  if (!state || !rect || !IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE_;
  }
  // Horizontal units are quarters of the base width, vertical ones eighths of the base height.
  // With a base of 6 by 13, x 50 becomes 75 and y 14 becomes 22.75, rounded to 23.
  rect->left = MulDivRound(rect->left, state->baseX, 4);
  rect->right = MulDivRound(rect->right, state->baseX, 4);
  rect->top = MulDivRound(rect->top, state->baseY, 8);
  rect->bottom = MulDivRound(rect->bottom, state->baseY, 8);
  return TRUE_;
}

// Makes the dialog and its controls and sends WM_INITDIALOG; the dialog stays hidden unless the
// template says WS_VISIBLE and `show` is set (a modal loop shows it itself).
HWND CreateDialogFromTemplate(HINSTANCE module, const DialogTemplate& dialog, const std::string& name, HWND owner,
                              DLGPROC proc, LPARAM param, bool show) {
  auto state = std::make_shared<DialogState>();
  state->templateName = name;
  HFONT font = TemplateFont(dialog);
  // Decides whether ForgetDialog deletes the font; a stock font must not be marked as owned.
  state->ownsFont = (dialog.style & DS_SETFONT) && font;
  state->font = font;
  FontBaseUnits(font, &state->baseX, &state->baseY);

  // Visibility is held back so that the dialog doesn't appear before its controls exist and
  // WM_INITDIALOG has run.
  DWORD style = dialog.style & ~WS_VISIBLE;
  DWORD exStyle = dialog.exStyle;
  if (dialog.style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  if (dialog.style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    // TopDialogOf and CollectControls recognise a nested dialog by this style; without it, Tab
    // would not enter the nested controls.
    exStyle |= WS_EX_CONTROLPARENT;
  }
  // A control passed as owner is replaced by its top-level window, and DialogPosition below then
  // measures from that window's client area.
  if (owner && !(style & WS_CHILD)) owner = GetAncestor(owner, GA_ROOT);

  RECT frame{0, 0, MulDivRound(dialog.rect.right - dialog.rect.left, state->baseX, 4),
             MulDivRound(dialog.rect.bottom - dialog.rect.top, state->baseY, 8)};
  // The template gives the client size. This call grows the rectangle by the borders and caption,
  // which can make left and top negative, so the size is taken as a difference.
  AdjustWindowRectEx(&frame, style, FALSE_, exStyle);
  const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
  const POINT pos = DialogPosition(dialog, style, size, owner, state->baseX, state->baseY);

  const std::string cls = dialog.windowClass.empty() ? kDialogClassName : dialog.windowClass;
  HWND hwnd = CreateWindowExA(exStyle, cls.c_str(), dialog.caption.c_str(), style, pos.x, pos.y, size.cx, size.cy,
                              owner, nullptr, module, reinterpret_cast<void*>(param));
  if (!hwnd) {
    // No window means no WM_NCDESTROY, so the font has to be deleted here.
    if (state->ownsFont) DeleteObject(font);
    Trace("Dialog [" + OneLine(dialog.caption) + "] not created: class \"" + OneLine(cls) + "\"");
    return nullptr;
  }
  // Attached before WM_SETFONT is sent, because the default handling stores the font in this
  // state. The dialog procedure is set only afterwards and so doesn't see the messages of window
  // creation.
  AttachDialogState(hwnd, state);
  SetWindowContextHelpId(hwnd, dialog.helpId);
  SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);

  for (const DialogItem& item : dialog.items) {
    const std::string itemClass = ItemClass(item);
    // An item with no text but ordinal 5 is created with the text "#5", the string form of a
    // numeric resource id.
    const std::string text = item.text.empty() && item.textOrdinal ? "#" + std::to_string(item.textOrdinal) : item.text;
    const int x = MulDivRound(item.rect.left, state->baseX, 4);
    const int y = MulDivRound(item.rect.top, state->baseY, 8);
    // The width is scaled by itself, not as the difference of scaled edges, so equal controls stay
    // equal wherever they sit. At base width 6, a width of 5 gives 8 pixels; edges 1 and 6 would
    // scale to 2 and 9 and give 7.
    const int cx = MulDivRound(item.rect.right - item.rect.left, state->baseX, 4);
    const int cy = MulDivRound(item.rect.bottom - item.rect.top, state->baseY, 8);
    void* data = item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data());
    // WS_EX_NOPARENTNOTIFY keeps the dialog from getting WM_PARENTNOTIFY as its controls come and
    // go.
    HWND control = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, itemClass.c_str(), text.c_str(),
                                   item.style | WS_CHILD, x, y, cx, cy, hwnd,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), module, data);
    if (!control) {
      Trace("Dialog [" + OneLine(dialog.caption) + "] control " + std::to_string(item.id) + " of class \"" +
            OneLine(itemClass) + "\" not created");
      if (dialog.style & DS_NOFAILCREATE) continue;
      // Destroying the dialog leads through WM_NCDESTROY to ForgetDialog, which frees the font and
      // the state, so neither is released here.
      DestroyWindow(hwnd);
      return nullptr;
    }
    // Context help finds the control's topic by it.
    SetWindowContextHelpId(control, item.helpId);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // The first control that reports itself as the default button wins; later ones don't replace
    // it.
    if (!state->defId && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) state->defId = item.id;
  }

  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE_);
  const LRESULT wantsFocus = SendMessageA(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The dialog procedure may end the dialog during WM_INITDIALOG, and the handle is then no longer
  // usable.
  if (!IsWindow(hwnd)) return nullptr;
  if (wantsFocus && (!(dialog.style & DS_CONTROL) || (dialog.style & WS_VISIBLE))) {
    // Looked up again instead of reusing first, since WM_INITDIALOG may have hidden, disabled or
    // added controls. A zero answer means the procedure placed the focus itself, so this is
    // skipped.
    if (HWND focus = GetNextDlgTabItem(hwnd, nullptr, FALSE_)) SetDialogFocus(hwnd, focus);
  }
  // Skipped when the dialog procedure has already shown the window.
  if (show && (dialog.style & WS_VISIBLE) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE)) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
  }
  return hwnd;
}

HWND CreateDialogIndirectParamA(HINSTANCE module, const DialogTemplate& dialog, HWND owner, DLGPROC proc,
                                LPARAM param) {
  try {
    // A template passed directly has no resource name, so its caption is recorded as the name.
    return CreateDialogFromTemplate(module, dialog, dialog.caption, owner, proc, param, true);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HWND CreateDialogParamA(HINSTANCE module, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
  try {
    const DialogTemplate* dialog = FindDialogTemplate(module, name);
    if (!dialog) {
      Trace("CreateDialog: no template \"" + OneLine(TemplateKey(name)) + "\" in module \"" +
            OneLine(ModuleName(module)) + "\"");
      // Tells a missing template apart from a failure while building the dialog, which reports
      // ERROR_NOT_ENOUGH_MEMORY below.
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return CreateDialogFromTemplate(module, *dialog, TemplateKey(name), owner, proc, param, true);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

}  // namespace platform::ui
