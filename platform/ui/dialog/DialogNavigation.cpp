// The keyboard of a dialog: Tab and Shift+Tab through the tab stops, arrows in a group, Enter and
// Escape, and mnemonics; what IsDialogMessageA does before a message reaches its control.

#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/dialog/DialogState.h"

namespace platform::ui {

namespace {

// Reads the window's own style bit. IsWindowVisible would also need the parents to be visible, and
// tab stops are looked up while a new dialog is still hidden.
bool Shown(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & WS_DISABLED) == 0; }

// The dialog's controls in tab order: its children in z-order, the children of a visible and
// enabled WS_EX_CONTROLPARENT child in its place instead of it.
void CollectControls(HWND parent, std::vector<HWND>* out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      if (Shown(child) && Enabled(child)) CollectControls(child, out);
    } else {
      // Children of an ordinary control are not listed. StepThrough maps such an inner window back
      // to its control through the parent chain.
      out->push_back(child);
    }
  }
}

bool IsTabStop(HWND w) {
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Finds the nearest accepted window before or after from, wrapping at the ends. With a start in
// the list and nothing else acceptable it returns that start, so callers compare the result with
// it; with no start and no match it returns null.
HWND StepThrough(const std::vector<HWND>& list, HWND from, bool previous, bool (*accept)(HWND)) {
  const int n = int(list.size());
  if (n == 0) return nullptr;
  int index = -1;
  // A window inside a control (a control's own child has the focus) counts as that control.
  for (HWND at = from; at && index < 0; at = GetParent(at)) {
    for (int i = 0; i < n; ++i) {
      if (list[size_t(i)] == at) index = i;
    }
    // Moves the start to the listed control, so that the comparison and the final return below
    // refer to it and not to its inner window.
    if (index >= 0) from = at;
  }
  if (index < 0) {
    // No start: the first (or last) accepted one.
    for (int k = 0; k < n; ++k) {
      HWND w = list[size_t(previous ? n - 1 - k : k)];
      if (accept(w)) return w;
    }
    return nullptr;
  }
  for (int k = 1; k <= n; ++k) {
    // The second modulo brings negative positions back into range: from index 0 of 4 going back,
    // -1 % 4 is -1, plus 4 is 3, the last entry.
    HWND w = list[size_t(((index + (previous ? -k : k)) % n + n) % n)];
    if (w != from && accept(w)) return w;
  }
  return from;
}

// The mnemonic of a control's text: the character after a single '&', lower-cased; 0 for none.
char Mnemonic(const std::string& text) {
  // Stops one short of the end, so a trailing '&' is not a mnemonic. In "Save && E&xit" the pair
  // is skipped as a literal ampersand and the result is 'x'.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = text[i + 1];
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  return 0;
}

bool PressMnemonic(HWND dialog, WPARAM character) {
  char key = char(character);
  if (key >= 'A' && key <= 'Z') key = char(key - 'A' + 'a');
  // Mnemonic returns 0 for text without one, so a zero key would match such controls.
  if (!key) return false;
  std::vector<HWND> controls;
  CollectControls(dialog, &controls);
  HWND focus = GetFocus();
  for (HWND control : controls) {
    // Passing over the focused control lets a repeated key move on to another control with the
    // same letter.
    if (!Shown(control) || !Enabled(control) || control == focus) continue;
    const LRESULT code = SendMessageA(control, WM_GETDLGCODE, 0, 0);
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    // With SS_NOPREFIX an '&' is plain text, so it marks no mnemonic.
    if ((code & DLGC_STATIC) && !(code & DLGC_BUTTON) && (style & SS_NOPREFIX)) continue;
    if (!(code & (DLGC_STATIC | DLGC_BUTTON))) continue;
    if (Mnemonic(GetWindowTextString(control)) != key) continue;
    if ((code & DLGC_BUTTON) && (style & BS_TYPEMASK) != BS_GROUPBOX) {
      // Check boxes and radio buttons take the focus before the click; for push buttons the focus
      // isn't moved here.
      if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetDialogFocus(dialog, control);
      SendMessageA(control, BM_CLICK, 0, 0);
    } else {
      // A label or group box: the control after it.
      std::vector<HWND> all;
      CollectControls(dialog, &all);
      // The search wraps and can come back to the label itself when there is no tab stop, hence
      // the second test. The key counts as used even then.
      if (HWND next = StepThrough(all, control, false, IsTabStop); next && next != control) {
        SetDialogFocus(dialog, next);
      }
    }
    return true;
  }
  return false;
}

void PressEnter(HWND dialog) {
  HWND focus = GetFocus();
  // FixDefaultButton gives the focused push button the default style, so this test recognises it.
  // Otherwise Enter goes to the dialog's default id, and failing that to IDOK.
  if (focus && IsChild(dialog, focus) && (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
    // The focused push button is the one pressed.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(focus)), BN_CLICKED), reinterpret_cast<LPARAM>(focus));
    return;
  }
  const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(uintptr_t(def)) == DC_HASDEFID) {
    const int id = LOWORD(uintptr_t(def));
    HWND button = GetDlgItem(dialog, id);
    // A disabled default button swallows Enter. If no direct child has the id, the command is
    // still sent, with a null handle.
    if (!button || IsWindowEnabled(button)) {
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
    return;
  }
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(IDOK), BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog) || (control && !IsChild(dialog, control))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::vector<HWND> controls;
  CollectControls(dialog, &controls);
  // A null control starts from the ends: the first tab stop going forward, the last going back.
  return StepThrough(controls, control, previous != 0, IsTabStop);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog) || (control && !IsChild(dialog, control))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!control) return GetNextDlgTabItem(dialog, nullptr, previous);
  // The group: from the nearest WS_GROUP sibling at or before the control to the next one.
  std::vector<HWND> siblings;
  // Siblings come from the control's own parent, which may be a nested dialog, so arrows don't
  // leave that container.
  for (HWND w = GetWindow(GetParent(control), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) siblings.push_back(w);
  size_t at = 0;
  while (at < siblings.size() && siblings[at] != control) ++at;
  if (at == siblings.size()) return control;
  size_t first = at;
  while (first > 0 && !(GetWindowLongA(siblings[first], GWL_STYLE) & WS_GROUP)) --first;
  // With A and D marked WS_GROUP in A B C D, starting from B gives first 0 and last 3, so the
  // group is A, B, C. Without a mark, the group runs to the ends of the list.
  size_t last = at + 1;
  while (last < siblings.size() && !(GetWindowLongA(siblings[last], GWL_STYLE) & WS_GROUP)) ++last;
  const std::vector<HWND> group(siblings.begin() + long(first), siblings.begin() + long(last));
  // WS_TABSTOP is not required, since usually just one radio button of a group carries it and
  // arrows must reach the others.
  return StepThrough(group, control, previous != 0, [](HWND w) { return Shown(w) && Enabled(w); });
}

// TRUE_ means the message is finished, dispatching included, and the caller must not dispatch it
// again. FALSE_ means it doesn't belong to this dialog.
BOOL IsDialogMessageA(HWND dialogIn, MSG* msg) {
  try {
    if (!msg || !IsWindow(dialogIn)) return FALSE_;
    if (msg->hwnd != dialogIn && !IsChild(dialogIn, msg->hwnd)) return FALSE_;
    HWND dialog = TopDialogOf(dialogIn);
    HWND focusBefore = GetFocus();
    switch (msg->message) {
      case WM_KEYDOWN: {
        // The dialog's own key handler comes before the control is even asked, so it can take keys
        // that the control would want.
        if (const std::shared_ptr<DialogState> state = FindDialogState(dialog);
            state && state->ownKeys && state->ownKeys(dialog, *msg)) {
          return TRUE_;
        }
        const LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        // Leaves the switch for the normal dispatch below, so the control gets the key itself. A
        // multi-line edit keeps Enter this way.
        if (code & DLGC_WANTMESSAGE) break;
        switch (msg->wParam) {
          case VK_TAB:
            // Breaks out of the inner switch, and the break after it leads to the dispatch; the
            // same goes for the arrows below.
            if (code & DLGC_WANTTAB) break;
            SendMessageA(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
            return TRUE_;
          case VK_LEFT:
          case VK_RIGHT:
          case VK_UP:
          case VK_DOWN: {
            if (code & DLGC_WANTARROWS) break;
            const bool previous = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dialog, msg->hwnd, previous ? TRUE_ : FALSE_);
            if (next && next != msg->hwnd &&
                (SendMessageA(next, WM_GETDLGCODE, msg->wParam, 0) & DLGC_RADIOBUTTON)) {
              SetDialogFocus(dialog, next);
              // An automatic radio button is selected as the arrow reaches it. One that is already
              // checked isn't clicked, which avoids a needless command to the dialog.
              if ((GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                  SendMessageA(next, BM_GETCHECK, 0, 0) != BST_CHECKED) {
                SendMessageA(next, BM_CLICK, 0, 0);
              }
            } else if (next && next != msg->hwnd) {
              // The 1 in lParam marks wParam as a window handle rather than a direction.
              SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), 1);
            }
            return TRUE_;
          }
          case VK_ESCAPE:
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return TRUE_;
          case VK_RETURN:
            PressEnter(dialog);
            return TRUE_;
          default:
            break;
        }
        break;
      }
      case WM_CHAR: {
        const LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        // Edit fields ask for characters, so letters typed there stay text and don't trigger
        // mnemonics.
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
        if (msg->wParam == '\t' && (code & DLGC_WANTTAB)) break;
        // The key's WM_KEYDOWN did the work of Enter, Escape and Tab.
        if (msg->wParam == '\r' || msg->wParam == 0x1B || msg->wParam == '\t') return TRUE_;
        if (PressMnemonic(dialog, msg->wParam)) return TRUE_;
        break;
      }
      case WM_SYSCHAR:
        // Alt with a letter works from any control, so the focused one isn't asked. An unmatched
        // key is dispatched and can still open a menu.
        if (PressMnemonic(dialog, msg->wParam)) return TRUE_;
        break;
      default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    // A click may have moved the focus: the default push button follows it.
    if (IsWindow(dialog)) {
      HWND focusAfter = GetFocus();
      // Needed because focus changes made by the controls themselves don't pass through
      // SetDialogFocus. The dialog may have been closed by the dispatch, hence the window test
      // first.
      if (focusAfter != focusBefore && focusAfter && IsChild(dialog, focusAfter)) FixDefaultButton(dialog, focusAfter);
    }
    return TRUE_;
  } catch (...) {
    // Still TRUE_, as the message may already have been dispatched and must not be handled twice.
    return TRUE_;
  }
}

}  // namespace platform::ui
