// The driver's dialog services: names, error texts for the application, dialog runs, and the
// messages that open dialogs. Until the dialog framework exists, dialogs run headless
// (framework/dialogs/SDKDialogRunner.h).
#include <algorithm>
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevC.h"
#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/dialogs/SDKDialogRunner.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/dialogs/SDKStringResources.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SDKMissingFile.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/driver/SDKMessage.h"
#include "framework/tags/SDKTextBuffers.h"
#include "framework/settings/Setscan.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"

using platform::ui::HWND;

namespace {

constexpr uint32_t kPlainHigh = 0xFFFF;
constexpr uint32_t kDialogKeepsCancel = 0x04;  // a cancelled dialog answers ZIZ_ERR_CANCEL
constexpr uint32_t kDialogKeepsTags = 0x20;    // the dialog does not save and restore tag values
constexpr uint32_t kConfigureFlags = 0x20;
constexpr size_t kConnectionSize = 64;

HWND WindowArgument(intptr_t arg) { return reinterpret_cast<HWND>(arg); }

// Restores a flag or value when the scope ends, however it ends.
template <class T>
struct ScopedValue {
  T& target;
  T saved;
  ScopedValue(T& t, T value) : target(t), saved(t) { target = value; }
  ~ScopedValue() { target = saved; }
};

}  // namespace

// ---- Names and texts ----

std::string SDKDriverBaseC::GetProfileName() {
  std::string name = SDKGetModuleName();
  if (SDKTagBaseC* scannerId = FindTag(ISIS_TAG_SCANNER_ID)) {
    name += "-";
    name += scannerId->GetAscii();
  }
  return name;
}

const char* SDKDriverBaseC::GetStringResource(uint32_t id) const { return SDKFrameworkString(id); }

void SDKDriverBaseC::GetString(int32_t id, char* buffer, size_t size) {
  if (!buffer || size == 0) IsisThrow(ERR_BAD_ARGUMENT);
  auto value = static_cast<uint32_t>(id);
  if ((value >> 16) == kPlainHigh) value <<= 16;  // a plain code: module id 0
  const auto moduleId = static_cast<uint16_t>(value);
  if (moduleId != 0 && moduleId != m_ModuleId) {
    // Another module's error: that module knows its text best.
    const size_t n = std::min(size, ISIS_STRING_SIZE);
    std::vector<char> answer(ISIS_STRING_SIZE, '\0');
    if (ForwardMessage(ZIZ_DRV_GET_STRING, static_cast<int32_t>(value), reinterpret_cast<intptr_t>(answer.data())) >= 0) {
      answer.back() = '\0';
      SDKCopyText(buffer, answer.data(), static_cast<int32_t>(n));
      return;
    }
  }
  const int32_t code = static_cast<int16_t>(value >> 16);
  const uint32_t number = static_cast<uint32_t>(code < 0 ? -code : code);
  std::string text;
  if (const char* resource = GetStringResource(number)) {
    text.assign(resource, std::min(std::strlen(resource), ISIS_STRING_SIZE - 1));
  } else {
    char runtime[ISIS_STRING_SIZE];
    if (Dv1GetErrorText(0, nullptr, code, runtime, sizeof runtime) <= 0) {
      buffer[0] = '\0';  // a value without a text has an empty one
      return;
    }
    text = runtime;
  }
  SDKLocaleScopeC scope(this);
  std::string words = SDKTranslateText(this, text.c_str());
  if (const std::string file = SDKMissingFile(code); !file.empty()) words += " " + file;
  SDKCopyText(buffer, words.c_str(), static_cast<int32_t>(std::min(size, ISIS_STRING_SIZE)));
}

int32_t SDKDriverBaseC::GetExtendedErrorLength() { return 8192; }

int32_t SDKDriverBaseC::GetExtendedError(int32_t, char* buffer, size_t size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return ERR_NO_EXTENDED_ERROR;
}

// ---- Dialog runs ----

namespace {

bool KeyHeld(int vk) { return (platform::ui::GetAsyncKeyState(vk) & 0x8001) == 0x8001; }

// Restores the driver's dialog state and lets the control classes go however a run ends.
struct DialogRunScope {
  SDKDriverBaseC& driver;
  uint32_t flags;
  ~DialogRunScope() {
    driver.SetDialogFlags(flags);
    driver.ReleaseControlClasses();
  }
};

// Headless, only a script answers a dialog: without one for its template the dialog runner
// answers instead (a test's answer, else a cancel), as it does for property sheets.
bool NobodyCanAnswer(const std::string& name, const std::string& templateName) {
  return platform::ui::IsHeadless() && !platform::ui::HasDialogScript(templateName, templateName) &&
         !platform::ui::HasDialogScript(name, name);
}

}  // namespace

int32_t SDKDriverBaseC::DoDialog(HWND owner, const char* name, uint32_t flags) {
  if (!name || !*name) IsisThrow(ERR_BAD_ARGUMENT);
  SDKSetCurrentDriver(this);
  const std::string templateName = SDKDialogTemplateName(GetResourceModule(), name, GetCapsSet());
  if (flags & kSDKDialogSheet) {
    // A sheet nobody can answer (headless without a script for its caption) takes the runner's answer.
    const SDKSheetName sheet = SDKSplitSheetName(this, name);
    if (SDKHasDialogRunnerScript() || !SDKCanShowSheet(this, sheet)) return DoDialogRun(owner, name, flags);
    return DoPropertySheet(this, owner, sheet.caption.c_str(), sheet.pages.c_str(), flags, false, nullptr);
  }
  if (SDKHasDialogRunnerScript() || NobodyCanAnswer(name, templateName)) return DoDialogRun(owner, name, flags);
  SDKDlgParamsC params;
  params.m_Driver = this;
  params.m_Name = name;
  params.m_TemplateName = templateName;
  const HWND keptWindow = m_DialogWindow;
  if (params.m_Name == "ABOUTDIALOG" && KeyHeld(platform::ui::VK_SHIFT) && KeyHeld(platform::ui::VK_CONTROL)) {
    m_TagNameDisplay = true;
  }
  const bool keepsTags = (flags & kSDKDialogKeepsTags) != 0;
  int32_t result;
  {
    DialogRunScope run{*this, m_DialogFlags};
    SetDialogFlags(flags);
    UseControlClasses();
    if (!keepsTags) TagSaveValue(0);
    const platform::ui::INT_PTR answer = platform::ui::DialogBoxParamA(
        GetResourceModule(), templateName.c_str(), owner, SDKDialogFunc, reinterpret_cast<platform::LPARAM>(&params));
    const platform::DWORD error = platform::ui::GetLastError();
    m_DialogWindow = keptWindow;
    result = static_cast<int32_t>(answer);
    if (result == 0) {
      if (!keepsTags) TagFlushValue(0);
    } else {
      if (!keepsTags) TagRestoreValue(0);
      if (result == ZIZ_ERR_CANCEL) CallExitCancelHook(templateName.c_str());
      UpdateDialogs(1);
      if (result != ZIZ_ERR_CANCEL) {
        SDKLocaleScopeC scope(this);
        platform::ui::MessageBoxA(nullptr, SDKSystemErrorText(error).c_str(), SDKTranslateText(this, "Dialog Error"),
                                  platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
      }
    }
  }
  if (result == ZIZ_ERR_CANCEL && !(flags & kSDKDialogKeepsCancel)) result = 0;
  return result;
}

int32_t SDKDriverBaseC::DoDialogRun(HWND owner, const char* name, uint32_t flags) {
  const bool keepsTags = (flags & kSDKDialogKeepsTags) != 0;
  if (!keepsTags) TagSaveValue(0);
  int32_t result;
  {
    ScopedValue<uint32_t> dialogFlags(m_DialogFlags, flags);
    result = SDKRunModalDialog(SDKDialogRun{this, owner, name, flags});
  }
  if (result == 0) {
    if (!keepsTags) TagFlushValue(0);
    return 0;
  }
  // Cancelled, or the dialog could not run: the values set meanwhile are taken back.
  if (!keepsTags) TagRestoreValue(0);
  if (result == ZIZ_ERR_CANCEL) {
    CallExitCancelHook(name);
    if (!(flags & kDialogKeepsCancel)) result = 0;
  }
  return result;
}

int32_t SDKDriverBaseC::DoModelessDialog(HWND owner, const char* name, SDKModelessDlgRequest* request,
                                         uint32_t options) {
  if (!name || !*name) IsisThrow(ERR_BAD_ARGUMENT);
  SDKSetCurrentDriver(this);
  // A scope a lost dialog still holds ends here, so that the driver's scopes come back to none.
  m_ModelessScope.reset();
  if (options & kSDKDialogSheet) {
    const SDKSheetName sheet = SDKSplitSheetName(this, name);
    CloseModelessDialog();
    return DoPropertySheet(this, owner, sheet.caption.c_str(), sheet.pages.c_str(),
                           options | (request ? request->options : 0), true, request);
  }
  // One modeless dialog per driver: the open one ends first, keeping its values.
  CloseModelessDialog();
  if (!m_ModelessParams) m_ModelessParams = std::make_shared<SDKModelessDlgParamsC>();
  SDKModelessDlgParamsC& params = *m_ModelessParams;
  params.m_Driver = this;
  TagSaveValue(0);
  params.m_SavedTagLevels = 1;
  params.m_SavedWindowLevels = 0;
  SetDialogFlags(request ? request->options : 0);
  params.m_Request = request;
  params.m_Name = name;
  params.m_Proc = SDKModelessDialogFunc;
  UseControlClasses();
  params.m_HoldsClasses = true;
  m_ModelessScope = std::make_shared<SDKLocaleScopeC>(this);
  params.m_TemplateName = SDKDialogTemplateName(GetResourceModule(), name, GetCapsSet());
  HWND dialog = platform::ui::CreateDialogParamA(GetResourceModule(), params.m_TemplateName.c_str(), owner,
                                                 params.m_Proc, reinterpret_cast<platform::LPARAM>(&params));
  if (!dialog) {
    // Nothing opened: the level saved for it and the classes are given back.
    const platform::DWORD error = platform::ui::GetLastError();
    if (params.m_SavedWindowLevels > 0 || params.m_SavedTagLevels > 0) EndModelessDialog(this, &params, true);
    m_ModelessScope.reset();
    if (params.m_HoldsClasses) {
      params.m_HoldsClasses = false;
      ReleaseControlClasses();
    }
    if (request) request->window = nullptr;
    SDKLocaleScopeC scope(this);
    platform::ui::MessageBoxA(nullptr, SDKSystemErrorText(error).c_str(), SDKTranslateText(this, "Dialog Error"),
                              platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    return 0;
  }
  if (request) request->window = dialog;
  return 0;
}

void SDKDriverBaseC::CloseModelessDialog() {
  SDKCloseModelessSheet(this, false);
  if (m_ModelessParams && m_ModelessParams->m_Window && platform::ui::IsWindow(m_ModelessParams->m_Window)) {
    platform::ui::DestroyWindow(m_ModelessParams->m_Window);
  }
}

void SDKDriverBaseC::ForgetDialogWindows() noexcept {
  SDKCloseModelessSheet(this, true);
  SDKPanelList::Instance().Clear();
  if (!m_ModelessParams || !m_ModelessParams->m_Window || !platform::ui::IsWindow(m_ModelessParams->m_Window)) return;
  // The driver is going: its dialog goes without end steps, which would reach tags already gone.
  HWND dialog = m_ModelessParams->m_Window;
  m_ModelessParams->m_Window = nullptr;
  if (m_ModelessParams->m_Request && m_ModelessParams->m_Request->window == dialog) m_ModelessParams->m_Request->window = nullptr;
  platform::ui::SetWindowLongPtrA(dialog, platform::ui::GWLP_USERDATA, 0);
  platform::ui::DestroyWindow(dialog);
  m_ModelessScope.reset();
}

void SDKDriverBaseC::CallExitCancelHook(const char* name) { SDKCallNamedHook(name, "exitcancel", this, nullptr); }

std::string SDKDriverBaseC::GetDialogName(int32_t kind) {
  switch (kind) {
    case 0:
      return "SETDIALOG";
    case 1:
      return "MOREDIALOG";
    default:
      return "EXTENDEDDIALOG";
  }
}

void SDKDriverBaseC::GetDialogName(int32_t kind, std::string& name, int32_t& sheetFlag, uint32_t& /*options*/) {
  name = GetDialogName(kind);
  sheetFlag = 0;
}

platform::ui::HINSTANCE SDKDriverBaseC::GetResourceModule() {
  return platform::ui::RegisterModule(SDKGetModuleName().c_str());
}

// ---- Framework controls ----

void SDKDriverBaseC::AddControl(SDKCustCtrlC* control) noexcept {
  control->m_Previous = nullptr;
  control->m_Next = m_ControlList;
  if (m_ControlList) m_ControlList->m_Previous = control;
  m_ControlList = control;
  control->m_InList = true;
}

void SDKDriverBaseC::RemoveControl(SDKCustCtrlC* control) noexcept {
  if (!control->m_InList) return;
  if (control->m_Previous) control->m_Previous->m_Next = control->m_Next;
  if (control->m_Next) control->m_Next->m_Previous = control->m_Previous;
  if (m_ControlList == control) m_ControlList = control->m_Next;
  control->m_Next = control->m_Previous = nullptr;
  control->m_InList = false;
}

void SDKDriverBaseC::UpdateDialogs(int32_t full) {
  // A refresh may create or destroy controls (panels): the walk takes the list as it is now.
  std::vector<platform::ui::HWND> windows;
  for (SDKCustCtrlC* c = m_ControlList; c; c = c->m_Next) windows.push_back(c->Window());
  for (platform::ui::HWND w : windows) {
    if (SDKCustCtrlC* c = SDKControlOf(w); c && c->Driver() == this) c->Refresh(full);
  }
}

void SDKDriverBaseC::UseControlClasses() {
  if (m_ControlClassUses++ == 0) SDKRegisterControlClasses();
}

void SDKDriverBaseC::ReleaseControlClasses() {
  if (m_ControlClassUses <= 0) return;
  if (--m_ControlClassUses == 0) SDKUnregisterControlClasses();
}

// A settings dialog shows the values of Window 0 and marks the driver's dialog open; both are put
// back however the dialog ends.
class SDKDriverBaseC::SettingsDialogScope {
 public:
  explicit SettingsDialogScope(SDKDriverBaseC& driver)
      : m_Driver(driver), m_WasOpen(driver.m_DialogOpen), m_Window(driver.GetWindowTag()) {
    if (m_Window) m_Saved = m_Window->GetLong(0);
    m_Driver.m_DialogOpen = true;
    m_Driver.NoteValueChange();
    if (m_Window) m_Window->SetLong(0, 0);
  }
  ~SettingsDialogScope() {
    m_Driver.m_DialogOpen = m_WasOpen;
    m_Driver.NoteValueChange();
    if (m_Window) IsisGuard([this] { m_Window->SetLong(0, m_Saved); });
  }
  SettingsDialogScope(const SettingsDialogScope&) = delete;
  SettingsDialogScope& operator=(const SettingsDialogScope&) = delete;

 private:
  SDKDriverBaseC& m_Driver;
  bool m_WasOpen;
  SDKTagBaseC* m_Window;
  int32_t m_Saved = 0;
};

int32_t SDKDriverBaseC::ShowSettingsDialog(HWND parent, uint32_t options) {
  SettingsDialogScope scope(*this);
  std::string name;
  int32_t sheet = 0;
  GetDialogName(0, name, sheet, options);
  const bool presets = (options & kSDKDialogPresetEdit) != 0;
  if (presets) {
    m_PresetEdit = true;
    BeginPresetEdit();
  }
  int32_t result = 0;
  try {
    result = DoDialog(parent, name.c_str(), options | (sheet ? kSDKDialogSheet : 0) | kDialogKeepsCancel);
  } catch (...) {
    if (presets) {
      CommitPresetEdit();  // the presets as they were before the dialog
      m_PresetEdit = false;
    }
    throw;
  }
  if (presets) {
    if (result != 0) {
      CommitPresetEdit();
    } else {
      DiscardPresetEdit();
      SaveSelectedPreset(0);
    }
    m_PresetEdit = false;
  }
  return (options & kDialogKeepsCancel) ? result : 0;
}

int32_t SDKDriverBaseC::ShowMoreDialog(HWND parent) {
  SettingsDialogScope scope(*this);
  std::string name;
  int32_t sheet = 0;
  uint32_t options = 0;
  GetDialogName(1, name, sheet, options);
  ScopedValue<bool> presets(m_PresetEdit, (options & kSDKDialogPresetEdit) != 0);
  DoDialog(parent, name.c_str(), sheet ? (options | kSDKDialogSheet) : 0);
  return 0;
}

int32_t SDKDriverBaseC::ShowAboutDialog(HWND parent) {
  DoDialog(parent, "ABOUTDIALOG", 0);
  return 0;
}

int32_t SDKDriverBaseC::ShowAreaDialog(HWND parent, uint32_t options) {
  ScopedValue<bool> open(m_DialogOpen, true);
  DoDialog(parent, "AREADIALOG", options);
  return 0;
}

int32_t SDKDriverBaseC::ShowWiaDialog(HWND parent, SDKModelessDlgRequest* request) {
  return DoModelessDialog(parent, "WIADIALOG", request, request ? request->options : 0);
}

int32_t SDKDriverBaseC::ShowSettingsDialogModeless(HWND parent, SDKModelessDlgRequest* request) {
  std::string name;
  int32_t sheet = 0;
  uint32_t options = 0;
  GetDialogName(2, name, sheet, options);
  // A page list is a sheet even when the driver left the flag as it found it.
  if (sheet || name.substr(0, name.find(',')).find('|') != std::string::npos) {
    // The sheet keeps the preset backup until it ends.
    CloseModelessDialog();
    if (options & kSDKDialogPresetEdit) {
      m_PresetEdit = true;
      BeginPresetEdit();
    }
    options |= kSDKDialogSheet;
  } else {
    options = 0;
  }
  try {
    // A sheet that could not be shown is the application's error, not a success.
    const int32_t result = DoModelessDialog(parent, name.c_str(), request, options);
    if (result < 0) IsisThrow(result);
    return result;
  } catch (...) {
    // No sheet took the backup over: the presets stay as they were.
    if ((options & kSDKDialogSheet) && m_PresetEdit && !(request && request->window)) {
      CommitPresetEdit();
      m_PresetEdit = false;
    }
    throw;
  }
}

int32_t SDKDriverBaseC::ConfigureDialog(HWND parent) {
  SDKTagBaseC* config = FindTag(ISIS_TAG_CONFIG_1);
  if (!config) return 0;
  ForgetDeviceList();
  DoDialog(parent, "CONFIGUREDIALOG", kConfigureFlags);
  // Setting the text again selects the device chosen in the dialog.
  const std::string chosen = config->GetValidAscii(false);
  config->SetAscii(chosen.c_str());
  return 0;
}

void SDKDriverBaseC::SelectConnection(const char* connection) {
  m_Device->CloseDevice();
  m_Device->SelectDevice(connection);
}

int32_t SDKDriverBaseC::WithOldAffectsOff(const std::function<int32_t()>& run) {
  SDKTagBaseC* tag = FindTag(ISIS_TAG_USE_OLD_AFFECTS);
  if (!tag) return run();
  tag->SaveValue();
  struct Restore {
    SDKTagBaseC* tag;
    ~Restore() {
      IsisGuard([this] { tag->RestoreValue(); });
    }
  } restore{tag};
  tag->SetLong(0, 0);
  return run();
}

int32_t SDKDriverBaseC::OnSettingsDialog(const SDKMessage& m) {
  return WithOldAffectsOff([&] {
    // The cancel code reaches an application that asked for it (option 0x04), so that it does not
    // go on as if the settings had been kept; any other caller gets 0.
    const int32_t result = ShowSettingsDialog(WindowArgument(m.arg1), static_cast<uint32_t>(m.arg2));
    DropStatusCallback();
    return result;
  });
}

int32_t SDKDriverBaseC::OnAboutDialog(const SDKMessage& m) {
  ShowAboutDialog(WindowArgument(m.arg1));
  return 0;
}

int32_t SDKDriverBaseC::OnConfigure(const SDKMessage& m) {
  ConfigureDialog(WindowArgument(m.arg1));
  if (m_DeviceOpen) {
    char connection[kConnectionSize];
    GetSetscanString(SDKGetModuleName().c_str(), "Connection", "", connection, sizeof connection);
    // A stored connection that names no device is no error of this message.
    const int32_t selected = IsisGuard([&] { SelectConnection(connection); });
    if (selected < 0 && selected != ERR_BAD_ARGUMENT) IsisThrow(selected);
  }
  return 0;
}

int32_t SDKDriverBaseC::OnMoreDialog(const SDKMessage& m) {
  return WithOldAffectsOff([&] { return ShowMoreDialog(WindowArgument(m.arg1)); });
}

int32_t SDKDriverBaseC::OnAreaDialog(const SDKMessage& m) {
  return ShowAreaDialog(WindowArgument(m.arg1), static_cast<uint32_t>(m.arg2));
}

int32_t SDKDriverBaseC::OnExtendedDialog(const SDKMessage& m) {
  return WithOldAffectsOff([&] {
    return ShowSettingsDialogModeless(WindowArgument(m.arg1), reinterpret_cast<SDKModelessDlgRequest*>(m.arg2));
  });
}

int32_t SDKDriverBaseC::OnWiaDialog(const SDKMessage& m) {
  return WithOldAffectsOff(
      [&] { return ShowWiaDialog(WindowArgument(m.arg1), reinterpret_cast<SDKModelessDlgRequest*>(m.arg2)); });
}

// ---- Network sharing ----

int32_t SDKDriverBaseC::NetworkMessage(uint16_t, intptr_t, intptr_t) { return 0; }

int32_t SDKDriverBaseC::DriverMessage1642(intptr_t) { return 0; }
