// The start, exit and exit-cancel callbacks of the driver's settings dialogs and pages, found by
// the framework under the dialog's name. One row per dialog says what its callbacks do besides
// the common steps (log, list, sliders, page-size list); other files add the dialogs whose
// callbacks are their own.
#include <array>
#include <string>
#include <utility>

#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DialogCallbacks.h"
#include "driver/dialogs/DialogDecoration.h"
#include "driver/dialogs/DialogFit.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr int kPageSizeList = 1282;
constexpr int kOptionControl = 1070;

struct DialogRow {
  const char* name;
  int32_t kind;
  bool logs = true;           // the callbacks write their names to the trace log
  bool logsStartTwice = false;
  bool listed = true;         // the common start and exits run (list, sliders, page-size list)
  bool sheet = false;         // a tab page: sheet layout and buttons
  bool focus = false;         // the sheet's Default button keeps the focus, the Area button goes
  bool okLabel = false;       // OK reads "Scan" in TWAIN mode
  bool settingsWindow = false;
  bool hideArea = false;
  bool fitPictures = false;
  bool optionControl = false;
  bool hidePreviewWithoutScan = false;
  bool sideBrightnessOnExit = false;  // after the common exit
  bool sideBrightnessOnStart = false;
  bool exitCheck = false;             // the scan-settings check before the common exit
  bool savesDefaultPageSize = false;
  bool ownOkLabel = false;  // the dialog's own OK button, in every mode
  // Start steps of the pages without a list entry.
  bool decorateChildren = false;
  bool statusIcons = false;
  bool sliders = false;
  bool startOnly = false;
  // Opens on its owner with its lists dropping as wide as their items.
  bool fitOnOwner = false;
};

constexpr DialogRow kRows[] = {
    {.name = "AREADIALOG", .kind = 2, .fitOnOwner = true},
    {.name = "TAB_SCANAREA_SETTING", .kind = 2, .fitOnOwner = true},
    {.name = "CONFIGUREDIALOG", .kind = 3, .savesDefaultPageSize = true},
    {.name = "EXTENDEDDIALOG", .kind = 4, .settingsWindow = true, .sideBrightnessOnExit = true, .ownOkLabel = true},
    {.name = "EXTENDEDAREADIALOG",
     .kind = 5,
     .hidePreviewWithoutScan = true,
     .sideBrightnessOnStart = true,
     .fitOnOwner = true},
    {.name = "EXTENDEDMOREDIALOG", .kind = 6},
    {.name = "MOREDIALOGEX", .kind = 8},
    {.name = "MOREDIALOG", .kind = 7, .settingsWindow = true, .sideBrightnessOnExit = true},
    {.name = "SETDIALOG", .kind = 10, .settingsWindow = true, .hideArea = true, .sideBrightnessOnExit = true},
    {.name = "ORIENTATIONDIALOG", .kind = 16, .fitPictures = true},
    {.name = "FILTERDIALOG", .kind = 20},
    {.name = "OCRDIALOG", .kind = 23},
    {.name = "TAB_BASIC_SETTING", .kind = 30, .logsStartTwice = true, .sheet = true, .focus = true, .exitCheck = true},
    {.name = "TAB_BRIGHTNESS_SETTING", .kind = 31, .sheet = true, .okLabel = true, .sideBrightnessOnExit = true},
    {.name = "TAB_IMAGEPROCESSING_SETTING", .kind = 32, .sheet = true},
    {.name = "TAB_OTHERS_SETTING", .kind = 33, .sheet = true, .optionControl = true},
    {.name = "TAB_TWAIN_OTHERS_SETTING", .kind = 33, .sheet = true, .optionControl = true},
    {.name = "TAB_ZENTRIX_BASIC_SETTING", .kind = 34, .sheet = true, .focus = true},
    {.name = "TAB_ZENTRIX_BASIC_SETTING_PAVON", .kind = 34, .sheet = true, .focus = true},
    {.name = "TAB_TWAIN_BASIC_SETTING",
     .kind = 35,
     .logsStartTwice = true,
     .sheet = true,
     .focus = true,
     .okLabel = true,
     .exitCheck = true},
    {.name = "TAB_TWAIN_IMAGEPROCESSING_SETTING",
     .kind = 36,
     .logsStartTwice = true,
     .sheet = true,
     .focus = true,
     .okLabel = true,
     .exitCheck = true},
    {.name = "TAB_BLACKRATIO_SETTING", .kind = 0, .startOnly = true},
    {.name = "TAB_BLEEDTHROUGH_SETTING",
     .kind = 0,
     .logs = false,
     .listed = false,
     .decorateChildren = true,
     .sliders = true,
     .startOnly = true},
    {.name = "TAB_AUTOCOLOR_SETTING", .kind = 0, .logs = false, .listed = false, .statusIcons = true, .sliders = true,
     .startOnly = true},
    {.name = "TAB_SCANWAIT_SETTING", .kind = 0, .logs = false, .listed = false, .sliders = true, .startOnly = true},
};

OxaDriverC& Driver(SDKDriverBaseC* driver) { return *static_cast<OxaDriverC*>(driver); }
uintptr_t Handle(HWND window) { return reinterpret_cast<uintptr_t>(window); }

void Log(const DialogRow& row, const char* suffix) {
  if (row.logs) WriteTraceLog((std::string(row.name) + "_" + suffix).c_str());
}

// The page-size list drops down far enough to show every size.
void GrowPageSizeList(OxaDriverC& driver, HWND dialog) {
  HWND list = GetDlgItem(dialog, kPageSizeList);
  if (!list) return;
  SDKTagBaseC* sizes = driver.FindTagByName("PageSize");
  int32_t count = 0;
  if (sizes) IsisGuard([&] { count = sizes->GetChoices()->GetCount(); });
  RECT r{};
  GetWindowRect(list, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const int height = 100 * (r.bottom - r.top) * std::max<int32_t>(count, 1);
  SetWindowPos(list, nullptr, r.left, r.top, r.right - r.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// CONFIGUREDIALOG's DefaultPageSize text, from its start to its exit, with the driver it belongs
// to: a dialog cancelled before it started (or another driver's) has nothing to put back.
struct SavedPageSizeC {
  const SDKDriverBaseC* driver = nullptr;
  std::string text;
};
SavedPageSizeC& SavedDefaultPageSize() {
  static SavedPageSizeC saved;
  return saved;
}

void HidePreviewButtons(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[33] = {};
    GetClassNameA(c, cls, sizeof cls);
    if (std::string(cls) != "SDKPreviewButton") continue;
    ShowWindow(c, SW_HIDE);
    EnableWindow(c, FALSE_);
  }
}

void SheetSteps(const DialogRow& row, OxaDriverC& driver, HWND page) {
  HWND sheet = GetParent(page);
  m470dialogs::LayoutTabPage(page);
  m470dialogs::DecorateSheetButtons(driver, sheet);
  m470dialogs::PlaceDefaultButton(sheet);
  if (row.focus) {
    m470dialogs::KeepFocusOnCommand(GetDlgItem(sheet, 6));
    m470dialogs::WatchTabChange(sheet, driver);
    m470dialogs::HideAreaButton(driver, page);
  }
}

int32_t RunStart(const DialogRow& row, SDKDriverBaseC* base, HWND window) {
  OxaDriverC& driver = Driver(base);
  Log(row, "start");
  if (row.logsStartTwice) Log(row, "start");
  if (!row.listed) {
    if (row.decorateChildren) m470dialogs::DecorateDialogChildren(window);
    if (row.statusIcons) m470dialogs::AttachStatusIcons(driver, window);
    if (row.sliders) m470dialogs::DecorateSliders(driver, window);
    return 0;
  }
  driver.OpenDialogs().Register(Handle(window), row.kind);
  m470dialogs::DecorateSliders(driver, window);
  GrowPageSizeList(driver, window);
  if (row.savesDefaultPageSize) {
    SDKTagBaseC* tag = driver.FindTagByName("DefaultPageSize");
    if (tag) IsisGuard([&] { SavedDefaultPageSize() = {.driver = base, .text = tag->GetAscii()}; });
  }
  if (row.settingsWindow) driver.SetDialogWindow(window);
  if (row.sideBrightnessOnStart) IsisGuard([&] { driver.ApplySideBrightnessToWindows(); });
  if (row.hidePreviewWithoutScan && m470dialogs::IsDialogWithoutScan(driver)) HidePreviewButtons(window);
  if (row.hideArea) m470dialogs::HideAreaButton(driver, window);
  if (row.fitPictures) m470dialogs::FitPictureStatics(window);
  if (row.sheet) SheetSteps(row, driver, window);
  if (row.optionControl) m470dialogs::PlaceOptionControl(driver, window);
  if (row.fitOnOwner) {
    m470dialogs::FitDropListsToItems(window);
    m470dialogs::PlaceOnOwner(window);
  }
  if (row.okLabel || row.ownOkLabel) {
    IsisGuard([&] { driver.CreateScanPanel(0); });
    HWND owner = row.sheet ? GetParent(window) : window;
    if (row.ownOkLabel || driver.IsTwainMode()) m470dialogs::SetOkLabel(driver, owner);
  }
  return 0;
}

int32_t RunExit(const DialogRow& row, SDKDriverBaseC* base, HWND window) {
  OxaDriverC& driver = Driver(base);
  if (row.exitCheck && CheckScanSettingsOnExit(driver)) return ZIZ_ERR_CANCEL;
  Log(row, "exit");
  driver.OpenDialogs().Unregister(Handle(window), row.kind);
  if (row.savesDefaultPageSize) SavedDefaultPageSize() = {};
  if (row.sideBrightnessOnExit) {
    // What the sliders show must reach the windows, else the dialog stays.
    const int32_t error = IsisGuard([&] { driver.ApplySideBrightnessToWindows(); });
    if (error != 0) return error;
  }
  return 0;
}

int32_t RunExitCancel(const DialogRow& row, SDKDriverBaseC* base, HWND window) {
  OxaDriverC& driver = Driver(base);
  Log(row, "exitcancel");
  driver.OpenDialogs().Unregister(Handle(window), row.kind);
  if (row.savesDefaultPageSize) {
    const SavedPageSizeC saved = std::exchange(SavedDefaultPageSize(), {});
    SDKTagBaseC* tag = driver.FindTagByName("DefaultPageSize");
    if (tag && saved.driver == base) IsisGuard([&] { tag->SetAscii(saved.text.c_str()); });
  }
  return 0;
}

// Another framework driver showing a dialog of the same name gets none of these steps.
bool IsOurs(SDKDriverBaseC* driver) { return dynamic_cast<OxaDriverC*>(driver) != nullptr; }

template <size_t I>
int32_t Start(SDKDriverBaseC* driver, HWND window) {
  if (!IsOurs(driver)) return 0;
  return IsisGuard([&] { RunStart(kRows[I], driver, window); });
}
template <size_t I>
int32_t Exit(SDKDriverBaseC* driver, HWND window) {
  if (!IsOurs(driver)) return 0;
  int32_t result = 0;
  const int32_t error = IsisGuard([&] { result = RunExit(kRows[I], driver, window); });
  return error != 0 ? error : result;
}
template <size_t I>
int32_t ExitCancel(SDKDriverBaseC* driver, HWND window) {
  if (!IsOurs(driver)) return 0;
  return IsisGuard([&] { RunExitCancel(kRows[I], driver, window); });
}

template <size_t I>
void RegisterRow() {
  const std::string name = kRows[I].name;
  SDKRegisterNamedHook((name + "_start").c_str(), &Start<I>);
  if (kRows[I].startOnly) return;
  SDKRegisterNamedHook((name + "_exit").c_str(), &Exit<I>);
  SDKRegisterNamedHook((name + "_exitcancel").c_str(), &ExitCancel<I>);
}

template <size_t... I>
void RegisterRows(std::index_sequence<I...>) {
  (RegisterRow<I>(), ...);
}

int32_t OnDialogOpen(SDKDriverBaseC*, HWND) { return 0; }

int32_t OnDialogEnd(SDKDriverBaseC* driver, HWND) {
  if (!IsOurs(driver)) return 0;
  Driver(driver).Members()->m_DialogMode = 0;
  return 0;
}

}  // namespace

bool CheckScanSettingsOnExit(OxaDriverC& driver) {
  // The M-470 scans whatever the dialogs let through: only the partial-set flag is cleared.
  driver.Members()->m_PartialTagResult = 0;
  return false;
}

int32_t DialogKindOf(const char* name) {
  for (const DialogRow& row : kRows) {
    if (std::string(row.name) == name) return row.listed ? row.kind : 0;
  }
  return 0;
}

void M470RegisterDialogCallbacks() {
  RegisterRows(std::make_index_sequence<std::size(kRows)>());
  SDKRegisterNamedHook("OnSDKDialogOpen", &OnDialogOpen);
  SDKRegisterNamedHook("OnSDKDialogClose", &OnDialogEnd);
  SDKRegisterNamedHook("OnSDKDialogCancel", &OnDialogEnd);
}
