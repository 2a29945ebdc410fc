// The functions push buttons and the host call by name besides the dialog callbacks: help for the
// open dialog, the rescan request, the scanner utility and the locale answer.
#include <string>

#include "driver/core/MakerFolder.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/COxaHelp.h"
#include "driver/dialogs/DialogExports.h"
#include "driver/panel/VedAvaviC.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/process/Process.h"
#include "platform/ui/Help.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TabControl.h"

using namespace platform;
using namespace platform::ui;

namespace {

struct HelpTopic {
  int32_t kind;
  uint32_t context;
};

// Each kind appears once, while several kinds may share a context, as 2 and 5 share 102. The order
// has no meaning, since the lookup goes through the whole list.
constexpr HelpTopic kHelpTopics[] = {
    {.kind = 2, .context = 102},  {.kind = 5, .context = 102},  {.kind = 4, .context = 201},
    {.kind = 6, .context = 203},  {.kind = 7, .context = 103},  {.kind = 8, .context = 104},
    {.kind = 10, .context = 101}, {.kind = 12, .context = 301}, {.kind = 13, .context = 302},
    {.kind = 14, .context = 107}, {.kind = 15, .context = 108}, {.kind = 17, .context = 106},
    {.kind = 20, .context = 105}, {.kind = 22, .context = 105}, {.kind = 25, .context = 109},
    {.kind = 26, .context = 111}, {.kind = 27, .context = 112}, {.kind = 28, .context = 110},
    {.kind = 30, .context = 401}, {.kind = 35, .context = 401}, {.kind = 31, .context = 402},
    {.kind = 32, .context = 403}, {.kind = 36, .context = 403}, {.kind = 33, .context = 404},
    {.kind = 37, .context = 404}, {.kind = 34, .context = 405},
};

constexpr int32_t kRescanTag = 0;

// Compares up to 32 characters, case included. If the class name cannot be read, the zeroed buffer
// compares as an empty name.
bool IsClass(HWND window, const char* name) {
  char cls[33] = {};
  GetClassNameA(window, cls, sizeof cls);
  return std::string(cls) == name;
}

// The page a help request is for: a sheet's current page (its first child when it tells none),
// the dialog itself otherwise.
HWND HelpWindowOf(HWND window) {
  if (!window) return nullptr;
  // The dialog window may be the tab control inside a sheet; only its parent, the sheet, can tell
  // the current page.
  if (IsClass(window, WC_TABCONTROLA)) window = GetParent(window);
  if (HWND page = PropSheet_GetCurrentPageHwnd(window)) return page;
  return window;
}

// Without a panel there is no help file to open, so nothing is shown and 0 is answered.
int32_t ShowHelpForKind(OxaDriverC& driver, HWND owner, int32_t kind) {
  VedAvaviC* panel = driver.Panel();
  if (!panel) return 0;
  const uint32_t context = HelpContextOf(kind);
  // Kind 15 opens context 108 directly; a kind that is not in the table has context 0 and opens
  // the help finder instead.
  return OxaHelp().WinHelp(owner, panel->GetHelpFile().c_str(), context != 0 ? HELP_CONTEXT : HELP_FINDER,
                           context);
}

// The window passed in is ignored: the page comes from the driver's own dialog window, and its
// handle is the key to its kind. A null driver answers -1, another kind of driver 0.
int32_t HelpFunc(SDKDriverBaseC* base, HWND) {
  if (!base) return -1;
  auto* ours = dynamic_cast<OxaDriverC*>(base);
  if (!ours) return 0;
  OxaDriverC& driver = *ours;
  HWND window = HelpWindowOf(driver.GetDialogWindow());
  const int32_t kind = driver.OpenDialogs().GetKind(reinterpret_cast<uintptr_t>(window));
  ShowHelpForKind(driver, window, kind);
  return 0;
}

// The window tag is set to 0 only while Rescan is written, then gets its saved value back. A
// driver without a Rescan tag is left unchanged.
int32_t RescanFunc(SDKDriverBaseC* base, HWND) {
  if (!base) return 0;
  return IsisGuard([&] {
    SDKTagBaseC* rescan = base->FindTagByName("Rescan");
    if (!rescan) return;
    SDKTagBaseC* window = base->GetWindowTag();
    const int32_t saved = window ? window->GetLong(0) : 0;
    if (window) window->SetLong(0, kRescanTag);
    rescan->SetLong(0, 1);
    if (window) window->SetLong(0, saved);
  });
}

// Answers 0 on every path, so a missing folder or a failed start never reaches the caller; only
// the failed start is traced.
int32_t RunScannerUtilityFunc(SDKDriverBaseC*, HWND) {
  std::filesystem::path folder;
  if (GetMakerFolder(folder, static_cast<int32_t>(MakerFolderKind::kSharedFiles)) != 0) return 0;
  const std::filesystem::path program = folder / "utility.exe";
  auto started = process::Process::Spawn(program, {});
  if (!started) {
    const int error = started.Error() != 0 ? started.Error() : 2;
    // Puts the system error into HRESULT form: error 5 is traced as 0x80070005. An error of 0 was
    // replaced by 2 above, so the trace never shows a bare 0x80070000.
    WriteTraceLogF("CreateProcess (utility.exe) error 0x%x", 0x80070000u | (uint32_t(error) & 0xFFFFu));
    return 0;
  }
  // Detached because nobody here waits for the program.
  started.Take().Detach();
  return 0;
}

}  // namespace

uint32_t HelpContextOf(int32_t kind) {
  for (const HelpTopic& topic : kHelpTopics) {
    if (topic.kind == kind) return topic.context;
  }
  return 0;
}

// The context must point to a DialogHelpContextC that lives as long as the dialog can ask for
// help; the gamma dialog keeps its own on the stack around the call.
int32_t DialogHelpCall(HWND window, void* context) {
  const auto* const help = static_cast<const DialogHelpContextC*>(context);
  if (!help || !help->driver) return -1;
  ShowHelpForKind(*help->driver, window, help->kind);
  return 0;
}

void ShowPageHelp(OxaDriverC& driver, HWND sheet) {
  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  // A sheet that names no current page falls back to its first child window.
  if (!page) page = GetWindow(sheet, GW_CHILD);
  ShowHelpForKind(driver, page, driver.OpenDialogs().GetKind(reinterpret_cast<uintptr_t>(page)));
}

// Buttons find these functions by the registered names, so the strings must match the names the
// dialogs use.
void M470RegisterDialogExports() {
  SDKRegisterNamedHook("SDKHelpFunc", &HelpFunc);
  SDKRegisterNamedHook("SDKRescanFunc", &RescanFunc);
  SDKRegisterNamedHook("SDKRunScannerUtility", &RunScannerUtilityFunc);
  M470RegisterMaintenanceExport();
  M470RegisterAboutStart();
}

// C linkage and default visibility keep the plain name exported, so the host can look it up.
extern "C" __attribute__((visibility("default"))) int32_t SetLocaleEnable() { return 1; }
