// The "Custom Page Size" dialog and the settings sheet's page-size buttons: a named size is added
// from the dialog (its name, width and length), the selected custom size deleted, or with Shift
// the whole list put back to the built-in sizes.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TextTrim.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DriverResources.h"
#include "driver/pagesize/PageSizeBehaviours.h"
#include "driver/pagesize/StoreBoxes.h"
#include "driver/pagesize/StoreDialogs.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "driver/tags/CatalogueTagC.h"
#include "host/isis/IsisAbi.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/values/PackRational16.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"

using namespace platform;
using namespace platform::ui;

namespace pagesizedialog {

constexpr const char* kCaption = "Custom Page Size";
constexpr const char* kConfirmDeletion = "Confirm Page Size Deletion";
// Exit applies this limit to the typed name; DeletePageSize passes its own, larger one for names
// already stored.
constexpr size_t kMaxName = 32;
// The dialog runs as a dialog of its own, not as a property-sheet page.
constexpr uint32_t kSheetPageFlag = 0x80;

// The cast is unchecked, so the hooks in this namespace must be run only with a driver that is an
// OxaDriverC.
OxaDriverC& Driver(SDKDriverBaseC* driver) { return *static_cast<OxaDriverC*>(driver); }

// The result is tested before use in each caller, which then falls back to a default or leaves the
// step out.
SDKTagBaseC* Tag(OxaDriverC& driver, const char* name) { return driver.FindTagByName(name); }

// A driver without the tag is passed over silently.
void SetAll(OxaDriverC& driver, const char* name, const SDKRatC& value) {
  if (SDKTagBaseC* tag = Tag(driver, name)) tag->SetAllRat(value);
}

// The entry's name as typed: at most 32 characters, without blanks at either end.
std::string TrimmedName(const char* text, size_t limit) {
  std::string name(text ? text : "");
  // The cut counts bytes and comes before the trimming: two leading blanks followed by 32 letters
  // are cut to 32 bytes and end up as 30 letters.
  if (name.size() > limit) name.resize(limit);
  // The trims work on the buffer and get its size by value, so the string's own length does not
  // change. The zero lets the copy in the return statement stop where the trimmed text ends.
  name.push_back('\0');
  TrimRightSpaces(name.data(), name.size());
  TrimLeftSpaces(name.data(), name.size());
  return std::string(name.c_str());
}

// Brings the PageSize selection in line with TagRotationPage. Exit and ExitCancel call it after
// TagRestoreValue, because only then does that tag hold the rotation from before the dialog again.
// Without the tag the unrotated entry is chosen.
void SelectRotationOf(OxaDriverC& driver) {
  CatalogueTagI* pageSize = nullptr;
  if (PageSizeBehaviourC* sizes = FindPageSizeBehaviour(driver, &pageSize)) {
    SDKTagBaseC* rotation = Tag(driver, "TagRotationPage");
    sizes->SelectRotation(*pageSize, rotation && rotation->GetLongRaw(0) != 0);
  }
}

// Prepares the dialog's tags. The values are saved before the rotation and the custom extents are
// overwritten, since Exit and ExitCancel rely on TagRestoreValue to bring the earlier ones back.
int32_t Start(SDKDriverBaseC* base, HWND dialog) {
  OxaDriverC& driver = Driver(base);
  driver.OpenDialogs().Register(reinterpret_cast<uintptr_t>(dialog), 0);
  driver.TagSaveValue(0);
  // The rotation tag and the selection are both set to unrotated, so that the two agree while the
  // dialog is open.
  if (SDKTagBaseC* rotation = Tag(driver, "TagRotationPage")) rotation->SetLongRaw(0, 0);
  CatalogueTagI* pageSize = nullptr;
  if (PageSizeBehaviourC* sizes = FindPageSizeBehaviour(driver, &pageSize)) sizes->SelectRotation(*pageSize, false);
  SDKTagBaseC* width = Tag(driver, "ImageWidthInch");
  SDKTagBaseC* length = Tag(driver, "ImageLengthInch");
  // The size fields start from the current image extents. They are filled only as a pair, so a new
  // width never stands beside an old length.
  if (width && length) {
    SetAll(driver, "CustomPageWidthInch", width->GetValidRat(0, false));
    SetAll(driver, "CustomPageLengthInch", length->GetValidRat(0, false));
  }
  return 0;
}

// Undoes what Start did: the saved values come back first, then the selection is matched to the
// restored rotation. The other order would match it to the 0 that Start had set.
int32_t ExitCancel(SDKDriverBaseC* base, HWND dialog) {
  OxaDriverC& driver = Driver(base);
  driver.OpenDialogs().Unregister(reinterpret_cast<uintptr_t>(dialog), 0);
  driver.TagRestoreValue(0);
  SelectRotationOf(driver);
  return 0;
}

// Only IDYES counts as consent; any other result of the box leaves things as they are.
bool Yes(OxaDriverC& driver, const std::string& question, const char* caption, HWND owner) {
  return storebox::Show(driver, owner, question, caption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// Replacing a stored size, or its turned twin, is asked first. ZIZ_ERR_CANCEL when the user
// keeps it; nothing is removed here: the new entry is written before an old one goes.
int32_t ConfirmPageSizeOverwrite(OxaDriverC& driver, const pagesize::PageSizeStoreC& store, const std::string& name,
                                 const std::string& rotated, bool* removeRotated) {
  const char* const question = "The '%s' page size already exists.\n\nDo you want to overwrite it?";
  *removeRotated = false;
  // At most one question is asked. With the name stored, the user is asked about it alone, and a
  // stored twin is then marked for removal without a second question. With only the twin stored,
  // the question names the twin. With neither, the result is 0 at once. On a cancel *removeRotated
  // is still false.
  if (store.ReadEntry(name, nullptr, nullptr)) {
    if (!Yes(driver, storebox::FormatName(driver, question, name), kCaption, GetActiveWindow())) return ZIZ_ERR_CANCEL;
    *removeRotated = store.ReadEntry(rotated, nullptr, nullptr);
  } else if (store.ReadEntry(rotated, nullptr, nullptr)) {
    if (!Yes(driver, storebox::FormatName(driver, question, rotated), kCaption, GetActiveWindow())) {
      return ZIZ_ERR_CANCEL;
    }
    *removeRotated = true;
  }
  return 0;
}

// Checks the typed name, settles any overwrite with the user, writes the size to the store and
// selects it. ZIZ_ERR_CANCEL is returned only before the store is touched; once writing has begun
// the result is 0, and a failure is told by a message.
int32_t Exit(SDKDriverBaseC* base, HWND dialog) {
  OxaDriverC& driver = Driver(base);
  driver.OpenDialogs().Unregister(reinterpret_cast<uintptr_t>(dialog), 0);
  CatalogueTagI* pageSize = nullptr;
  PageSizeBehaviourC* sizes = FindPageSizeBehaviour(driver, &pageSize);
  SDKTagBaseC* custom = Tag(driver, "CustomPageSize");
  if (!sizes || !custom) return 0;
  const std::string name = TrimmedName(custom->GetAscii(), kMaxName);
  // The name becomes a registry key below the store, where a backslash separates levels: "Card\1"
  // would make a key "1" inside "Card" instead of one entry. A reserved name would clash with a
  // built-in size or with automatic detection.
  if (name.empty() || name.find('\\') != std::string::npos || sizes->IsReservedName(*pageSize, name)) {
    storebox::Show(driver, GetActiveWindow(), SDKStdTranslate(&driver, "Invalid name."), kCaption,
                   MB_OK | MB_ICONEXCLAMATION);
    return ZIZ_ERR_CANCEL;
  }
  pagesize::PageSizeStoreC store = sizes->Store(*pageSize);
  // For "Card" this is "Card" and a blank followed by the translated "(Rotated)", the name under
  // which a turned twin is looked for.
  const std::string rotated = PageSizeBehaviourC::MakeRotatedName(*pageSize, name);
  bool removeRotated = false;
  if (ConfirmPageSizeOverwrite(driver, store, name, rotated, &removeRotated) != 0) return ZIZ_ERR_CANCEL;
  SDKTagBaseC* width = Tag(driver, "CustomPageWidthInch");
  SDKTagBaseC* length = Tag(driver, "CustomPageLengthInch");
  // The extents and the unit are read here, ahead of TagRestoreValue below, which puts back the
  // values saved by Start.
  const SDKRatC w = width ? width->GetRat(0) : SDKRatC(0);
  const SDKRatC l = length ? length->GetRat(0) : SDKRatC(0);
  pagesize::RecordC record;
  SDKTagBaseC* units = Tag(driver, "Units");
  record.units = static_cast<uint32_t>(units ? units->GetLongRaw(0) : 1);
  // Marks the entry as the user's own; the store's Read lists such entries after the built-in
  // ones.
  record.custom = 1;
  // The new entry is in the store before any old one goes.
  int32_t error = store.ReplaceEntry(name, PackRational16(w.m_Num, w.m_Den), PackRational16(l.m_Num, l.m_Den), record);
  // The old twin goes only once the new entry is stored, so a failed write loses nothing. Its
  // partner is made to forget it first; that step's result is not looked at, only the deletion's
  // error is reported.
  if (error == 0 && removeRotated) {
    std::string twin;
    if (store.ReadEntry(rotated, nullptr, &twin) && !twin.empty()) store.SetTwinName(twin, nullptr);
    error = store.Delete(rotated);
  }
  // These steps run after a failure too, because the store may have changed by then: the new entry
  // can be written while deleting the twin failed. Reload makes the table match what is really
  // stored.
  driver.TagRestoreValue(0);
  SelectRotationOf(driver);
  sizes->Reload(*pageSize);
  if (error != 0) {
    storebox::Show(driver, GetActiveWindow(),
                   storebox::FormatCode(driver, "Could not save custom page size. (Code %d)", error), kCaption,
                   MB_OK | MB_ICONWARNING);
    // The selection stays the one restored above, since the new name is not chosen after an error.
    return 0;
  }
  // Selecting comes after Reload, when the table already holds the new entry under this name.
  pageSize->Tag().SetAscii(name.c_str());
  (void)dialog;
  return 0;
}

// A tag the driver lacks counts as unavailable.
bool Available(OxaDriverC& driver, const char* name) {
  SDKTagBaseC* tag = Tag(driver, name);
  return tag && tag->IsAvailable();
}

int32_t AddPageSize(SDKDriverBaseC* base, HWND button) {
  WriteTraceLog("SDKAddPageSize");
  OxaDriverC& driver = Driver(base);
  // The sheet's own flags are passed on with only the page bit cleared: 0x81 becomes 0x01.
  driver.DoDialog(GetParent(button), "PAGESIZEDIALOG", driver.GetDialogFlags() & ~kSheetPageFlag);
  driver.UpdateDialogs(1);
  // Asked only after the dialog and the update, as a new size can change the answer. The focus
  // then moves on, so that it does not stay on a button that can no longer be used.
  if (!Available(driver, "AddPageSizeEnabled") && button) {
    if (HWND next = GetWindow(button, GW_HWNDNEXT)) SetFocus(next);
  }
  return 0;
}

int32_t DeletePageSize(SDKDriverBaseC* base, HWND button) {
  WriteTraceLog("SDKDeletePageSize");
  OxaDriverC& driver = Driver(base);
  // This guards the reset with Shift as well as the plain deletion.
  if (!Available(driver, "DeletePageSizeEnabled")) return 0;
  CatalogueTagI* pageSize = nullptr;
  PageSizeBehaviourC* sizes = FindPageSizeBehaviour(driver, &pageSize);
  if (!sizes) return 0;
  const HWND owner = button ? GetParent(button) : GetActiveWindow();
  // The top bit of the SHORT is set while the key is down, which makes the value negative. Shift
  // is read before the question appears, so releasing it later changes nothing.
  if (GetAsyncKeyState(VK_SHIFT) < 0) {
    if (Yes(driver, SDKStdTranslate(&driver, "Are you sure you want to reset all page sizes?"), kConfirmDeletion,
            owner)) {
      if (const int32_t error = sizes->ResetAll(*pageSize)) {
        storebox::Show(driver, owner, storebox::FormatCode(driver, "Could not reset page sizes. (Code %d)", error),
                       nullptr, MB_OK | MB_ICONWARNING);
      }
    }
  } else {
    // The limit is wider than the dialog's 32, so a longer stored name is not cut and still
    // matches its entry.
    const std::string name = TrimmedName(pageSize->Tag().GetAsciiRaw(), 256);
    if (Yes(driver, storebox::FormatName(driver, "Are you sure you want to delete '%s'?", name), kConfirmDeletion,
            owner)) {
      if (const int32_t error = sizes->DeleteEntry(*pageSize, name)) {
        storebox::Show(driver, owner,
                       storebox::FormatCode(driver, "Could not delete the specified page size. (Code %d)", error),
                       nullptr, MB_OK | MB_ICONWARNING);
      }
    }
  }
  driver.UpdateDialogs(1);
  // The counterpart of the focus step in AddPageSize, moving backwards to the previous control.
  if (!Available(driver, "DeletePageSizeEnabled") && button) {
    if (HWND previous = GetWindow(button, GW_HWNDPREV)) SetFocus(previous);
  }
  return 0;
}

constexpr DWORD kDialogStyle = kM470DialogStyle;
constexpr DWORD kTab = WS_TABSTOP;

// The SDK edit and combo controls carry the name of their tag as text, the same tags that Start
// fills and Exit reads. The order of the items is the tab order, and each label stands right
// before its control so that its mnemonic leads there. The labels share the id -1 because nothing
// addresses them.
const M470DialogRow kPageSizeDialog = {
    .name = "PAGESIZEDIALOG",
    .caption = kCaption,
    .cx = 200,
    .cy = 96,
    .items =
        {
            {.cls = "STATIC", .text = "&Name:", .id = -1, .x = 8, .y = 10, .cx = 50, .cy = 8, .style = SS_LEFT},
            {.cls = "SDKEdit", .text = "CustomPageSize", .id = kPageSizeName, .x = 62, .y = 8, .cx = 130, .cy = 12,
             .style = kTab},
            {.cls = "STATIC", .text = "&Width:", .id = -1, .x = 8, .y = 28, .cx = 50, .cy = 8, .style = SS_LEFT},
            {.cls = "SDKEdit", .text = "CustomPageWidthInch", .id = kPageSizeWidth, .x = 62, .y = 26, .cx = 60,
             .cy = 12, .style = kTab},
            {.cls = "STATIC", .text = "&Length:", .id = -1, .x = 8, .y = 46, .cx = 50, .cy = 8, .style = SS_LEFT},
            {.cls = "SDKEdit", .text = "CustomPageLengthInch", .id = kPageSizeLength, .x = 62, .y = 44, .cx = 60,
             .cy = 12, .style = kTab},
            {.cls = "STATIC", .text = "&Units:", .id = -1, .x = 128, .y = 28, .cx = 64, .cy = 8, .style = SS_LEFT},
            {.cls = "SDKComboBox", .text = "Units", .id = kPageSizeUnits, .x = 128, .y = 40, .cx = 64, .cy = 60,
             .style = kTab | WS_VSCROLL},
            // Fills the width and length in from a sheet the scanner measures.
            {.cls = "SDKPushFunc", .text = "SDKCustomAutoSize,&Measure", .id = kPageSizeMeasure, .x = 8, .y = 74,
             .cx = 50, .cy = 14, .style = kTab},
            {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 88, .y = 74, .cx = 50, .cy = 14,
             .style = kTab | BS_DEFPUSHBUTTON},
            {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 142, .y = 74, .cx = 50, .cy = 14,
             .style = kTab | BS_PUSHBUTTON},
        },
};

}  // namespace pagesizedialog

void M470RegisterCustomAutoSize();

// The dialog's name ties several places together: the template added here, the DoDialog call in
// AddPageSize and the start, exit and exitcancel hooks. Renaming it means changing all of them.
void M470RegisterPageSizeDialog(HINSTANCE module) {
  namespace dialog = pagesizedialog;
  AddDialogTemplate(module, dialog::kPageSizeDialog.name,
                    M470MakeTemplate(dialog::kPageSizeDialog, dialog::kDialogStyle));
  SDKRegisterNamedHook("_PAGESIZEDIALOG_start@8", &pagesizedialog::Start);
  SDKRegisterNamedHook("_PAGESIZEDIALOG_exit@8", &pagesizedialog::Exit);
  SDKRegisterNamedHook("_PAGESIZEDIALOG_exitcancel@8", &pagesizedialog::ExitCancel);
  SDKRegisterNamedHook("SDKAddPageSize", &pagesizedialog::AddPageSize);
  SDKRegisterNamedHook("SDKDeletePageSize", &pagesizedialog::DeletePageSize);
  M470RegisterCustomAutoSize();
}
