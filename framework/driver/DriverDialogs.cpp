// The driver's dialog services: names, error texts for the application, dialog runs, and the
// messages that open dialogs. Until the dialog framework exists, dialogs run headless
// (framework/dialogs/SDKDialogRunner.h).
#include <algorithm>
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevC.h"
#include "framework/dialogs/SDKDialogRunner.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/dialogs/SDKStringResources.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SDKMissingFile.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/driver/SDKMessage.h"
#include "framework/tags/SDKTextBuffers.h"
#include "framework/settings/Setscan.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"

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

int32_t SDKDriverBaseC::DoDialog(HWND owner, const char* name, uint32_t flags) {
  if (!name || !*name) IsisThrow(ERR_BAD_ARGUMENT);
  const bool keepsTags = (flags & kDialogKeepsTags) != 0;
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

// A settings dialog shows the values of Window 0 and marks the driver's dialog open; both are put
// back however the dialog ends.
class SDKDriverBaseC::SettingsDialogScope {
 public:
  explicit SettingsDialogScope(SDKDriverBaseC& driver)
      : m_Driver(driver), m_WasOpen(driver.m_DialogOpen), m_Window(driver.GetWindowTag()) {
    if (m_Window) m_Saved = m_Window->GetLong(0);
    m_Driver.m_DialogOpen = true;
    if (m_Window) m_Window->SetLong(0, 0);
  }
  ~SettingsDialogScope() {
    m_Driver.m_DialogOpen = m_WasOpen;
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
  const int32_t result = DoDialog(parent, GetDialogName(0).c_str(), options | kDialogKeepsCancel);
  return (options & kDialogKeepsCancel) ? result : 0;
}

int32_t SDKDriverBaseC::ShowMoreDialog(HWND parent) {
  SettingsDialogScope scope(*this);
  DoDialog(parent, GetDialogName(1).c_str(), 0);
  return 0;
}

int32_t SDKDriverBaseC::ShowAboutDialog(HWND parent) {
  DoDialog(parent, "ABOUTDIALOG", 0);
  return 0;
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
    ShowSettingsDialog(WindowArgument(m.arg1), static_cast<uint32_t>(m.arg2));
    DropStatusCallback();
    return 0;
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
  ScopedValue<bool> open(m_DialogOpen, true);
  DoDialog(WindowArgument(m.arg1), "AREADIALOG", static_cast<uint32_t>(m.arg2));
  return 0;
}

int32_t SDKDriverBaseC::OnExtendedDialog(const SDKMessage& m) {
  return WithOldAffectsOff([&] { return DoDialog(WindowArgument(m.arg1), GetDialogName(2).c_str(), 0); });
}

int32_t SDKDriverBaseC::OnWiaDialog(const SDKMessage& m) {
  return WithOldAffectsOff([&] { return DoDialog(WindowArgument(m.arg1), "WIADIALOG", 0); });
}

// ---- Network sharing ----

int32_t SDKDriverBaseC::NetworkMessage(uint16_t, intptr_t, intptr_t) { return 0; }

int32_t SDKDriverBaseC::DriverMessage1642(intptr_t) { return 0; }
