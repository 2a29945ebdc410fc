// The scanner adjustment program: started from the maker's folder with the device released so
// that it can open the scanner, watched by a thread timer, and the device taken back when it ends.
// While it runs the driver is busy and the dialog cannot be confirmed or cancelled.
#include <mutex>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/core/MakerFolder.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DialogExports.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/dialogs/SDKPushControls.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/process/Process.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TabControl.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr UINT kWatchMs = 500;
constexpr int kBlockedControls[] = {IDOK, IDCANCEL, 1098};

// One program is watched per process. The lock keeps a driver that ends on another thread from
// going while the watch works on it; recursive because the watch's refresh may pump messages.
std::recursive_mutex g_WatchLock;
OxaDriverC* g_Watched = nullptr;

void SetDisableTimer(OxaDriverC& driver, int32_t value) {
  if (SDKTagBaseC* tag = driver.FindTag(ISIS_TAG_DISABLE_TIMER)) IsisGuard([&] { tag->SetLong(0, value); });
}

// The window that holds OK and Cancel: the sheet of a tab control, else the dialog itself.
HWND ButtonOwner(OxaDriverC& driver) {
  HWND window = driver.GetDialogWindow();
  if (!window) return nullptr;
  char cls[33] = {};
  GetClassNameA(window, cls, sizeof cls);
  return std::string(cls) == WC_TABCONTROLA ? GetParent(window) : window;
}

void EnableBlockedControls(OxaDriverC& driver, bool enable) {
  HWND owner = ButtonOwner(driver);
  if (!owner) return;
  HWND page = PropSheet_GetCurrentPageHwnd(owner);
  for (int id : kBlockedControls) {
    HWND control = GetDlgItem(owner, id);
    if (!control && page) control = GetDlgItem(page, id);
    // Held: the dialog's refreshes (the push button's own among them) leave it disabled.
    SDKHoldControlDisabled(control, !enable);
  }
}

void CheckMaintenanceAppProc(HWND, UINT, UINT_PTR id, DWORD) {
  WriteTraceLog("CheckMaintenanceAppProc");
  std::lock_guard hold(g_WatchLock);
  OxaDriverC* driver = g_Watched;
  // A watch whose driver ended (on a thread that could not kill this timer) stops itself.
  if (!driver || driver->Members()->m_MaintenanceTimer != id) {
    KillTimer(nullptr, id);
    return;
  }
  DriverMembersC& m = *driver->Members();
  const auto stopWatching = [&] {
    KillTimer(nullptr, m.m_MaintenanceTimer);
    m.m_MaintenanceTimer = 0;
    g_Watched = nullptr;
  };
  if (!m.m_MaintenanceProcess.Valid()) {
    stopWatching();
  } else {
    if (m.m_MaintenanceProcess.IsRunning()) return;
    stopWatching();
    IsisGuard([&] { driver->ReopenStiDevice(); });
    m.m_MaintenanceProcess = {};
    driver->SetTagBusy(false);
    EnableBlockedControls(*driver, true);
    IsisGuard([&] { driver->UpdateDialogs(1); });
    IsisGuard([&] { driver->SetPanelState(1, 1); });
    if (m.m_MaintenanceFocus) SetFocus(reinterpret_cast<HWND>(m.m_MaintenanceFocus));
    m.m_MaintenanceFocus = 0;
  }
  SetDisableTimer(*driver, 0);
}

int32_t MaintenanceFunc(SDKDriverBaseC* base, HWND owner) {
  auto* driver = dynamic_cast<BrskDriverC*>(base);
  std::lock_guard hold(g_WatchLock);
  if (!driver || driver->IsTagBusy() || g_Watched) return ZIZ_ERR_SOFTWARE;
  std::filesystem::path program;
  std::vector<std::string> arguments;
  if (!driver->GetMaintenanceProgram(program, arguments)) return ZIZ_ERR_SOFTWARE;
  DriverMembersC& m = *driver->Members();
  m.m_MaintenanceFocus = reinterpret_cast<uintptr_t>(GetFocus());
  process::SpawnOptions options;
  options.workingDirectory = program.parent_path();
  IsisGuard([&] { driver->CloseStiDevice(); });
  auto started = process::Process::Spawn(program, arguments, options);
  if (!started) {
    // The device comes back before the user reads why.
    IsisGuard([&] { driver->ReopenStiDevice(); });
    SDKLocaleScopeC scope(driver);
    const std::string caption = SDKTranslateText(driver, "Scanner Adjustment");
    MessageBoxA(owner, SDKTranslateText(driver, "Could not execute scanner adjustment."), caption.c_str(),
                MB_OK | MB_ICONWARNING);
    return ZIZ_ERR_SOFTWARE;
  }
  m.m_MaintenanceProcess = started.Take();
  g_Watched = driver;
  const UINT_PTR timer = SetTimer(nullptr, 0, kWatchMs, &CheckMaintenanceAppProc);
  if (timer == 0) {
    // Nobody would take the device back: it is taken back now and the program runs on alone.
    g_Watched = nullptr;
    m.m_MaintenanceProcess.Detach();
    m.m_MaintenanceProcess = {};
    IsisGuard([&] { driver->ReopenStiDevice(); });
    return ZIZ_ERR_SOFTWARE;
  }
  m.m_MaintenanceTimer = timer;
  WriteTraceLogF("SDKMaintenanceFunc: timer id = %d", static_cast<int>(timer));
  WriteTraceLogF("hProcess = %#08x, hThread = %#08x, dwProcessId = %#08x, dwThreadId = %#08x",
                 unsigned(m.m_MaintenanceProcess.Pid()), 0u, unsigned(m.m_MaintenanceProcess.Pid()), 0u);
  SetDisableTimer(*driver, 1);
  driver->SetTagBusy(true);
  EnableBlockedControls(*driver, false);
  IsisGuard([&] { driver->UpdateDialogs(1); });
  IsisGuard([&] { driver->SetPanelState(8, 1); });
  return 0;
}

}  // namespace

bool BrskDriverC::GetMaintenanceProgram(std::filesystem::path& program, std::vector<std::string>& arguments) {
  std::filesystem::path maker;
  if (GetMakerFolder(maker, static_cast<int32_t>(MakerFolderKind::kMaker)) != 0) return false;
  program = maker / SDKGetModuleName() / "shading.exe";
  const bool simulated = StiDevice().IsSimulated();
  const int adapter = 0;
  const int target = simulated ? 0 : static_cast<int>(StiDevice().GetAddress().target);
  arguments = {"-card", std::to_string(adapter), "-target", std::to_string(target),
               "-lang", std::to_string(Dv1GetLanguage()), "-ignore_multiple"};
  return true;
}

void EndMaintenanceWatch(OxaDriverC& driver) {
  std::lock_guard hold(g_WatchLock);
  if (g_Watched != &driver) return;
  DriverMembersC& m = *driver.Members();
  KillTimer(nullptr, m.m_MaintenanceTimer);
  m.m_MaintenanceTimer = 0;
  g_Watched = nullptr;
  // The program is the user's: it runs on without the driver.
  m.m_MaintenanceProcess.Detach();
  m.m_MaintenanceProcess = {};
  m.m_MaintenanceFocus = 0;
  driver.SetTagBusy(false);
}

void M470RegisterMaintenanceExport() { SDKRegisterNamedHook("SDKMaintenanceFunc", &MaintenanceFunc); }
