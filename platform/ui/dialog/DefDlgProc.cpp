// The dialog class's procedure: the dialog procedure first, then the dialog manager's defaults.

#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/dialog/DialogState.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

// Messages whose answer is the dialog procedure's return itself, not DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
  // For these a zero from the dialog procedure still falls through to the defaults, except for
  // WM_INITDIALOG, whose zero is itself an answer. The colour messages are consecutive numbers, so
  // one range covers them, WM_CTLCOLORDLG included.
  return message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
         message == 0x0039 /* WM_COMPAREITEM */ || message == 0x002E /* WM_VKEYTOITEM */ ||
         message == 0x002F /* WM_CHARTOITEM */ || message == 0x0037 /* WM_QUERYDRAGICON */;
}

bool IsPushButton(HWND control) {
  // Asks the control instead of comparing class names, so a custom control that reports either bit
  // counts as a push button too. Check boxes and radio buttons report neither.
  return (SendMessageA(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void SetButtonType(HWND button, DWORD type) {
  const DWORD style = DWORD(GetWindowLongA(button, GWL_STYLE));
  // Leaves early when the type is already right, which spares the button a needless redraw.
  // Otherwise only the type bits change.
  if ((style & BS_TYPEMASK) == type) return;
  SendMessageA(button, BM_SETSTYLE, (style & ~BS_TYPEMASK) | type, TRUE_);
}

void SaveFocus(HWND dialog, DialogState& state) {
  HWND focus = GetFocus();
  // When the focus is outside the dialog, the earlier saved control is kept instead of being
  // overwritten.
  if (focus && IsChild(dialog, focus)) state.savedFocus = focus;
}

void RestoreFocus(HWND dialog, DialogState& state) {
  HWND target = state.savedFocus;
  // The saved handle may have been destroyed, moved, disabled or hidden since it was stored. The
  // first tab stop then takes its place, and with no tab stop the focus is left alone.
  if (!target || !IsWindow(target) || !IsChild(dialog, target) || !IsWindowEnabled(target) ||
      !IsWindowVisible(target)) {
    target = GetNextDlgTabItem(dialog, nullptr, FALSE_);
  }
  if (target) SetDialogFocus(dialog, target);
}

LRESULT DefaultHandling(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive while CreateWindowExA is still running, before the state is
  // attached, so the cases below test it. Holding the shared pointer keeps the state alive if a
  // message sent from here destroys the dialog.
  const std::shared_ptr<DialogState> state = FindDialogState(dialog);
  switch (message) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Sent to the dialog itself so that its procedure can choose the brush first; if it
      // declines, the WM_CTLCOLORDLG case below supplies the face colour.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageA(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
      RECT client{};
      GetClientRect(dialog, &client);
      FillRect(dc, &client, brush);
      return 1;
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    case WM_SETFONT:
      if (state) state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case WM_SHOWWINDOW:
      if (!wParam && state) SaveFocus(dialog, *state);
      return DefWindowProcA(dialog, message, wParam, lParam);
    case WM_ACTIVATE:
      if (state) {
        if (LOWORD(wParam) == WA_INACTIVE) {
          SaveFocus(dialog, *state);
        } else {
          RestoreFocus(dialog, *state);
        }
      }
      // DefWindowProcA is not called, as it would put the focus on the dialog window and undo
      // RestoreFocus.
      return 0;
    case WM_SETFOCUS:
      if (state) RestoreFocus(dialog, *state);
      return 0;
    case DM_SETDEFID: {
      if (!state) return FALSE_;
      // The old default is demoted before the new one is promoted, so two buttons don't look
      // default at once. Going from id 1 to id 2 makes button 1 plain, then button 2 default. The
      // IsPushButton test keeps a check box with that id from being restyled, and the id is
      // recorded even if no control has it.
      if (state->defId && state->defId != int(wParam)) {
        if (HWND old = FindDialogControl(dialog, state->defId); old && IsPushButton(old)) SetButtonType(old, BS_PUSHBUTTON);
      }
      state->defId = int(wParam);
      if (HWND now = FindDialogControl(dialog, state->defId); now && IsPushButton(now)) SetButtonType(now, BS_DEFPUSHBUTTON);
      return TRUE_;
    }
    case DM_GETDEFID:
      // The id travels in the low word and the marker in the high word, so only 16 bits of the id
      // survive. A stored id of 0 means there is no default.
      if (state && state->defId) return MAKELRESULT(WORD(state->defId), DC_HASDEFID);
      return 0;
    case WM_NEXTDLGCTL: {
      HWND target = nullptr;
      // With lParam set, wParam is the control to focus. Otherwise wParam is a direction: 0 for
      // the next tab stop, nonzero for the previous one.
      if (lParam) {
        target = reinterpret_cast<HWND>(wParam);
      } else {
        HWND focus = GetFocus();
        if (!focus || !IsChild(dialog, focus)) focus = nullptr;
        target = GetNextDlgTabItem(dialog, focus, wParam != 0 ? TRUE_ : FALSE_);
      }
      if (target && IsChild(dialog, target)) SetDialogFocus(dialog, target);
      return 0;
    }
    case WM_CLOSE: {
      // As the Cancel button would: nothing when there is one and it is disabled.
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      // Posted, so WM_CLOSE returns before the dialog procedure acts on the command. Without a
      // Cancel button the command still goes out, with a null control handle.
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    default:
      return DefWindowProcA(dialog, message, wParam, lParam);
  }
}

void ForgetDialog(HWND dialog) {
  const std::shared_ptr<DialogState> state = FindDialogState(dialog);
  if (!state) return;
  // Runs at WM_NCDESTROY, when the child controls that used the font are already gone. The field
  // is cleared because another holder of the shared state may outlive this call.
  if (state->ownsFont && state->font) DeleteObject(state->font);
  state->font = nullptr;
  DetachDialogState(dialog);
}

}  // namespace

HWND FindDialogControl(HWND dialog, int id) {
  // GetDlgItem sees direct children only. The enumeration then covers all descendants, which finds
  // controls inside nested dialogs, and stops at the first match.
  if (HWND direct = GetDlgItem(dialog, id)) return direct;
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (GetDlgCtrlID(w) != s->id) return TRUE_;
        s->found = w;
        return FALSE_;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND TopDialogOf(HWND dialog) {
  // A DS_CONTROL child dialog passes its navigation to the dialog it sits in.
  while (dialog && (GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD) &&
         (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
    HWND parent = GetParent(dialog);
    if (!parent) break;
    dialog = parent;
  }
  return dialog;
}

void FixDefaultButton(HWND dialog, HWND focus) {
  const std::shared_ptr<DialogState> state = FindDialogState(dialog);
  const bool focusIsPush = focus && IsPushButton(focus);
  // A focused push button is shown as the default; otherwise the button of defId is. With OK as
  // defId, moving the focus to Cancel highlights Cancel, and moving on to an edit field gives the
  // highlight back to OK. defId itself doesn't change here.
  HWND keep = focusIsPush ? focus : (state && state->defId ? FindDialogControl(dialog, state->defId) : nullptr);
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM p) -> BOOL {
        // If keep is null, all default buttons are demoted and none is promoted afterwards.
        if (w != reinterpret_cast<HWND>(p) && (SendMessageA(w, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
          SetButtonType(w, BS_PUSHBUTTON);
        }
        return TRUE_;
      },
      reinterpret_cast<LPARAM>(keep));
  if (keep && IsPushButton(keep)) SetButtonType(keep, BS_DEFPUSHBUTTON);
}

void SetDialogFocus(HWND dialog, HWND control) {
  const LRESULT code = SendMessageA(control, WM_GETDLGCODE, 0, 0);
  // Selects the whole text of an edit field, so typing replaces it.
  if (code & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
  SetFocus(control);
  // Starts from the outermost dialog, because the button to demote may lie outside the nested
  // dialog that holds the control.
  FixDefaultButton(TopDialogOf(dialog), control);
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (!IsWindow(dialog)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Cleared before the call so that a procedure that returns nonzero without setting a result
    // yields 0, not the result of an earlier message.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    INT_PTR handled = 0;
    if (proc) handled = proc(dialog, message, wParam, lParam);
    // Comes after the dialog procedure, which can still use the state, and ignores its return
    // value, so the state is dropped even when the procedure claims the message.
    if (message == WM_NCDESTROY) {
      ForgetDialog(dialog);
      return DefWindowProcA(dialog, message, wParam, lParam);
    }
    if (AnswersDirectly(message)) {
      if (handled || message == WM_INITDIALOG) return handled;
      return IsWindow(dialog) ? DefaultHandling(dialog, message, wParam, lParam) : 0;
    }
    // The procedure may have destroyed the dialog, so the window is checked before its result is
    // read.
    if (handled) return IsWindow(dialog) ? GetWindowLongPtrA(dialog, DWLP_MSGRESULT) : 0;
    if (!IsWindow(dialog)) return 0;
    return DefaultHandling(dialog, message, wParam, lParam);
  } catch (const std::exception& e) {
    // Exceptions stop here instead of unwinding through the window system that called this
    // procedure.
    Trace(std::string("Dialog procedure failed: ") + e.what());
    return 0;
  } catch (...) {
    Trace("Dialog procedure failed");
    return 0;
  }
}

}  // namespace platform::ui
