// "Save User Preference": the current settings saved under a name typed in edit 1167, and the
// settings sheet's Save... and Delete buttons beside the preference list.
#include <strings.h>

#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TextTrim.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DriverResources.h"
#include "driver/pagesize/StoreBoxes.h"
#include "driver/pagesize/StoreDialogs.h"
#include "driver/preferences/UserPreferenceBehaviours.h"
#include "driver/preferences/UserPreferenceStore.h"
#include "driver/tags/CatalogueTagC.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "host/isis/IsisAbi.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"

using namespace platform;
using namespace platform::ui;

namespace preferencedialog {

constexpr const char* kCaption = "Save User Preference";
// Cleared from the dialog flags when the name dialog is opened from the settings sheet.
constexpr uint32_t kSheetPageFlag = 0x80;

// The cast is unchecked, so these hooks must be called with an OxaDriverC.
OxaDriverC& Driver(SDKDriverBaseC* driver) { return *static_cast<OxaDriverC*>(driver); }

// A tag the driver does not have counts as unavailable.
bool Available(OxaDriverC& driver, const char* name) {
  SDKTagBaseC* tag = driver.FindTagByName(name);
  return tag && tag->IsAvailable();
}

// Registers the window with the open dialogs; Exit and ExitCancel each take it out again with the
// same handle and 0. The edit starts out empty every time.
int32_t Start(SDKDriverBaseC* base, HWND dialog) {
  WriteTraceLog("PREFERENCEDIALOG_start");
  Driver(base).OpenDialogs().Register(reinterpret_cast<uintptr_t>(dialog), 0);
  if (HWND edit = GetDlgItem(dialog, kPreferenceName)) {
    // Exit reads the name into a buffer of kMaxNameLength + 1 bytes, so this limit lets a typed
    // name fit together with its terminator.
    SendMessageA(edit, EM_LIMITTEXT, preference::kMaxNameLength, 0);
    SetWindowTextA(edit, "");
  }
  return 0;
}

int32_t ExitCancel(SDKDriverBaseC* base, HWND dialog) {
  WriteTraceLog("PREFERENCEDIALOG_exitcancel");
  Driver(base).OpenDialogs().Unregister(reinterpret_cast<uintptr_t>(dialog), 0);
  return 0;
}

// Checks the typed name, asks before overwriting, saves and then selects the new entry.
// ZIZ_ERR_CANCEL is returned for an invalid name or a refused overwrite. A failed save shows its
// code but returns 0, as a successful one does.
int32_t Exit(SDKDriverBaseC* base, HWND dialog) {
  WriteTraceLog("PREFERENCEDIALOG_exit");
  OxaDriverC& driver = Driver(base);
  driver.OpenDialogs().Unregister(reinterpret_cast<uintptr_t>(dialog), 0);
  CatalogueTagI* tag = nullptr;
  UserPreferenceBehaviourC* preference = FindUserPreference(driver, &tag);
  if (!preference) return 0;
  char text[preference::kMaxNameLength + 1] = {};
  GetDlgItemTextA(dialog, kPreferenceName, text, sizeof text);
  TrimRightSpaces(text, sizeof text);
  TrimLeftSpaces(text, sizeof text);
  const std::string name = text;
  // The name becomes one registry key below the store, and a backslash separates keys there: "A\B"
  // would address a key B inside A. A name made of spaces alone is empty after trimming and is
  // refused too.
  if (name.empty() || name.find('\\') != std::string::npos) {
    storebox::Show(driver, GetActiveWindow(), SDKStdTranslate(&driver, "Invalid name."), kCaption,
                   MB_OK | MB_ICONWARNING);
    return ZIZ_ERR_CANCEL;
  }
  const std::vector<std::string> names = preference->Names(*tag);
  std::string existing;
  // Entry 0 is the empty choice for no preference, so the search starts at 1. The stored spelling
  // is kept because it decides below between Save and Replace.
  for (size_t k = 1; k < names.size(); ++k) {
    if (strcasecmp(names[k].c_str(), name.c_str()) == 0) existing = names[k];
  }
  if (!existing.empty()) {
    const std::string question = storebox::FormatName(
        driver, "The '%s' setting already exists.\n\nDo you want to overwrite it?", name);
    // Any answer other than Yes leaves the stored entry untouched.
    if (storebox::Show(driver, GetActiveWindow(), question, kCaption, MB_YESNO | MB_ICONWARNING) != IDYES) {
      return ZIZ_ERR_CANCEL;
    }
  }
  // Stored names compare without letter case: another spelling is saved in place of the old entry,
  // which comes back when the save fails.
  const int32_t error = existing.empty() || existing == name ? preference->Save(*tag, name)
                                                             : preference->Replace(*tag, existing, name);
  if (error != 0) {
    storebox::Show(driver, GetActiveWindow(),
                   storebox::FormatCode(driver, "Could not save user preference. (Code %d)", error), kCaption,
                   MB_OK | MB_ICONWARNING);
    return 0;
  }
  // The name is selected only if the reread list holds it in exactly this spelling. Loading is
  // switched off around SetAscii because the driver already has these values; with it on, the
  // selection would read them all back from the registry.
  for (const std::string& stored : preference->Names(*tag)) {
    if (stored == name) {
      preference->SetEnabled(false);
      tag->Tag().SetAscii(name.c_str());
      preference->SetEnabled(true);
      break;
    }
  }
  return 0;
}

// The saving itself happens in Exit, which runs for the dialog opened here. UpdateDialogs comes
// before the availability test, so the controls are refreshed before the focus is moved.
int32_t AddPreference(SDKDriverBaseC* base, HWND button) {
  WriteTraceLog("SDKAddPreference");
  OxaDriverC& driver = Driver(base);
  // Removes just the one bit: flags of 0x1080 become 0x1000.
  driver.DoDialog(GetActiveWindow(), "PREFERENCEDIALOG", driver.GetDialogFlags() & ~kSheetPageFlag);
  driver.UpdateDialogs(1);
  // The new entry may have filled the list up to its maximum, which makes the Save button
  // unavailable. The focus then moves on to the next control so that it does not stay on a
  // disabled button.
  if (!Available(driver, "AddUserPreferenceEnabled") && button) {
    if (HWND next = GetWindow(button, GW_HWNDNEXT)) SetFocus(next);
  }
  return 0;
}

int32_t DeletePreference(SDKDriverBaseC* base, HWND button) {
  WriteTraceLog("SDKDeletePreference");
  OxaDriverC& driver = Driver(base);
  CatalogueTagI* tag = nullptr;
  UserPreferenceBehaviourC* preference = FindUserPreference(driver, &tag);
  if (!preference) return 0;
  const std::string name = tag->Tag().GetAsciiRaw();
  // A list of one holds nothing but the empty entry, and an empty value means that nothing is
  // selected; in both cases there is nothing to delete.
  if (preference->Names(*tag).size() <= 1 || name.empty()) return 0;
  const HWND owner = button ? GetParent(button) : GetActiveWindow();
  const std::string question = storebox::FormatName(driver, "Are you sure you want to delete '%s'?", name);
  if (storebox::Show(driver, owner, question, "Confirm User Preference Deletion", MB_YESNO | MB_ICONWARNING) == IDYES) {
    if (const int32_t error = preference->Delete(*tag, name)) {
      storebox::Show(driver, owner,
                     storebox::FormatCode(driver, "Could not delete the specified setting. (Code %d)", error), nullptr,
                     MB_OK | MB_ICONWARNING);
    }
    // Runs after a failed deletion as well as a successful one, so a Yes leaves no name selected
    // either way. A No keeps the selection.
    preference->ClearSelection(*tag);
  }
  driver.UpdateDialogs(1);
  if (button) {
    // With the selection cleared the Delete button is unavailable, so the focus goes back to the
    // control before it.
    if (HWND previous = GetWindow(button, GW_HWNDPREV)) SetFocus(previous);
  }
  return 0;
}

constexpr DWORD kDialogStyle = kM470DialogStyle;
constexpr DWORD kTab = WS_TABSTOP;

// The edit must directly follow the label: in a Windows dialog the label's &S shortcut moves the
// focus to the next control that can take it. The edit and the Cancel button end at the same x, 8
// + 184 = 142 + 50 = 192, which leaves a margin of 8 in the width of 200.
const M470DialogRow kPreferenceDialog = {
    .name = "PREFERENCEDIALOG",
    .caption = kCaption,
    .cx = 200,
    .cy = 62,
    .items =
        {
            {.cls = "STATIC", .text = "&Save user preference as :", .id = -1, .x = 8, .y = 8, .cx = 184, .cy = 8,
             .style = SS_LEFT},
            {.cls = "EDIT", .text = "", .id = kPreferenceName, .x = 8, .y = 20, .cx = 184, .cy = 12,
             .style = kTab | WS_BORDER | ES_AUTOHSCROLL},
            {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 88, .y = 40, .cx = 50, .cy = 14,
             .style = kTab | BS_DEFPUSHBUTTON},
            {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 142, .y = 40, .cx = 50, .cy = 14,
             .style = kTab | BS_PUSHBUTTON},
        },
};

}  // namespace preferencedialog

// AddPreference opens the dialog by the template name registered here. The hooks are known by
// their strings, so the functions may be renamed freely but the strings may not.
void M470RegisterPreferenceDialog(HINSTANCE module) {
  namespace dialog = preferencedialog;
  AddDialogTemplate(module, dialog::kPreferenceDialog.name,
                    M470MakeTemplate(dialog::kPreferenceDialog, dialog::kDialogStyle));
  SDKRegisterNamedHook("_PREFERENCEDIALOG_start@8", &preferencedialog::Start);
  SDKRegisterNamedHook("_PREFERENCEDIALOG_exit@8", &preferencedialog::Exit);
  SDKRegisterNamedHook("_PREFERENCEDIALOG_exitcancel@8", &preferencedialog::ExitCancel);
  SDKRegisterNamedHook("SDKAddPreference", &preferencedialog::AddPreference);
  SDKRegisterNamedHook("SDKDeletePreference", &preferencedialog::DeletePreference);
}
