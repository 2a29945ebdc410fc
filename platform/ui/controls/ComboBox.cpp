/*
 * Implements a combo box as a window that works through a separate list window and, unless it is a
 * drop-down list, an edit child. The list holds the items and the selection, so most CB_ messages
 * are passed on as their LB_ counterparts and the text shown is fetched from it when needed.
 * Window messages arrive in ComboBoxInner and the edit's keys and focus changes in ComboEditProc;
 * both use the same helpers on one shared ComboState, which is attached in WM_CREATE and released
 * in WM_NCDESTROY. Parent notifications may run code that changes or destroys the box, so their
 * order matters and some are followed by an IsWindow test.
 */
#include "platform/ui/controls/ComboBox.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/CommonNotify.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/ListCommon.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

// The EDIT control's messages and notifications the combo box speaks (the edit's own header is
// its control's).
enum : UINT { kEmGetSel = 0x00B0, kEmSetSel = 0x00B1, kEmLimitText = 0x00C5 };
enum : WORD { kEnSetFocus = 0x0100, kEnKillFocus = 0x0200, kEnChange = 0x0300, kEnUpdate = 0x0400 };
enum : DWORD { kEsAutoHScroll = 0x0080 };
// Function key codes are consecutive, so F1 plus 3 is F4.
inline constexpr int kVkF4 = VK_F1 + 3;
inline constexpr int kComboFrame = 3;  // the sunken edge and a pixel inside it

// State of one box. The style and parent are read once at creation, so later changes to the
// window's style bits are not seen here.
struct ComboState : lists::StateBase {
  HWND self = nullptr;
  HWND parent = nullptr;
  DWORD style = 0;
  // Null for a drop-down list; most code tests this pointer instead of the style to learn whether
  // there is an edit.
  HWND edit = nullptr;
  // A visible child in a simple box, a topmost popup otherwise. WM_DESTROY sets it to null.
  HWND list = nullptr;
  // The edit's own procedure, to which ComboEditProc passes what the box does not use.
  WNDPROC editProc = nullptr;
  bool dropped = false;
  int droppedIndex = -1;  // the selection when the list dropped, for a cancel
  int listHeight = 0;     // the dropped list's height, from the height the box was created with
  // A minimum for the list's width: the larger of this and the box's width is used, so zero means
  // as wide as the box.
  int droppedWidth = 0;
  // Height of the text field without its frame; CbMeasureField replaces the initial value during
  // creation.
  int fieldHeight = 15;
  HFONT font = nullptr;
  // True while either the box or its edit has the focus; a move between the two leaves it set.
  bool focused = false;
  // Set when a mouse press opens the list, so that a list opened by key does not draw the button
  // pushed.
  bool buttonDown = false;
  // Set while the box itself writes the edit's text, so that CbCommand ignores the edit's change
  // notifications.
  bool settingText = false;
  bool extendedUi = false;
  // Set while CbFitHeight resizes the window, to stop the WM_SIZE this causes from fitting it
  // again.
  bool resizing = false;
};

ComboState* CbState(HWND window) { return lists::StateOf<ComboState>(window); }

// The kind is a two-bit number, not a set of flags: CBS_DROPDOWNLIST (3) contains the bits of
// CBS_SIMPLE (1) and CBS_DROPDOWN (2), so compare the result as a whole.
DWORD CbKind(const ComboState& cb) { return cb.style & 0x3; }
bool CbOwnerDraw(const ComboState& cb) { return (cb.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn box without CBS_HASSTRINGS keeps only a data value per item, so there is no text
// to show or search.
bool CbHasStrings(const ComboState& cb) { return !CbOwnerDraw(cb) || (cb.style & CBS_HASSTRINGS) != 0; }
// The frame counts above and below: a field of 15 gives a box of 15 + 2 * 3 = 21.
int CbBoxHeight(const ComboState& cb) { return cb.fieldHeight + 2 * kComboFrame; }

// Answers CB_ERR when there is no list, as after WM_DESTROY. Results of the list can be returned
// unchanged because LB_ERR and CB_ERR are both -1.
LRESULT CbList(const ComboState& cb, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return cb.list != nullptr ? SendMessageA(cb.list, message, wParam, lParam) : LRESULT(CB_ERR);
}

// The parent's handler may destroy the box, so a caller that goes on working with the window must
// test IsWindow first.
void CbNotify(ComboState& cb, WORD code) { lists::SendCommand(cb.self, cb.parent, code); }

int CbCurSel(const ComboState& cb) { return int(CbList(cb, LB_GETCURSEL)); }

// Gives an empty string for no selection (index -1), for items without strings and when the list
// reports an error.
std::string CbItemText(const ComboState& cb, int index) {
  if (index < 0 || !CbHasStrings(cb)) return {};
  const LRESULT length = CbList(cb, LB_GETTEXTLEN, WPARAM(index));
  if (length < 0) return {};
  // LB_GETTEXT also writes a terminating zero, so a text of 3 characters needs 4 bytes; the string
  // is then cut to the count copied, or to nothing on an error.
  std::string text(size_t(length) + 1, '\0');
  const LRESULT copied = CbList(cb, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(std::max<LRESULT>(0, copied)));
  return text;
}

// Places the button inside the two-pixel edge at the right. With a 100 by 21 client area and a
// scroll bar width of 17 it spans 81 to 98 across and 2 to 19 down; in a very narrow box its width
// shrinks to zero.
RECT CbButtonRect(const ComboState& cb) {
  RECT client;
  GetClientRect(cb.self, &client);
  const int inner = 2;
  const int width = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), std::max<int>(0, client.right - 2 * inner));
  return RECT{client.right - inner - width, inner, client.right - inner, std::max<LONG>(inner, client.bottom - inner)};
}

// The selection field's text area (a drop-down list) or the edit's place.
RECT CbTextRect(const ComboState& cb) {
  RECT client;
  GetClientRect(cb.self, &client);
  RECT r = {kComboFrame, kComboFrame, client.right - kComboFrame, kComboFrame + cb.fieldHeight};
  // Leaves one pixel before the button: with the button at 81 the field ends at 80. A simple box
  // has no button and keeps the full width.
  if (CbKind(cb) != CBS_SIMPLE) r.right = CbButtonRect(cb).left - 1;
  // A box too narrow for any text gets an empty field instead of a negative width.
  if (r.right < r.left) r.right = r.left;
  return r;
}

// Places the child windows from the client size and fieldHeight, so it must run after either
// changes. A popup list is not placed here, since CbDropDown positions it each time it opens.
void CbLayout(ComboState& cb) {
  RECT client;
  GetClientRect(cb.self, &client);
  if (cb.edit != nullptr) {
    const RECT r = CbTextRect(cb);
    MoveWindow(cb.edit, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE_);
  }
  if (CbKind(cb) == CBS_SIMPLE && cb.list != nullptr) {
    const int top = CbBoxHeight(cb);
    MoveWindow(cb.list, 0, top, client.right, std::max<int>(0, client.bottom - top), TRUE_);
  }
  InvalidateRect(cb.self, nullptr, TRUE_);
}

// Keeps a drop-down box one field high; a taller size sets the dropped list's height instead.
void CbFitHeight(ComboState& cb) {
  // A simple box shows its list inside itself and therefore keeps its full height.
  if (CbKind(cb) == CBS_SIMPLE || cb.resizing) return;
  RECT window;
  GetWindowRect(cb.self, &window);
  const int height = window.bottom - window.top;
  if (height == CbBoxHeight(cb)) return;
  // With a field of 15, a window made 121 high gives a list height of 121 - 21 = 100 and shrinks
  // back to 21. One made lower than 21 grows back and leaves the list height alone.
  if (height > CbBoxHeight(cb)) cb.listHeight = height - CbBoxHeight(cb);
  cb.resizing = true;
  SetWindowPos(cb.self, nullptr, 0, 0, window.right - window.left, CbBoxHeight(cb),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  cb.resizing = false;
}

// Brings the field in line with the list's selection. The edit is given the item's text, or
// emptied when nothing is selected; a drop-down list only needs repainting, as CbPaint reads the
// text from the list.
void CbSyncText(ComboState& cb) {
  if (cb.edit != nullptr) {
    // Without this flag the edit's change notification would make CbCommand clear the selection of
    // a closed list, undoing the very selection being shown.
    cb.settingText = true;
    const std::string text = CbItemText(cb, CbCurSel(cb));
    SetWindowTextA(cb.edit, text.c_str());
    // Selects the whole text, so that typing replaces it.
    if (cb.focused) SendMessageA(cb.edit, kEmSetSel, 0, -1);
    cb.settingText = false;
  }
  InvalidateRect(cb.self, nullptr, TRUE_);
}

// Covers the box and a list of full listHeight below it, in screen coordinates; it does not take
// account of the fitting to the items or the placing above that CbDropDown does.
RECT CbDroppedRect(const ComboState& cb) {
  RECT window;
  GetWindowRect(cb.self, &window);
  const int width = std::max<int>(window.right - window.left, cb.droppedWidth);
  return RECT{window.left, window.top, window.left + width, window.bottom + cb.listHeight};
}

// Opens the list. The parent is notified before anything is measured, so it can fill the list in
// its CBN_DROPDOWN handler and still get the right height.
void CbDropDown(ComboState& cb) {
  if (cb.dropped || CbKind(cb) == CBS_SIMPLE || cb.list == nullptr) return;
  CbNotify(cb, CBN_DROPDOWN);
  if (!IsWindow(cb.self)) return;
  // Read after the notification, so a cancel goes back to a selection the parent made in its
  // handler.
  cb.droppedIndex = CbCurSel(cb);
  RECT window;
  GetWindowRect(cb.self, &window);
  const int width = std::max<int>(window.right - window.left, cb.droppedWidth);
  const int count = std::max(1, int(CbList(cb, LB_GETCOUNT)));
  int needed = 0;
  // Adds up row heights only until the limit is reached. With rows of 16 and a limit of 100, 3
  // items need 48; with 30 items the loop stops after 7 rows at 112, which is then cut to 100.
  for (int i = 0; i < count && needed < cb.listHeight; ++i) needed += int(CbList(cb, LB_GETITEMHEIGHT, WPARAM(i)));
  // Shows at least one row even when the list is empty; the 2 is for the one-pixel border at top
  // and bottom.
  const int height = std::max(int(CbList(cb, LB_GETITEMHEIGHT, 0)), std::min(cb.listHeight, needed)) + 2;
  int y = window.bottom;
  // Opens upwards only if the list does not fit below but does fit above. On a screen 600 high, a
  // box from 560 to 581 with a list of 50 would reach 631, so the list goes to 560 - 50 = 510.
  if (y + height > GetSystemMetrics(SM_CYSCREEN) && window.top - height >= 0) y = window.top - height;
  // Not activating the popup leaves the focus with the box or its edit, which handle the keys for
  // the open list.
  SetWindowPos(cb.list, HWND_TOPMOST, window.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  cb.dropped = true;
  SendMessageA(cb.list, lists::kComboListDropped, TRUE_, 0);
  InvalidateRect(cb.self, nullptr, TRUE_);
}

// Closes the list, keeping the selection if ok and returning to droppedIndex if not. The parent
// sees CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP, and CBN_SELCHANGE last.
void CbCloseUp(ComboState& cb, bool ok) {
  if (!cb.dropped) return;
  // Read before the notifications, since their handlers may change the list's selection.
  const int picked = CbCurSel(cb);
  CbNotify(cb, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!IsWindow(cb.self)) return;
  // Cleared before the list is hidden and CBN_CLOSEUP is sent, so a nested call made from there
  // returns at once.
  cb.dropped = false;
  cb.buttonDown = false;
  SendMessageA(cb.list, lists::kComboListDropped, FALSE_, 0);
  ShowWindow(cb.list, SW_HIDE);
  CbNotify(cb, CBN_CLOSEUP);
  if (!IsWindow(cb.self)) return;
  if (!ok) {
    // A droppedIndex of -1 clears the selection again.
    CbList(cb, LB_SETCURSEL, WPARAM(cb.droppedIndex));
    InvalidateRect(cb.self, nullptr, TRUE_);
    return;
  }
  CbSyncText(cb);
  // The field is updated first, so a handler reading the text gets the new item. Opening on item 2
  // and picking 5 sends CBN_SELCHANGE; picking 2 again does not.
  if (picked != cb.droppedIndex) CbNotify(cb, CBN_SELCHANGE);
}

// The selection moved by a key or a click while the list is not dropped.
void CbSelect(ComboState& cb, int index) {
  // Nothing is sent when the selection stays put, for example on Up at the first item.
  if (index == CbCurSel(cb)) return;
  CbList(cb, LB_SETCURSEL, WPARAM(index));
  CbSyncText(cb);
  CbNotify(cb, CBN_SELCHANGE);
}

// Called for focus on the box or on its edit; the flag keeps a move between them from sending
// CBN_SETFOCUS again.
void CbGotFocus(ComboState& cb) {
  if (cb.focused) return;
  cb.focused = true;
  if (cb.edit != nullptr) SendMessageA(cb.edit, kEmSetSel, 0, -1);
  InvalidateRect(cb.self, nullptr, TRUE_);
  CbNotify(cb, CBN_SETFOCUS);
}

// Focus going to the box or its edit has not left the control. A null next window has, and it must
// not be compared with an edit that is also null.
void CbLostFocus(ComboState& cb, HWND next) {
  if (!cb.focused || next == cb.self || (next != nullptr && next == cb.edit)) return;
  // Leaving with the list open counts as a cancel, and the closing notifications come before
  // CBN_KILLFOCUS.
  if (cb.dropped) CbCloseUp(cb, false);
  if (!IsWindow(cb.self)) return;
  cb.focused = false;
  InvalidateRect(cb.self, nullptr, TRUE_);
  CbNotify(cb, CBN_KILLFOCUS);
}

// A key for the box (or its edit); true when the box used it.
bool CbKey(ComboState& cb, int vk, bool alt) {
  const bool simple = CbKind(cb) == CBS_SIMPLE;
  // F4 and Alt with Up or Down open a closed list and close an open one, keeping the selection.
  // With the extended interface a plain Down opens it too, but moves the selection once it is
  // open.
  if (!simple && (vk == kVkF4 || (alt && (vk == VK_DOWN || vk == VK_UP)) ||
                  (cb.extendedUi && !cb.dropped && vk == VK_DOWN))) {
    if (cb.dropped) {
      CbCloseUp(cb, true);
    } else {
      CbDropDown(cb);
    }
    return true;
  }
  // With the list closed these keys reach the default case below and are reported as unused.
  if (cb.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    CbCloseUp(cb, vk == VK_RETURN);
    return true;
  }
  const int count = int(CbList(cb, LB_GETCOUNT));
  const int current = CbCurSel(cb);
  const int page = 8;
  int next = current;
  switch (vk) {
    // With no selection Up goes to the first item; Down gets there as well, from -1 + 1.
    case VK_UP: next = current < 0 ? 0 : current - 1; break;
    case VK_DOWN: next = current + 1; break;
    case VK_PRIOR: next = current - page; break;
    case VK_NEXT: next = current + page; break;
    case VK_HOME:
      // While the list is closed, Home and End are left to the edit for moving its caret.
      if (cb.edit != nullptr && !cb.dropped) return false;
      next = 0;
      break;
    case VK_END:
      if (cb.edit != nullptr && !cb.dropped) return false;
      next = count - 1;
      break;
    default: return false;
  }
  // Must come before the clamp, whose upper bound would be -1 for an empty list.
  if (count == 0) return true;
  // Stops at the ends instead of wrapping: with 5 items and item 3 current, Page Up gives -5 and
  // so 0, Page Down 11 and so 4.
  next = std::clamp(next, 0, count - 1);
  if (cb.dropped) {
    // In an open list only the highlight moves; the field and CBN_SELCHANGE wait for CbCloseUp.
    CbList(cb, LB_SETCURSEL, WPARAM(next));
  } else {
    CbSelect(cb, next);
  }
  return true;
}

// Selects the next item starting with the typed character. LB_FINDSTRING begins after the given
// index and wraps round, so repeating a letter steps through the items that share it.
void CbChar(ComboState& cb, WPARAM ch) {
  if (!CbHasStrings(cb) || ch < 0x20 || ch >= 0x7F) return;
  const char text[2] = {char(ch), '\0'};
  const LRESULT found = CbList(cb, LB_FINDSTRING, WPARAM(intptr_t(CbCurSel(cb))), reinterpret_cast<LPARAM>(text));
  if (found < 0) return;
  if (cb.dropped) {
    CbList(cb, LB_SETCURSEL, WPARAM(found));
  } else {
    CbSelect(cb, int(found));
  }
}

// Claims Enter and Escape only while the list is dropped, so that they close the list instead of
// pressing the dialog's default or cancel button. The base is the edit's own answer, or 0 for the
// box itself; lParam may be null when no particular message is asked about.
LRESULT CbDlgCode(const ComboState& cb, LPARAM lParam, LRESULT base) {
  LRESULT code = base | DLGC_WANTARROWS | DLGC_WANTCHARS;
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (cb.dropped && msg != nullptr && msg->message == WM_KEYDOWN &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    code |= DLGC_WANTMESSAGE;
  }
  return code;
}

// The edit child, subclassed: the box's keys, focus and dialog code pass through here.
LRESULT ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(edit);
  ComboState* cb = CbState(combo);
  // Reached when the state is gone, or before CbCreate has stored the previous procedure.
  if (cb == nullptr || cb->editProc == nullptr) return DefWindowProcA(edit, message, wParam, lParam);
  // Holds the state for the whole call, because a notification sent from here may destroy the box
  // while cb is still in use.
  const lists::StateHold hold(cb);
  const WNDPROC previous = cb->editProc;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (CbKey(*cb, int(wParam), message == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0)) return 0;
      break;
    case WM_CHAR:
      if (wParam == '\r' || wParam == 0x1B) {
        if (cb->dropped) return 0;
      }
      break;
    case WM_GETDLGCODE:
      return CbDlgCode(*cb, lParam, CallWindowProcA(previous, edit, message, wParam, lParam));
    case WM_SETFOCUS: {
      // The edit handles the focus first, so that the selection of its whole text in CbGotFocus
      // comes last and stays.
      const LRESULT result = CallWindowProcA(previous, edit, message, wParam, lParam);
      CbGotFocus(*cb);
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CallWindowProcA(previous, edit, message, wParam, lParam);
      // The box may have been destroyed while the edit handled the message.
      if (!cb->released) CbLostFocus(*cb, reinterpret_cast<HWND>(wParam));
      return result;
    }
    default: break;
  }
  return CallWindowProcA(previous, edit, message, wParam, lParam);
}

// Sets the field's height: the font's height plus 2, so 13 gives 15. An owner-drawn box asks the
// parent instead and keeps the answer within 1 to 255.
void CbMeasureField(ComboState& cb) {
  const lists::FontMetrics metrics = lists::MeasureFont(cb.font);
  cb.fieldHeight = metrics.height + 2;
  if (!CbOwnerDraw(cb)) return;
  MEASUREITEMSTRUCT mi;
  mi.CtlType = ODT_COMBOBOX;
  mi.CtlID = UINT(GetDlgCtrlID(cb.self));
  // An item of -1 stands for the selection field. The height is filled in beforehand, so a parent
  // that ignores the message gets the font's height.
  mi.itemID = UINT(-1);
  mi.itemHeight = UINT(metrics.height);
  SendMessageA(cb.parent, WM_MEASUREITEM, WPARAM(mi.CtlID), reinterpret_cast<LPARAM>(&mi));
  cb.fieldHeight = std::clamp<int>(int(mi.itemHeight), 1, 255);
}

// Builds the box and its child windows. The state is attached before the list and edit are created
// because messages they send to the box need it; from then on WM_NCDESTROY releases it, so later
// failures just return -1.
LRESULT CbCreate(HWND window, const CREATESTRUCTA* cs) {
  auto* cb = new (std::nothrow) ComboState;
  if (cb == nullptr) return -1;
  lists::SetState(window, cb);
  cb->self = window;
  cb->parent = GetParent(window);
  cb->style = cs != nullptr ? DWORD(cs->style) : DWORD(GetWindowLongA(window, GWL_STYLE));
  cb->font = lists::DefaultFont();
  // Comes first because the list's height and the places of the children depend on fieldHeight.
  CbMeasureField(*cb);
  const int createdHeight = cs != nullptr ? cs->cy : 0;
  // The creation height includes the dropped list: 121 with a field of 15 leaves 121 - 21 = 100.
  // The list is given at least one field's height.
  cb->listHeight = std::max(cb->fieldHeight, createdHeight - CbBoxHeight(*cb));

  DWORD listStyle = LBS_COMBOBOX | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT;
  if (cb->style & CBS_SORT) listStyle |= LBS_SORT;
  if (cb->style & CBS_OWNERDRAWFIXED) listStyle |= LBS_OWNERDRAWFIXED;
  if (cb->style & CBS_OWNERDRAWVARIABLE) listStyle |= LBS_OWNERDRAWVARIABLE;
  if (cb->style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
  if (cb->style & CBS_DISABLENOSCROLL) listStyle |= LBS_DISABLENOSCROLL;
  HINSTANCE module = cs != nullptr ? cs->hInstance : nullptr;
  if (CbKind(*cb) == CBS_SIMPLE) {
    cb->list = CreateWindowExA(0, kComboLBoxClass, "", listStyle | WS_CHILD | WS_VISIBLE, 0, CbBoxHeight(*cb),
                               cs != nullptr ? cs->cx : 0, std::max(0, createdHeight - CbBoxHeight(*cb)), window,
                               reinterpret_cast<HMENU>(intptr_t(kComboListId)), module, window);
  } else {
    // A popup is not clipped to the box or its parent, which lets the list extend beyond both.
    cb->list = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kComboLBoxClass, "", listStyle | WS_POPUP, 0, 0,
                               cs != nullptr ? cs->cx : 0, cb->listHeight, window,
                               reinterpret_cast<HMENU>(intptr_t(kComboListId)), module, window);
  }
  if (cb->list == nullptr) return -1;
  if (CbKind(*cb) != CBS_DROPDOWNLIST) {
    DWORD editStyle = WS_CHILD | WS_VISIBLE;
    if (cb->style & CBS_AUTOHSCROLL) editStyle |= kEsAutoHScroll;
    const RECT r = CbTextRect(*cb);
    cb->edit = CreateWindowExA(0, "EDIT", cs != nullptr && cs->lpszName != nullptr ? cs->lpszName : "", editStyle,
                               r.left, r.top, r.right - r.left, r.bottom - r.top, window,
                               reinterpret_cast<HMENU>(intptr_t(kComboEditId)), module, nullptr);
    if (cb->edit == nullptr) return -1;
    // Subclassing lets the box see the edit's keys and focus changes first.
    cb->editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(cb->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc)));
  }
  // The box's disabled style does not carry over to the windows created here, so they are disabled
  // separately.
  if (cb->style & WS_DISABLED) {
    if (cb->edit != nullptr) EnableWindow(cb->edit, FALSE_);
    EnableWindow(cb->list, FALSE_);
  }
  CbFitHeight(*cb);
  CbLayout(*cb);
  return 0;
}

// Owner-draw and colour messages from the list, passed on to the parent as the box's own.
LRESULT CbForward(ComboState& cb, UINT message, WPARAM wParam, LPARAM lParam) {
  // The parent knows the box but not its list, so the control type, id and window are rewritten.
  // This is done in the sender's own structure, so a height the parent fills in for WM_MEASUREITEM
  // gets back to the list.
  const UINT id = UINT(GetDlgCtrlID(cb.self));
  switch (message) {
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      mi->CtlType = ODT_COMBOBOX;
      mi->CtlID = id;
      break;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      di->CtlType = ODT_COMBOBOX;
      di->CtlID = id;
      di->hwndItem = cb.self;
      break;
    }
    case WM_DELETEITEM: {
      auto* di = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
      di->CtlType = ODT_COMBOBOX;
      di->CtlID = id;
      di->hwndItem = cb.self;
      break;
    }
    default: break;
  }
  if (message == WM_MEASUREITEM || message == WM_DRAWITEM || message == WM_DELETEITEM) wParam = WPARAM(id);
  return SendMessageA(cb.parent, message, wParam, lParam);
}

// Paints the whole box including its background, as WM_ERASEBKGND draws nothing. Only a drop-down
// list paints its text here; in the other kinds the edit child shows it.
void CbPaint(ComboState& cb) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(cb.self, &ps);
  if (dc == nullptr) return;
  HGDIOBJ oldFont = SelectObject(dc, cb.font);
  const bool enabled = IsWindowEnabled(cb.self) != 0;
  RECT client;
  GetClientRect(cb.self, &client);
  RECT frame = client;
  // In a simple box the frame surrounds only the field; the list lies below it.
  if (CbKind(cb) == CBS_SIMPLE) frame.bottom = std::min<LONG>(client.bottom, CbBoxHeight(cb));
  DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
  RECT inside = frame;
  InflateRect(&inside, -2, -2);
  HBRUSH back;
  if (!enabled) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    back = GetSysColorBrush(COLOR_BTNFACE);
  } else {
    back = lists::AskColours(cb.self, cb.parent, dc, cb.edit != nullptr ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX,
                             COLOR_WINDOWTEXT, COLOR_WINDOW);
  }
  FillRect(dc, &inside, back);
  if (CbKind(cb) != CBS_SIMPLE) {
    RECT button = CbButtonRect(cb);
    UINT state = DFCS_SCROLLDOWN;
    if (cb.buttonDown && cb.dropped) state |= DFCS_PUSHED | DFCS_FLAT;
    if (!enabled) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &button, DFC_SCROLL, state);
  }
  if (CbKind(cb) == CBS_DROPDOWNLIST) {
    RECT text = CbTextRect(cb);
    InflateRect(&text, -1, -1);
    const int selected = CbCurSel(cb);
    // While the list is open the highlight is shown there, not in the field.
    const bool highlight = cb.focused && !cb.dropped && enabled;
    if (CbOwnerDraw(cb)) {
      DRAWITEMSTRUCT di;
      di.CtlType = ODT_COMBOBOX;
      di.CtlID = UINT(GetDlgCtrlID(cb.self));
      // With no selection the parent receives an itemID of UINT(-1) and item data of 0.
      di.itemID = UINT(selected);
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = ODS_COMBOBOXEDIT | (highlight ? UINT(ODS_SELECTED | ODS_FOCUS) : 0u) |
                     (enabled ? 0u : UINT(ODS_DISABLED));
      di.hwndItem = cb.self;
      di.hDC = dc;
      di.rcItem = text;
      di.itemData = selected >= 0 ? uintptr_t(CbList(cb, LB_GETITEMDATA, WPARAM(selected))) : 0;
      // Clips the parent's drawing to the field and undoes whatever it changes in the device
      // context.
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
      SendMessageA(cb.parent, WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
      RestoreDC(dc, saved);
    } else {
      if (highlight) {
        FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      SetBkMode(dc, TRANSPARENT);
      const std::string s = CbItemText(cb, selected);
      TEXTMETRICA tm;
      GetTextMetricsA(dc, &tm);
      // Centres the text: a 19-pixel area and a 13-pixel font leave 6, so it starts 3 down. A font
      // taller than the area starts at the top.
      const int y = text.top + std::max<int>(0, (text.bottom - text.top - tm.tmHeight) / 2);
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
      TextOutA(dc, text.left + 2, y, s.data(), int(s.size()));
      RestoreDC(dc, saved);
      if (highlight) DrawFocusRect(dc, &text);
    }
  }
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  EndPaint(cb.self, &ps);
}

LRESULT CbCommand(ComboState& cb, WPARAM wParam, LPARAM lParam) {
  const HWND from = reinterpret_cast<HWND>(lParam);
  const WORD code = HIWORD(wParam);
  if (from != nullptr && from == cb.edit) {
    if (cb.settingText) return 0;
    if (code == kEnChange) {
      // Typing in an open list moves to the first item that begins with the text, so "ab" may
      // select "abc"; without a match the selection stays. With the list closed, typed text no
      // longer stands for an item and the selection is cleared.
      if (cb.dropped) {
        const std::string text = GetWindowTextString(cb.edit);
        const LRESULT found = CbList(cb, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
        if (found >= 0) CbList(cb, LB_SETCURSEL, WPARAM(found));
      } else {
        CbList(cb, LB_SETCURSEL, WPARAM(-1));
      }
      CbNotify(cb, CBN_EDITCHANGE);
    } else if (code == kEnUpdate) {
      CbNotify(cb, CBN_EDITUPDATE);
    }
    return 0;
  }
  if (from != nullptr && from == cb.list) {
    // Applies to clicks and keys in a simple box's list. A change in a dropped list is reported by
    // CbCloseUp.
    if (code == LBN_SELCHANGE && !cb.dropped) {
      CbSyncText(cb);
      CbNotify(cb, CBN_SELCHANGE);
    } else if (code == LBN_DBLCLK && CbKind(cb) == CBS_SIMPLE) {
      CbNotify(cb, CBN_DBLCLK);
    }
  }
  return 0;
}

LRESULT CbMessage(ComboState& cb, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool hasEdit = cb.edit != nullptr;
  switch (message) {
    case CB_ADDSTRING: return CbList(cb, LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING: return CbList(cb, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
      // Must be tested before the deletion, which changes the indexes and the selection.
      const bool wasSelected = int(intptr_t(wParam)) == CbCurSel(cb);
      const LRESULT result = CbList(cb, LB_DELETESTRING, wParam);
      if (wasSelected && result >= 0 && !hasEdit) InvalidateRect(cb.self, nullptr, TRUE_);
      return result;
    }
    case CB_RESETCONTENT:
      CbList(cb, LB_RESETCONTENT);
      if (hasEdit) {
        cb.settingText = true;
        SetWindowTextA(cb.edit, "");
        cb.settingText = false;
      }
      InvalidateRect(cb.self, nullptr, TRUE_);
      return CB_OKAY;
    case CB_GETCOUNT: return CbList(cb, LB_GETCOUNT);
    case CB_GETLBTEXT: return CbList(cb, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return CbList(cb, LB_GETTEXTLEN, wParam);
    case CB_GETITEMDATA: return CbList(cb, LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA: return CbList(cb, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING: return CbList(cb, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return CbList(cb, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETCURSEL: return CbList(cb, LB_GETCURSEL);
    case CB_SETCURSEL: {
      const LRESULT result = CbList(cb, LB_SETCURSEL, wParam);
      // A selection the program makes while the list is open becomes the one a cancel returns to,
      // and accepting it unchanged sends no CBN_SELCHANGE.
      if (cb.dropped) cb.droppedIndex = CbCurSel(cb);
      CbSyncText(cb);
      return result;
    }
    case CB_SELECTSTRING: {
      const LRESULT result = CbList(cb, LB_SELECTSTRING, wParam, lParam);
      if (result >= 0) CbSyncText(cb);
      return result;
    }
    case CB_SHOWDROPDOWN:
      if (wParam != 0) {
        CbDropDown(cb);
      } else {
        // Closing from the program counts as a cancel, so the selection from before the drop
        // returns.
        CbCloseUp(cb, false);
      }
      return TRUE_;
    case CB_GETDROPPEDSTATE: return cb.dropped ? TRUE_ : FALSE_;
    case CB_GETDROPPEDCONTROLRECT: {
      RECT* out = reinterpret_cast<RECT*>(lParam);
      if (out == nullptr) return CB_ERR;
      *out = CbDroppedRect(cb);
      return TRUE_;
    }
    case CB_LIMITTEXT:
      if (hasEdit) SendMessageA(cb.edit, kEmLimitText, wParam, 0);
      return TRUE_;
    case CB_SETEDITSEL:
      if (!hasEdit) return CB_ERR;
      // The low word is the start and the high word the end, both signed: 0xFFFF0000 gives 0 and
      // -1, which selects the whole text.
      SendMessageA(cb.edit, kEmSetSel, WPARAM(intptr_t(int16_t(LOWORD(uintptr_t(lParam))))),
                   LPARAM(int16_t(HIWORD(uintptr_t(lParam)))));
      return TRUE_;
    case CB_GETEDITSEL:
      if (!hasEdit) return CB_ERR;
      return SendMessageA(cb.edit, kEmGetSel, wParam, lParam);
    case CB_SETITEMHEIGHT: {
      const int height = int(LOWORD(uintptr_t(lParam)));
      if (height <= 0 || height > 255) return CB_ERR;
      // An index of -1 means the selection field; other values go to the list as item numbers.
      if (int(intptr_t(wParam)) == -1) {
        cb.fieldHeight = height;
        CbFitHeight(cb);
        CbLayout(cb);
        return CB_OKAY;
      }
      return CbList(cb, LB_SETITEMHEIGHT, wParam, lParam);
    }
    case CB_GETITEMHEIGHT:
      if (int(intptr_t(wParam)) == -1) return cb.fieldHeight;
      return CbList(cb, LB_GETITEMHEIGHT, wParam);
    case CB_SETEXTENDEDUI:
      cb.extendedUi = wParam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI: return cb.extendedUi ? TRUE_ : FALSE_;
    case CB_GETTOPINDEX: return CbList(cb, LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return CbList(cb, LB_SETTOPINDEX, wParam);
    case CB_GETDROPPEDWIDTH: {
      RECT window;
      GetWindowRect(cb.self, &window);
      return std::max<LRESULT>(window.right - window.left, cb.droppedWidth);
    }
    case CB_SETDROPPEDWIDTH: {
      // The answer is the width in effect: for a box 100 wide, asking for 60 returns 100 and
      // asking for 150 returns 150.
      cb.droppedWidth = std::max(0, int(intptr_t(wParam)));
      RECT window;
      GetWindowRect(cb.self, &window);
      return std::max<LRESULT>(window.right - window.left, cb.droppedWidth);
    }
    case CB_INITSTORAGE: return CbList(cb, LB_INITSTORAGE, wParam, lParam);
    case CB_GETLOCALE: return CbList(cb, LB_GETLOCALE);
    case CB_SETLOCALE: return CbList(cb, LB_SETLOCALE, wParam);
    case CB_GETHORIZONTALEXTENT: return 0;
    case CB_SETHORIZONTALEXTENT: return 0;
    case CB_DIR: return CB_ERR;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      if (info == nullptr) return FALSE_;
      info->rcItem = CbTextRect(cb);
      info->rcButton = CbKind(cb) == CBS_SIMPLE ? RECT{} : CbButtonRect(cb);
      info->stateButton = CbKind(cb) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE : (cb.dropped ? STATE_SYSTEM_PRESSED : 0u);
      info->hwndCombo = cb.self;
      info->hwndItem = cb.edit != nullptr ? cb.edit : cb.self;
      info->hwndList = cb.list;
      return TRUE_;
    }
    default: return 0;
  }
}

LRESULT ComboBoxInner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return CbCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
  ComboState* cb = CbState(window);
  // Messages sent before WM_CREATE or after the release find no state and get default handling.
  if (cb == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  // Relies on CB_GETEDITSEL and CB_GETCOMBOBOXINFO being the ends of the range; a number in
  // between without a case returns 0.
  if (message >= CB_GETEDITSEL && message <= CB_GETCOMBOBOXINFO) return CbMessage(*cb, message, wParam, lParam);
  switch (message) {
    case WM_NCDESTROY:
      lists::Release(window, cb);
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY:
      if (cb->dropped) {
        // Cleared directly, not through CbCloseUp, so a box being destroyed sends no closing
        // notifications.
        cb->dropped = false;
        SendMessageA(cb->list, lists::kComboListDropped, FALSE_, 0);
      }
      // A popup list is not a child and must be destroyed here; a simple box's list goes with its
      // parent.
      if (cb->list != nullptr && CbKind(*cb) != CBS_SIMPLE) DestroyWindow(cb->list);
      cb->list = nullptr;
      return 0;
    case WM_PAINT: CbPaint(*cb); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      if (!cb->resizing) CbFitHeight(*cb);
      CbLayout(*cb);
      return 0;
    case WM_SETFONT:
      cb->font = wParam != 0 ? reinterpret_cast<HFONT>(wParam) : lists::DefaultFont();
      if (cb->edit != nullptr) SendMessageA(cb->edit, WM_SETFONT, wParam, lParam);
      if (cb->list != nullptr) SendMessageA(cb->list, WM_SETFONT, wParam, lParam);
      // An owner-drawn field keeps its height, since the parent chose it and not the font.
      if (!CbOwnerDraw(*cb)) CbMeasureField(*cb);
      CbFitHeight(*cb);
      CbLayout(*cb);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(cb->font);
    case WM_GETDLGCODE: return CbDlgCode(*cb, lParam, 0);
    case WM_ENABLE:
      if (cb->edit != nullptr) EnableWindow(cb->edit, BOOL(wParam));
      if (cb->list != nullptr) EnableWindow(cb->list, BOOL(wParam));
      if (wParam == 0 && cb->dropped) CbCloseUp(*cb, false);
      InvalidateRect(window, nullptr, TRUE_);
      return 0;
    case WM_SETFOCUS:
      // The edit's own WM_SETFOCUS then reaches CbGotFocus through ComboEditProc.
      if (cb->edit != nullptr) {
        SetFocus(cb->edit);
      } else {
        CbGotFocus(*cb);
      }
      return 0;
    case WM_KILLFOCUS: CbLostFocus(*cb, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      HWND focusTarget = cb->edit != nullptr ? cb->edit : window;
      if (GetFocus() != focusTarget) SetFocus(focusTarget);
      // Moving the focus runs notification handlers, which may have destroyed the window.
      if (CbKind(*cb) == CBS_SIMPLE || !IsWindow(window)) return 0;
      const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT button = CbButtonRect(*cb);
      // A drop-down list opens on a click anywhere in the box, one with an edit only on its
      // button.
      if (CbKind(*cb) == CBS_DROPDOWNLIST || PtInRect(&button, point)) {
        if (cb->dropped) {
          CbCloseUp(*cb, true);
        } else {
          cb->buttonDown = true;
          CbDropDown(*cb);
        }
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (CbKey(*cb, int(wParam), message == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0)) return 0;
      break;
    case WM_CHAR:
      if (cb->edit == nullptr) CbChar(*cb, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (!cb->dropped) {
        const int delta = int(int16_t(HIWORD(wParam)));
        const int count = int(CbList(*cb, LB_GETCOUNT));
        // A full notch away from the user is 120, so it moves from item 5 to 4. The division drops
        // anything less than a notch.
        if (count > 0) CbSelect(*cb, std::clamp(CbCurSel(*cb) - delta / WHEEL_DELTA, 0, count - 1));
      }
      return 0;
    case WM_COMMAND: return CbCommand(*cb, wParam, lParam);
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_DELETEITEM: return CbForward(*cb, message, wParam, lParam);
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: return SendMessageA(cb->parent, message, wParam, lParam);
    case lists::kComboListPicked:
      // Set first, because CbCloseUp takes the list's current selection as the picked item.
      CbList(*cb, LB_SETCURSEL, wParam);
      CbCloseUp(*cb, true);
      return 0;
    case lists::kComboListCancelled: CbCloseUp(*cb, false); return 0;
    case WM_SETTEXT:
      if (cb->edit != nullptr) return SendMessageA(cb->edit, WM_SETTEXT, wParam, lParam);
      {
        // Without an edit, setting the text selects the item that matches it, without notifying
        // the parent; if there is none the selection stays and CB_ERR is returned.
        const LRESULT found = CbList(*cb, LB_FINDSTRINGEXACT, WPARAM(-1), lParam);
        if (found < 0) return CB_ERR;
        CbList(*cb, LB_SETCURSEL, WPARAM(found));
        InvalidateRect(window, nullptr, TRUE_);
        return TRUE_;
      }
    case WM_GETTEXT:
      if (cb->edit != nullptr) return SendMessageA(cb->edit, WM_GETTEXT, wParam, lParam);
      return lists::CopyText(CbItemText(*cb, CbCurSel(*cb)), reinterpret_cast<char*>(lParam), int(wParam));
    case WM_GETTEXTLENGTH:
      if (cb->edit != nullptr) return SendMessageA(cb->edit, WM_GETTEXTLENGTH, 0, 0);
      return LRESULT(CbItemText(*cb, CbCurSel(*cb)).size());
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT ComboBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return lists::RunProc(&ComboBoxInner, window, message, wParam, lParam, CB_ERRSPACE);
}

// Asks the window by message, so one that does not handle it and answers 0 yields FALSE_.
BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
  if (info == nullptr || !IsWindow(combo)) return FALSE_;
  return SendMessageA(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)) != 0 ? TRUE_ : FALSE_;
}

}  // namespace platform::ui
