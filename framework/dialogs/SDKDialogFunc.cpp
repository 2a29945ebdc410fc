// The procedures of the driver's dialogs: caption rules, the Window tag kept for the dialog, the
// hooks, Enter on a control that handles it, and commands dispatched to the framework controls.
#include <cstring>
#include <utility>

#include "framework/SDKErrors.h"
#include "framework/SDKExport.h"
#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKHelpC.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace platform::ui;

namespace {

// The longest caption ApplyCaption reads; its buffer adds one byte for the terminating null.
// GetWindowTextA cuts a longer caption there, so a suffix beyond this length is not seen.
constexpr int kCaptionSize = 100;


// Looks two levels up because the inner window of a framework control is a child of the control's
// own window, which in turn is a child of the dialog. A window nested deeper gives false, as does
// a null one.
bool IsWithin(HWND dialog, HWND window) {
  if (!window) return false;
  HWND parent = GetParent(window);
  return parent == dialog || (parent && GetParent(parent) == dialog);
}

// The newest control of the driver whose window lies in the dialog and has this id.
SDKCustCtrlC* FindControl(SDKDriverBaseC* driver, HWND dialog, int id) {
  for (SDKCustCtrlC* c = driver->GetControlList(); c; c = c->Next()) {
    // A control with an inner window is matched by the inner window's id alone; its outer id is
    // not tried.
    HWND w = c->Inner() ? c->Inner() : c->Window();
    if (IsWithin(dialog, w) && GetDlgCtrlID(w) == id) return c;
  }
  return nullptr;
}

// Opens a level on the two window tags, which a later RestoreWindowTags or FlushWindowTags closes.
// Either tag may be absent and is then skipped.
void SaveWindowTags(SDKDriverBaseC* driver) {
  if (SDKTagBaseC* window = driver->GetWindowTag()) window->SaveValue();
  if (SDKTagBaseC* sub = driver->GetSubWindowTag()) sub->SaveValue();
}
void RestoreWindowTags(SDKDriverBaseC* driver) {
  if (SDKTagBaseC* window = driver->GetWindowTag()) window->RestoreValue();
  if (SDKTagBaseC* sub = driver->GetSubWindowTag()) sub->RestoreValue();
}
void FlushWindowTags(SDKDriverBaseC* driver) {
  if (SDKTagBaseC* window = driver->GetWindowTag()) window->FlushValue();
  if (SDKTagBaseC* sub = driver->GetSubWindowTag()) sub->FlushValue();
}

// The runtime's translation of the plain texts of the dialog (labels, buttons, group boxes).
void TranslateDialog(SDKDriverBaseC* driver, HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // The text of a framework control is grammar that names a tag, not a label, so it must not be
    // replaced by a translation.
    if (SDKControlOf(child)) continue;
    const std::string text = GetWindowTextString(child);
    if (text.empty()) continue;
    const char* translated = SDKTranslateText(driver, text.c_str());
    if (text != translated) SetWindowTextA(child, translated);
  }
}

// The caption's ",0" or ",1" suffix sets keep-window; a caption naming a tag shows its text.
void ApplyCaption(SDKDriverBaseC* driver, HWND dialog, int32_t* keepWindow) {
  char buffer[kCaptionSize + 1] = {};
  GetWindowTextA(dialog, buffer, sizeof buffer);
  std::string caption = buffer;
  const size_t n = caption.size();
  // For "Paper,0" n is 7: caption[5] is the comma and caption[6] the digit, so keep-window becomes
  // 0 and "Paper" remains. A caption of just ",1" fails n > 2 and is left as it is. The suffix is
  // cut before the translation so that the lookup gets the bare text.
  if (n > 2 && caption[n - 2] == ',' && (caption[n - 1] == '0' || caption[n - 1] == '1')) {
    if (keepWindow) *keepWindow = caption[n - 1] - '0';
    caption.resize(n - 2);
    caption = SDKTranslateText(driver, caption.c_str());
    SetWindowTextA(dialog, caption.c_str());
  }
  if (caption.empty()) return;
  if (SDKTagBaseC* tag = driver->FindTagByName(caption.c_str())) SetWindowTextA(dialog, tag->GetText(0, 0));
}

void SetDialogIcon(SDKDriverBaseC* driver, HWND dialog) {
  if (HICON icon = LoadIconA(driver->GetResourceModule(), "MAINICON")) {
    SendMessageA(dialog, WM_SETICON, 1, reinterpret_cast<LPARAM>(icon));
    SendMessageA(dialog, WM_SETICON, 0, reinterpret_cast<LPARAM>(icon));
  }
  // The "?" button when the driver has help and no help flags ask otherwise.
  SDKHelpC& help = driver->GetHelp();
  // Any help flag removes the "?" button, the HTML one included. WS_SYSMENU goes with it because
  // caption buttons are drawn only with that style. The else branch clears the bit since the
  // dialog template may have set it.
  if (help.IsHelpAvailable() && help.GetFlags() == 0) {
    SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) | LONG(WS_EX_CONTEXTHELP));
    SetWindowLongA(dialog, GWL_STYLE, GetWindowLongA(dialog, GWL_STYLE) | LONG(WS_SYSMENU));
  } else {
    SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) & ~LONG(WS_EX_CONTEXTHELP));
  }
}

// Measures the outer window, frame and caption included, which is the measure WM_GETMINMAXINFO
// works in. Both procedures call it after the "start" hook, so a size set by that hook becomes the
// minimum height.
void RecordSize(HWND dialog, SDKDlgParamsC* params) {
  RECT r{};
  GetWindowRect(dialog, &r);
  params->m_InitialWidth = r.right - r.left;
  params->m_InitialHeight = r.bottom - r.top;
}

// Null until WM_INITDIALOG has stored the parameters; a dialog gets messages before that, so
// callers must test the result.
SDKDlgParamsC* ParamsOf(HWND dialog) { return reinterpret_cast<SDKDlgParamsC*>(GetWindowLongPtrA(dialog, GWLP_USERDATA)); }

// Holds a locale scope of its own because the modeless cancel path calls it after
// EndModelessDialog has let the dialog's scope go.
void ShowDialogError(SDKDriverBaseC* driver, uint32_t error) {
  SDKLocaleScopeC scope(driver);
  const std::string caption = SDKTranslateText(driver, "Dialog Error");
  MessageBoxA(nullptr, SDKSystemErrorText(error).c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

// Messages both procedures answer alike. Returns true when handled.
bool CommonMessage(HWND dialog, SDKDlgParamsC* params, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  switch (message) {
    case WM_HELP:
    case WM_CONTEXTMENU: {
      SDKDriverBaseC* driver = params->m_Driver;
      SDKHelpC& help = driver->GetHelp();
      if (help.IsHelpAvailable() && (help.GetFlags() & SDKHelpC::kHelpHtml)) {
        driver->ShowHelp(nullptr, params->m_Name.c_str());
      } else {
        help.OnContextHelp(driver, dialog, message, wParam, lParam);
      }
      *result = 1;
      return true;
    }
    case WM_SIZE:
      params->m_Driver->UpdateDialogs(1);
      *result = 0;
      return true;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (info) {
        // Zero leaves the width without a minimum from here, while the height cannot be dragged
        // below the one recorded at opening.
        info->ptMinTrackSize.x = 0;
        info->ptMinTrackSize.y = params->m_InitialHeight;
      }
      *result = 0;
      return true;
    }
    default:
      break;
  }
  return false;
}

// Handles one message of a modal dialog; `previous` is the message this same dialog got just
// before, needed to tell Enter from a click on OK.
INT_PTR ModalMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT previous) {
  if (message == WM_INITDIALOG) {
    auto* params = reinterpret_cast<SDKDlgParamsC*>(lParam);
    SDKDriverBaseC* driver = params->m_Driver;
    SDKLocaleScopeC scope(driver);
    TranslateDialog(driver, dialog);
    driver->SetDialogWindow(dialog);
    params->m_KeepWindow = 1;
    SetDialogIcon(driver, dialog);
    ApplyCaption(driver, dialog, &params->m_KeepWindow);
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(params));
    // With keep-window 1 the Window tag is saved and then set for the time of the dialog; OK and
    // Cancel restore it under the same condition. With 0 the tag is neither saved nor set, so
    // nothing may be restored either.
    if (SDKTagBaseC* window = driver->GetWindowTag(); window && params->m_KeepWindow == 1) {
      SaveWindowTags(driver);
      window->SetLong(0, 0);
    }
    SDKCallNamedHook(params->m_Name.c_str(), "start", driver, dialog);
    RecordSize(dialog, params);
    driver->UpdateDialogs(1);
    return 1;
  }
  SDKDlgParamsC* params = ParamsOf(dialog);
  if (!params) return 0;
  SDKDriverBaseC* driver = params->m_Driver;
  INT_PTR result = 0;
  if (CommonMessage(dialog, params, message, wParam, lParam, &result)) return result;
  if (message != WM_COMMAND) return 0;
  const int id = LOWORD(wParam);
  if (id == IDOK) {
    HWND focus = GetFocus();
    // On Enter the dialog manager asks for the default button with DM_GETDEFID right before it
    // sends IDOK; a click on OK does not. Only in the Enter case may the focused control take the
    // command, and the dialog then stays open.
    if (previous == DM_GETDEFID && IsWithin(dialog, focus)) {
      if (SDKCustCtrlC* control = FindControl(driver, dialog, GetDlgCtrlID(focus)); control && control->HandlesEnter()) {
        control->OnCommand();
        return 0;
      }
    }
    // Enter leaves the focus in the control, so it has not yet been told to store its value. The
    // message is sent, not posted, so that the value is in the tag before the "exit" hook runs.
    if (IsWithin(dialog, focus)) {
      for (SDKCustCtrlC* c = driver->GetControlList(); c; c = c->Next()) {
        if ((c->Inner() == focus || c->Window() == focus) && IsWithin(dialog, c->Window())) {
          // A control that stores on losing the focus stores now.
          SendMessageA(focus, WM_KILLFOCUS, 0, 0);
          break;
        }
      }
    }
    // Only ZIZ_ERR_CANCEL from this hook keeps the dialog open; other results let it close. The
    // hook still sees the Window value used during the dialog, as the restore comes later.
    if (SDKCallNamedHook(params->m_Name.c_str(), "exit", driver, dialog) == ZIZ_ERR_CANCEL) return 0;
    // EndDialog only marks the dialog as finished; the window lives until the procedure returns,
    // so its controls can still be refreshed below.
    EndDialog(dialog, 0);
    if (params->m_KeepWindow == 1 && driver->GetWindowTag()) {
      RestoreWindowTags(driver);
      driver->UpdateDialogs(1);
    }
    return 0;
  }
  if (id == IDCANCEL) {
    // Unlike "exit", any nonzero result here keeps the dialog open.
    if (SDKCallNamedHook(params->m_Name.c_str(), "OnCancel", driver, dialog) != 0) return 0;
    if (params->m_KeepWindow == 1 && driver->GetWindowTag()) {
      RestoreWindowTags(driver);
      driver->UpdateDialogs(1);
    }
    EndDialog(dialog, ZIZ_ERR_CANCEL);
    return 0;
  }
  // The whole wParam is compared, not its low word, so only a notification code of 0, such as a
  // button click, finds a control. Id 1001 with EN_CHANGE arrives as 0x030003E9 and matches
  // nothing.
  if (SDKCustCtrlC* control = FindControl(driver, dialog, static_cast<int>(wParam))) control->OnCommand();
  return 0;
}

}  // namespace

SDK_EXPORT INT_PTR SDKDialogFunc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Each dialog keeps its own: another driver's dialog in between is no message of this one.
  SDKDlgParamsC* const own = message == WM_INITDIALOG ? reinterpret_cast<SDKDlgParamsC*>(lParam) : ParamsOf(dialog);
  // During WM_INITDIALOG the user data is not set yet, hence the lParam above. The exchange stores
  // the current message and yields the one before it.
  const UINT previous = own ? std::exchange(own->m_PreviousMessage, message) : 0;
  try {
    return ModalMessage(dialog, message, wParam, lParam, previous);
  } catch (int code) {
    SDKDlgParamsC* params = message == WM_INITDIALOG ? reinterpret_cast<SDKDlgParamsC*>(lParam) : ParamsOf(dialog);
    SDKShowErrorBox(params ? params->m_Driver : nullptr, code);
    EndDialog(dialog, ZIZ_ERR_CANCEL);
    return message == WM_INITDIALOG ? 1 : 0;
  }
}

// ---- The modeless dialog ----

void EndModelessDialog(SDKDriverBaseC* driver, SDKModelessDlgParamsC* params, bool restore) {
  // The two counters tell which levels are still held and are zeroed here, so a second call cannot
  // close a level twice. The window tags are restored in either case; `restore` decides only
  // whether the other tag changes since the last save are undone or kept.
  if (params->m_SavedWindowLevels > 0) {
    RestoreWindowTags(driver);
    params->m_SavedWindowLevels = 0;
  }
  if (params->m_SavedTagLevels > 0) {
    if (restore) {
      driver->TagRestoreValue(0);
    } else {
      driver->TagFlushValue(0);
    }
    params->m_SavedTagLevels = 0;
  }
  // The refresh comes before the reset so that it still runs under the scope held for the dialog;
  // the hook runs after it.
  driver->UpdateDialogs(1);
  driver->ModelessScope().reset();
  driver->CallExitCancelHook(params->m_Name.c_str());
}

namespace {

// The window is gone or going: the record forgets it and the classes are let go once.
void ForgetModelessWindow(SDKDriverBaseC* driver, SDKModelessDlgParamsC* params, HWND dialog) {
  // Each step checks that it still applies, because this can run twice for one window: from
  // WM_DESTROY and again after an error. A newer window in the record is left alone.
  if (params->m_Window == dialog) params->m_Window = nullptr;
  if (params->m_Request && params->m_Request->window == dialog) params->m_Request->window = nullptr;
  if (params->m_HoldsClasses) {
    params->m_HoldsClasses = false;
    driver->ReleaseControlClasses();
  }
  if (driver->GetDialogWindow() == dialog) driver->SetDialogWindow(nullptr);
}

// The window tags are saved last and EndModelessDialog closes them first, so the levels nest. Each
// counter is set right after its own save, so a code thrown between the two leaves the counters
// true.
void SaveModelessLevels(SDKDriverBaseC* driver, SDKModelessDlgParamsC* params) {
  driver->TagSaveValue(0);
  params->m_SavedTagLevels = 1;
  SaveWindowTags(driver);
  params->m_SavedWindowLevels = 1;
}

INT_PTR ModelessMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* params = reinterpret_cast<SDKModelessDlgParamsC*>(lParam);
    SDKDriverBaseC* driver = params->m_Driver;
    params->m_Ended = false;
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(params));
    params->m_Window = dialog;
    SDKLocaleScopeC scope(driver);
    TranslateDialog(driver, dialog);
    driver->SetDialogWindow(dialog);
    ApplyCaption(driver, dialog, nullptr);
    SaveWindowTags(driver);
    params->m_SavedWindowLevels = 1;
    SDKCallNamedHook(params->m_Name.c_str(), "start", driver, dialog);
    // Set only after the hook has returned; until then the WM_DESTROY branch does not end the
    // dialog.
    params->m_Open = true;
    RecordSize(dialog, params);
    driver->UpdateDialogs(1);
    ShowWindow(dialog, SW_SHOW);
    BringWindowToTop(dialog);
    params->m_Ended = false;
    return 1;
  }
  auto* params = dynamic_cast<SDKModelessDlgParamsC*>(ParamsOf(dialog));
  if (!params) return 0;
  SDKDriverBaseC* driver = params->m_Driver;
  INT_PTR result = 0;
  if (CommonMessage(dialog, params, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      SDKModelessDlgRequest* request = params->m_Request;
      if (id == IDOK) {
        // Apply: the values chosen stay, and a new level is kept for what follows.
        if (params->m_SavedWindowLevels > 0) FlushWindowTags(driver);
        if (params->m_SavedTagLevels > 0) driver->TagFlushValue(0);
        params->m_SavedWindowLevels = params->m_SavedTagLevels = 0;
        // The new level is opened before onOk runs, so a negative answer undoes only what changed
        // after this point; the values just applied stay.
        SaveModelessLevels(driver, params);
        const int32_t answer = request && request->onOk ? request->onOk(request) : 0;
        if (answer < 0) {
          // DestroyWindow sends WM_DESTROY before it returns; with m_Ended already set, that
          // message does not end the dialog a second time.
          params->m_Ended = true;
          EndModelessDialog(driver, params, true);
          DestroyWindow(dialog);
          return 1;
        }
        driver->UpdateDialogs(1);
        return 1;
      }
      if (id == IDCANCEL) {
        // A missing request or callback counts as 0, which closes the dialog. A nonzero answer
        // keeps it open, and ZIZ_ERR_CANCEL does so without an error box.
        const int32_t answer = request && request->onCancel ? request->onCancel(request) : 0;
        EndModelessDialog(driver, params, true);
        if (answer != 0) {
          // The dialog stays as it was opened: its values saved again, its scope held again.
          if (answer != ZIZ_ERR_CANCEL) ShowDialogError(driver, static_cast<uint32_t>(answer));
          SaveModelessLevels(driver, params);
          driver->ModelessScope() = std::make_shared<SDKLocaleScopeC>(driver);
          return 1;
        }
        params->m_Ended = true;
        DestroyWindow(dialog);
        return 1;
      }
      if (SDKCustCtrlC* control = FindControl(driver, dialog, static_cast<int>(wParam))) control->OnCommand();
      return 0;
    }
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
      // Reached when the window goes without OK or Cancel having ended it; the changed tag values
      // are kept, not restored.
      if (params->m_Open && !params->m_Ended) {
        params->m_Ended = true;
        EndModelessDialog(driver, params, false);
      }
      // At WM_CLOSE the window still exists, so the record forgets it only on WM_DESTROY.
      if (message == WM_DESTROY) {
        params->m_Open = false;
        ForgetModelessWindow(driver, params, dialog);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

INT_PTR SDKModelessDialogFunc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return ModelessMessage(dialog, message, wParam, lParam);
  } catch (int code) {
    auto* params = dynamic_cast<SDKModelessDlgParamsC*>(
        message == WM_INITDIALOG ? reinterpret_cast<SDKDlgParamsC*>(lParam) : ParamsOf(dialog));
    if (!params) return 1;
    SDKDriverBaseC* driver = params->m_Driver;
    SDKShowErrorBox(driver, code);
    // A code thrown after the dialog was ended must not run the end steps again. Values are kept
    // here too.
    if (!params->m_Ended) {
      params->m_Ended = true;
      EndModelessDialog(driver, params, false);
    }
    HWND target = params->m_Request && params->m_Request->window ? params->m_Request->window : dialog;
    DestroyWindow(target);
    ForgetModelessWindow(driver, params, dialog);
    return 1;
  }
}

// The code is unsigned, so a negative answer cast by the caller shows as a large number: -1 gives
// "Error 4294967295."
std::string SDKSystemErrorText(uint32_t error) {
  switch (error) {
    case 2:
      return "The system cannot find the file specified.";
    case 8:
      return "Not enough storage is available to process this command.";
    case 1407:
      return "Cannot find window class.";
    case 1813:
      return "The specified resource type cannot be found in the image file.";
    case 1814:
      return "The specified resource name cannot be found in the image file.";
    default:
      return "Error " + std::to_string(error) + ".";
  }
}
