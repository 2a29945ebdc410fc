// Push-dialog, push-function, property-sheet and preview buttons, and the framework's own button
// functions.
#include "framework/dialogs/SDKPushControls.h"

#include <cstdlib>
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/SDKExport.h"
#include "framework/dialogs/SDKDialogRunner.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

using namespace platform;
using namespace platform::ui;

namespace {

// The two flags below are bits of the driver's dialog flags. A push dialog whose third field is
// "1" stays hidden unless this one is set.
constexpr uint32_t kOptionalShown = 0x02;
constexpr uint32_t kPreviewAllowed = 0x08;
constexpr const char* kPanelWindowClass = "SDKDialogPanel";

// Both bits of each key must be set: 0x8000 says it is down now, 0x0001 that it was pressed since
// it was last queried. A key whose press an earlier query already took may therefore not count,
// even while it is held.
bool PushKeysHeld() {
  return (GetAsyncKeyState(VK_SHIFT) & 0x8001) == 0x8001 && (GetAsyncKeyState(VK_CONTROL) & 0x8001) == 0x8001;
}

// The buffer starts zeroed, so a window without a parent compares as an empty class name and is
// not on a panel.
bool OnPanel(HWND window) {
  char cls[32] = {};
  GetClassNameA(GetParent(window), cls, sizeof cls);
  return std::strcmp(cls, kPanelWindowClass) == 0;
}

}  // namespace

// ---- What the four share ----

const std::string& SDKPushControlC::Field(size_t k) const {
  // Fields count from 1, and a missing one reads as empty, so callers test for an empty field and
  // never for the number of fields. The reference into m_Fields holds only until the next
  // ParseText.
  static const std::string kNone;
  return k >= 1 && k <= m_Fields.size() ? m_Fields[k - 1] : kNone;
}

// Splits at each comma, without quoting or trimming, so empty fields keep their place: "DLG,,1"
// gives "DLG", "" and "1". Null or empty text gives one empty field.
void SDKPushControlC::ParseText(const char* text) {
  m_Fields.clear();
  std::string field;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == ',') {
      m_Fields.push_back(field);
      field.clear();
    } else {
      field += *p;
    }
  }
  // The last field has no comma after it and is added here.
  m_Fields.push_back(field);
  // The enable tag is the control's tag: bound like any control's name.
  SDKCustCtrlC::ParseText(Field(TagField()).c_str());
}

// The inner button takes only visibility, group and tab stop from the outer window, and the
// derived class adds its own bits. It gets the same control id as the outer window, which
// SDKHoldControlDisabled relies on to find it.
int32_t SDKPushControlC::CreateInner(const CREATESTRUCTA* create) {
  const DWORD outer = DWORD(create->style);
  const DWORD style = (outer & (WS_VISIBLE | WS_GROUP | WS_TABSTOP)) | WS_CHILD | BS_PUSHBUTTON | InnerExtraStyle(outer);
  m_Inner = CreateWindowExA(0, "BUTTON", "", style, 0, 0, create->cx, create->cy, m_Window,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(m_Window))), create->hInstance,
                            nullptr);
  return m_Inner ? 0 : -1;
}

// Field 2 wins over the fallback. An empty fallback is returned as it is, without asking for a
// translation.
std::string SDKPushControlC::Label(const std::string& fallback) const {
  if (ShowsTagNames()) return TagNameText("Tag#%d", "tag[%s]", "");
  const std::string& label = Field(2);
  return label.empty() ? (fallback.empty() ? std::string() : Translate(fallback)) : Translate(label);
}

namespace {
// The hold is a property on the window itself, not a member, so it can be set through a bare
// handle of a control of another class.
constexpr const char* kHeldDisabled = "SDKHeldDisabled";
}  // namespace

// Setting the property is what makes the hold last, since ShowEnabled looks for it at each
// refresh; the EnableWindow calls only make it visible at once. The inner button is looked up by
// the id it shares with its parent, and a control without such a child is switched alone.
void SDKHoldControlDisabled(HWND control, bool hold) {
  if (!control) return;
  if (hold) {
    SetPropA(control, kHeldDisabled, reinterpret_cast<void*>(1));
  } else {
    RemovePropA(control, kHeldDisabled);
  }
  EnableWindow(control, hold ? FALSE_ : TRUE_);
  if (HWND inner = GetDlgItem(control, GetDlgCtrlID(control))) EnableWindow(inner, hold ? FALSE_ : TRUE_);
}

// A hold overrides the wish to enable but leaves visibility alone. Both windows are switched
// because disabling only the outer one would block the clicks without graying the button.
void SDKPushControlC::ShowEnabled(bool shown, bool enabled) {
  if (GetPropA(m_Window, kHeldDisabled)) enabled = false;
  const int show = shown ? SW_SHOW : SW_HIDE;
  ShowWindow(m_Window, show);
  ShowWindow(m_Inner, show);
  EnableWindow(m_Window, enabled ? TRUE_ : FALSE_);
  EnableWindow(m_Inner, enabled ? TRUE_ : FALSE_);
}

// A click reaches the outer window as BN_CLICKED from the inner button and ends here.
LRESULT SDKPushControlC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && reinterpret_cast<HWND>(lParam) == m_Inner) {
        Guarded([&] { OnCommand(); });
        return 0;
      }
      break;
    case BM_SETSTATE:
      // On a side panel, a pressed state sent to the outer window also runs the command, and the
      // message then still goes on to the base class. Elsewhere it has no such effect.
      if (wParam && OnPanel(m_Window)) Guarded([&] { OnCommand(); });
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

// ---- Push dialog ----

void SDKPushDlgC::AfterCreate() {
  // The dialog name serves as the label when field 2 is empty. A button without a dialog name is
  // shown disabled, as it has nothing to open.
  SetWindowTextA(m_Inner, Label(Field(1)).c_str());
  if (Field(1).empty()) ShowEnabled(true, false);
  // Once set here, m_Suppressed is not cleared again, so each later Refresh keeps the button
  // hidden even if the flag turns on.
  if (Optional() && !(m_Driver->GetDialogFlags() & kOptionalShown)) {
    m_Suppressed = true;
    ShowEnabled(false, false);
  }
  if (Field(5) == "1") SendMessageA(m_Inner, BCM_SETSHIELD, 0, TRUE_);
}

// Three cases in order: a suppressed button stays hidden together with its linked controls, one
// without a tag depends on its name and the optional flag, and one with a tag leaves the decision
// to RefreshShared.
void SDKPushDlgC::Refresh(int32_t) {
  Guarded([&] {
    if (m_Suppressed) {
      ShowEnabled(false, false);
      if (m_Tag) ShowLinkedControls(false);
      return;
    }
    if (!m_Tag) {
      const bool usable = !Field(1).empty() && (!Optional() || (m_Driver->GetDialogFlags() & kOptionalShown));
      ShowEnabled(usable, usable);
      return;
    }
    RefreshShared(true);
  });
}

// Runs the sub-dialog as a transaction on the tags: save, run, then flush on 0 or restore on any
// other result. Without a dialog name nothing is saved or run.
void SDKPushDlgC::OnCommand() {
  SDKDriverBaseC* driver = m_Driver;
  SDKDlgParamsC params;
  params.m_Driver = driver;
  params.m_Name = Field(1);
  if (params.m_Name.empty()) return;
  if (params.m_Name == "ABOUTDIALOG" && PushKeysHeld()) driver->SetTagNameDisplay();
  SetFocus(m_Inner);
  // Read once before the dialog runs, so that save, flush and restore below follow the same
  // answer.
  const bool keepsTags = (driver->GetDialogFlags() & kSDKDialogKeepsTags) != 0;
  if (!keepsTags) driver->TagSaveValue(0);
  const HINSTANCE module = driver->GetResourceModule();
  params.m_TemplateName = SDKDialogTemplateName(module, params.m_Name, driver->GetCapsSet());
  // The current dialog window is remembered here and put back after the run, before the tags are
  // flushed or restored, so the driver does not go on pointing at a closed sub-dialog.
  const HWND kept = driver->GetDialogWindow();
  int32_t result;
  DWORD error = 0;
  // Headless, a sub-dialog without a script takes the dialog runner's answer, as the launcher's do.
  // A dialog the module lacks is never answered for: its failure shows, with a display or without.
  const bool exists = FindDialogTemplate(module, params.m_TemplateName.c_str()) != nullptr;
  if (exists && (SDKHasDialogRunnerScript() ||
                 (IsHeadless() && !HasDialogScript(params.m_TemplateName, params.m_TemplateName) &&
                  !HasDialogScript(params.m_Name, params.m_Name)))) {
    result = SDKRunModalDialog(SDKDialogRun{driver, m_Window, params.m_Name, driver->GetDialogFlags()});
  } else {
    result = static_cast<int32_t>(
        DialogBoxParamA(module, params.m_TemplateName.c_str(), m_Window, SDKDialogFunc, reinterpret_cast<LPARAM>(&params)));
    // Taken straight after the call, because a later system call could overwrite it. It stays 0
    // when the dialog runner gave the answer.
    error = GetLastError();
  }
  driver->SetDialogWindow(kept);
  if (result == 0) {
    if (!keepsTags) driver->TagFlushValue(0);
    return;
  }
  // The old values are back before the cancel hook runs, so the hook works on the restored state.
  if (!keepsTags) driver->TagRestoreValue(0);
  if (result == ZIZ_ERR_CANCEL) {
    driver->CallExitCancelHook(params.m_TemplateName.c_str());
  } else {
    // Any result other than 0 and ZIZ_ERR_CANCEL ends here, such as the -1 of DialogBoxParamA when
    // the dialog could not be created.
    MessageBoxA(m_Window, SDKSystemErrorText(error).c_str(), "Dialog Error", MB_OK | MB_ICONINFORMATION);
  }
  driver->UpdateDialogs(1);
}

// ---- Push function ----

void SDKPushFuncC::AfterCreate() {
  const DWORD outer = DWORD(GetWindowLongA(m_Window, GWL_STYLE));
  // With this style bit, field 2 names a bitmap resource and not a label. If the bitmap does not
  // load, the button keeps the empty text it was created with.
  if (outer & 0x80) {
    auto* bitmap = LoadImageA(m_Driver->GetResourceModule(), Field(2).c_str(), IMAGE_BITMAP, 0, 0, 0x1000 | LR_LOADTRANSPARENT);
    if (bitmap) SendMessageA(m_Inner, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  } else {
    SetWindowTextA(m_Inner, Label(Field(1)).c_str());
  }
  // Only the first character counts here, while the push dialog compares its whole field with "1".
  if (!Field(4).empty() && Field(4)[0] == '1') SendMessageA(m_Inner, BCM_SETSHIELD, 0, TRUE_);
}

void SDKPushFuncC::Refresh(int32_t) {
  Guarded([&] {
    if (!m_Tag) {
      // Without a tag the button is only blocked while a scan thread runs.
      ShowEnabled(true, !m_Driver->IsScanThreadRunning());
    } else {
      RefreshShared(true);
    }
    // A disabled window that kept the focus would swallow the keyboard, so the focus moves on.
    if (!IsWindowEnabled(m_Inner) && GetFocus() == m_Inner) FocusNext(false);
  });
}

void SDKPushFuncC::OnCommand() {
  // Taking the focus first makes a control that was being edited lose it before the function runs.
  SetFocus(m_Inner);
  // Only functions the driver module registered can be reached; a missing one calls nothing.
  if (SDKNamedHookFunc function = SDKFindNamedFunction(Field(1).c_str())) function(m_Driver, m_Window);
  m_Driver->UpdateDialogs(1);
}

// ---- Property sheet ----

void SDKPushPropertiesC::AfterCreate() {
  // There is no fallback label, since field 1 is a list of pages; an empty field 2 leaves the
  // button blank.
  SetWindowTextA(m_Inner, Label("").c_str());
  ShowEnabled(true, !Field(1).empty());
}

// Without a tag the state set in AfterCreate stands.
void SDKPushPropertiesC::Refresh(int32_t) {
  if (m_Tag) Guarded([&] { RefreshShared(!Field(1).empty()); });
}

void SDKPushPropertiesC::OnCommand() {
  if (Field(1).empty()) return;
  // Field 4 is cut to 127 characters. In the default caption the sheet replaces %s with the
  // ScannerID text.
  const std::string caption = Field(4).empty() ? "Properties for %s" : Field(4).substr(0, 127);
  // No tag save or restore is needed around this call, as a modal sheet does both itself.
  DoPropertySheet(m_Driver, GetParent(m_Window), caption.c_str(), Field(1).c_str(), m_Driver->GetDialogFlags(), false,
                  nullptr);
}

// ---- Preview ----

void SDKPreviewButtonC::AfterCreate() { SetWindowTextA(m_Inner, Label(Field(1)).c_str()); }

void SDKPreviewButtonC::Refresh(int32_t) {
  Guarded([&] {
    // Without the flag the button is only disabled; whether it is visible is left as it was.
    if (!(m_Driver->GetDialogFlags() & kPreviewAllowed)) {
      EnableWindow(m_Window, FALSE_);
      EnableWindow(m_Inner, FALSE_);
      return;
    }
    if (!m_Tag) {
      ShowEnabled(true, true);
      return;
    }
    ShowEnabled(m_Tag->IsShown(), m_Tag->IsAvailable() && !m_Driver->IsScanThreadRunning());
  });
}

// The callback tag's value picks the action: 0 runs the driver's own preview scan, another value
// is looked up with PreviewFunctionFor, and a value without a function gives ZIZ_ERR_SOFTWARE.
// Without the tag an error is shown and nothing else happens.
void SDKPreviewButtonC::OnCommand() {
  SetFocus(m_Inner);
  SDKDriverBaseC* driver = m_Driver;
  SDKTagBaseC* callback = driver->FindTag(ISIS_TAG_PREVIEW_CALLBACK);
  if (!callback) {
    SDKShowErrorBox(driver, ERR_TAG_NOT_FOUND);
    return;
  }
  const int32_t value = callback->GetLong(0);
  int32_t result = 0;
  if (value == 0) {
    result = driver->RunPreviewScan();
  } else if (const intptr_t function = driver->PreviewFunctionFor(value)) {
    // Only a function the application handed over whole is called: the tag's long alone never
    // becomes a code address.
    using PreviewFunc = int32_t (*)(SDKInstanceBlock*, HWND, int32_t);
    // Text that does not start with a number gives 0.
    const auto number = static_cast<int32_t>(std::strtol(Field(1).c_str(), nullptr, 10));
    result = reinterpret_cast<PreviewFunc>(function)(driver->GetInstanceBlock(), m_Window, number);
  } else {
    result = ZIZ_ERR_SOFTWARE;
  }
  if (result != 0) SDKShowErrorBox(driver, result);
  else driver->RequestPreviewRefresh();
  driver->UpdateDialogs(1);
}

// ---- The framework's button functions ----

SDK_EXPORT int32_t SDKDefaultFunc(SDKDriverBaseC* driver, HWND) {
  if (!driver) return ERR_BAD_ARGUMENT;
  return IsisGuard([&] {
    // The value of this tag outlives the reset: it is read before SetTagDefault and written back
    // before the dialogs are updated.
    SDKTagBaseC* keep = driver->FindTag(ISIS_TAG_USE_OLD_AFFECTS);
    const int32_t kept = keep ? keep->GetLong(0) : 0;
    driver->SetTagDefault(0);
    if (keep) keep->SetLong(0, kept);
    driver->UpdateDialogs(1);
    return 0;
  });
}

namespace {

// Returns 0 even when the table tag is missing and nothing was read. The length tag is passed on
// as found, so it can be null.
int32_t ReadGamma(SDKDriverBaseC* driver, HWND window, uint32_t table, uint32_t length) {
  if (!driver) return ERR_BAD_ARGUMENT;
  return IsisGuard([&] {
    if (SDKTagBaseC* tag = driver->FindTag(table)) driver->ReadGammaFile(tag, driver->FindTag(length), window);
    return 0;
  });
}

// Works like ReadGamma; the height id comes before the width id here and in the call to
// ReadDitherFile.
int32_t ReadDither(SDKDriverBaseC* driver, HWND window, uint32_t table, uint32_t height, uint32_t width) {
  if (!driver) return ERR_BAD_ARGUMENT;
  return IsisGuard([&] {
    if (SDKTagBaseC* tag = driver->FindTag(table)) {
      driver->ReadDitherFile(tag, driver->FindTag(height), driver->FindTag(width), window);
    }
    return 0;
  });
}

}  // namespace

// Each reader pairs a table tag with its own length tag, 16 below it: 1387 goes with 1371, 1384
// with 1368.
SDK_EXPORT int32_t SDKGammaMonoReadFunc(SDKDriverBaseC* d, HWND w) { return ReadGamma(d, w, 1387, 1371); }
SDK_EXPORT int32_t SDKGammaRedReadFunc(SDKDriverBaseC* d, HWND w) { return ReadGamma(d, w, 1384, 1368); }
SDK_EXPORT int32_t SDKGammaGreenReadFunc(SDKDriverBaseC* d, HWND w) { return ReadGamma(d, w, 1385, 1369); }
SDK_EXPORT int32_t SDKGammaBlueReadFunc(SDKDriverBaseC* d, HWND w) { return ReadGamma(d, w, 1386, 1370); }
SDK_EXPORT int32_t SDKDitherAReadFunc(SDKDriverBaseC* d, HWND w) { return ReadDither(d, w, 1352, 1304, 1336); }
SDK_EXPORT int32_t SDKDitherBReadFunc(SDKDriverBaseC* d, HWND w) { return ReadDither(d, w, 1353, 1305, 1337); }

void SDKRegisterFrameworkExports() {
  struct Export {
    const char* name;
    SDKNamedHookFunc function;
  };
  // SDKDefaultFunc under its plain name; the readers under their decorated names only.
  static const Export kFrameworkExports[] = {
      {.name = "SDKDefaultFunc", .function = &SDKDefaultFunc},
      {.name = "_SDKGammaMonoReadFunc@8", .function = &SDKGammaMonoReadFunc},
      {.name = "_SDKGammaRedReadFunc@8", .function = &SDKGammaRedReadFunc},
      {.name = "_SDKGammaGreenReadFunc@8", .function = &SDKGammaGreenReadFunc},
      {.name = "_SDKGammaBlueReadFunc@8", .function = &SDKGammaBlueReadFunc},
      {.name = "_SDKDitherAReadFunc@8", .function = &SDKDitherAReadFunc},
      {.name = "_SDKDitherBReadFunc@8", .function = &SDKDitherBReadFunc},
  };
  for (const Export& e : kFrameworkExports) {
    // A name already registered keeps its function, so a driver's own version registered earlier
    // wins and a second call changes nothing.
    if (!SDKFindNamedFunction(e.name)) SDKRegisterNamedHook(e.name, e.function);
  }
}

LRESULT SDKPushDlgProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKPushDlgC>(w, m, wp, lp); }
LRESULT SDKPushFuncProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKPushFuncC>(w, m, wp, lp); }
LRESULT SDKPushPropertiesProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return SDKControlWindowProc<SDKPushPropertiesC>(w, m, wp, lp);
}
LRESULT SDKPreviewButtonProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return SDKControlWindowProc<SDKPreviewButtonC>(w, m, wp, lp);
}
