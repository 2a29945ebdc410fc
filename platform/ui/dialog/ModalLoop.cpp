// The modal loop: the owner disabled, the thread's queue read through IsDialogMessage until
// EndDialog, a script's steps run whenever the queue is idle.

#include "platform/ui/Backend.h"
#include "platform/ui/MsgFilter.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Script.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/dialog/DialogState.h"

namespace platform::ui {

INT_PTR RunModalDialog(HWND dialog, HWND owner, bool takeQueuedScript) {
  const std::shared_ptr<DialogState> state = FindDialogState(dialog);
  if (!state) return -1;
  state->modal = true;
  const std::string caption = GetWindowTextString(dialog);
  const std::shared_ptr<const DialogScript> script = TakeDialogScript(state->templateName, caption, takeQueuedScript);
  size_t nextStep = 0;

  const bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE_);
  state->disabledOwner = disabledOwner;
  if (!state->ended && IsWindow(dialog)) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetActiveWindow(dialog);
  }

  bool quit = false;
  WPARAM quitCode = 0;
  while (!state->ended && IsWindow(dialog)) {
    MSG msg{};
    if (script) {
      if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Idle: the script's next step, or its end.
        if (script->RunStep(nextStep, dialog)) {
          ++nextStep;
          continue;
        }
        Trace("Script [" + OneLine(caption) + "] ended without closing the dialog");
        state->result = -1;
        state->ended = true;
        break;
      }
    } else {
      const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      if (got == -1) {
        state->result = -1;
        break;
      }
      if (got == 0) msg.message = WM_QUIT;
    }
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (CallMsgFilterA(&msg, MSGF_DIALOGBOX)) continue;
    if (!IsDialogMessageA(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  const INT_PTR result = state->ended ? state->result.load() : INT_PTR(-1);
  if (state->disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE_);
  if (IsWindow(dialog)) {
    if (owner && IsWindow(owner) && GetActiveWindow() == dialog) SetActiveWindow(owner);
    DestroyWindow(dialog);
  }
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  // The loop of the caller sees the quit too, as after a modal loop on Windows.
  if (quit) PostQuitMessage(int(quitCode));
  return result;
}

bool PersonCanAnswer(const std::string& templateName, const std::string& caption) {
  // Only a thread with windows shows one: a worker thread's box never waits for anyone.
  struct Search {
    DWORD thread;
    bool found;
  } search{GetCurrentThreadId(), false};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (GetWindowThreadProcessId(w, nullptr) != s->thread) return TRUE_;
        s->found = true;
        return FALSE_;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  // Asked only once the thread has windows, when the backend is chosen already.
  return HasDialogScript(templateName, caption) || !IsHeadless();
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE module, const DialogTemplate& dialog, HWND owner, DLGPROC proc,
                                LPARAM param) {
  try {
    HWND hwnd = CreateDialogFromTemplate(module, dialog, dialog.caption, owner, proc, param, false);
    if (!hwnd) return -1;
    return RunModalDialog(hwnd, GetWindow(hwnd, GW_OWNER));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
}

INT_PTR DialogBoxParamA(HINSTANCE module, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
  try {
    const DialogTemplate* dialog = FindDialogTemplate(module, name);
    if (!dialog) {
      Trace("DialogBox: no template \"" + OneLine(TemplateKey(name)) + "\" in module \"" +
            OneLine(ModuleName(module)) + "\"");
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return -1;
    }
    HWND hwnd = CreateDialogFromTemplate(module, *dialog, TemplateKey(name), owner, proc, param, false);
    if (!hwnd) return -1;
    return RunModalDialog(hwnd, GetWindow(hwnd, GW_OWNER));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  const std::shared_ptr<DialogState> state = FindDialogState(dialog);
  if (!state || !IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE_;
  }
  state->result = result;
  state->ended = true;
  if (state->modal && state->disabledOwner) {
    // The owner comes back at once, as Windows does, so a box shown after EndDialog has it.
    state->disabledOwner = false;
    if (HWND owner = GetWindow(dialog, GW_OWNER)) EnableWindow(owner, TRUE_);
  }
  ShowWindow(dialog, SW_HIDE);
  PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the loop
  return TRUE_;
}

}  // namespace platform::ui
