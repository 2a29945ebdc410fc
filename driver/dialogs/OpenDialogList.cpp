// The driver's list of open settings dialogs. A dialog comes forward and onto the desktop when it
// registers, and is decorated the driver's way; the scan panel learns whether the main settings
// dialog is up.
#include <algorithm>

#include "driver/core/OxaDriverC.h"
#include "driver/dialogs/DialogDecoration.h"
#include "driver/dialogs/GammaDialog.h"
#include "driver/panel/VedAvaviC.h"
#include "framework/SDKErrors.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Only a dialog of this kind is remembered in g_MainSettingsWindow and can set m_ScanDialogShown.
constexpr int32_t kMainSettingsKind = 4;
constexpr int kGammaCurve = 1234;
constexpr int32_t kPanelDialogNotice = 24;

// One main settings window for the process.
HWND g_MainSettingsWindow = nullptr;

HWND AsWindow(uintptr_t window) { return reinterpret_cast<HWND>(window); }

bool Alive(uintptr_t window) { return window != 0 && IsWindow(AsWindow(window)); }

// A top-level window is moved back onto the desktop; its size stays.
void FitOntoDesktop(HWND window) {
  // A child's position is relative to its parent, while the rectangles below are in screen
  // coordinates, so moving one by them would misplace it.
  if (GetWindowLongA(window, GWL_STYLE) & LONG(WS_CHILD)) return;
  RECT desk{}, r{};
  // The work area leaves out the taskbar; the whole desktop window is the fallback when the query
  // fails.
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &desk, 0)) GetWindowRect(GetDesktopWindow(), &desk);
  GetWindowRect(window, &r);
  int x = r.left, y = r.top;
  if (r.right > desk.right) x -= r.right - desk.right;
  if (r.bottom > desk.bottom) y -= r.bottom - desk.bottom;
  // The left and top limits come last so that they win for a window larger than the desktop: its
  // title bar stays reachable and the overhang goes right and down. On a desktop from 0 to 1920, a
  // window from 0 to 2000 is first shifted to -80 and then put back to 0.
  x = std::max<int>(x, desk.left);
  y = std::max<int>(y, desk.top);
  if (x != r.left || y != r.top) SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void SquareGammaCurve(HWND dialog) {
  HWND curve = GetDlgItem(dialog, kGammaCurve);
  if (!curve) return;
  RECT c{};
  GetClientRect(curve, &c);
  // The side is always a multiple of 4 plus 6. A client area of 100 by 120 gives min(101, 121) =
  // 101, then 96 / 4 * 4 + 6 = 102.
  const int side = ((std::min<int>(c.right + 1, c.bottom + 1) - 5) / 4) * 4 + 6;
  SetWindowPos(curve, nullptr, 0, 0, side, side, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sends the stored m_ScanDialogShown, so callers must update that flag first.
void TellPanel(OxaDriverC& driver) {
  VedAvaviC* panel = driver.Panel();
  if (!panel || !panel->IsLibraryLoaded()) return;
  IsisGuard([&] {
    panel->NotifyPanel(panel->GetWindowHandle(1), kPanelDialogNotice, driver.Members()->m_ScanDialogShown, 0);
  });
}

}  // namespace

// Returns true only when the window got a slot in the list. Kind 0 asks for the decoration alone
// and is never listed.
bool OpenDialogListC::Register(uintptr_t window, int32_t kind) {
  auto& driver = *static_cast<OxaDriverC*>(m_Owner);
  HWND w = AsWindow(window);
  const bool exists = Alive(window);
  if (exists) {
    // Topmost and straight back again lifts the dialog above the other ordinary windows without
    // activating it or leaving it permanently on top.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    FitOntoDesktop(w);
    m470dialogs::DecorateDialogChildren(w);
  }
  if (kind == kMainSettingsKind) g_MainSettingsWindow = w;
  if (VedAvaviC* panel = driver.Panel()) {
    driver.Members()->m_ScanDialogShown = kind == kMainSettingsKind && !m470dialogs::IsDialogWithoutScan(driver);
    // The device's own panel is read when the scan panel does not show it.
    if (driver.IsDriverStarted()) {
      HWND shown = reinterpret_cast<HWND>(panel->GetWindowHandle(1));
      if (!shown || !IsWindowVisible(shown) || IsIconic(shown)) IsisGuard([&] { driver.ScanReadPanel(); });
    }
    IsisGuard([&] { driver.SendSettingsToPanel(0, 7); });
    TellPanel(driver);
  }
  bool listed = false;
  if (kind != 0) {
    // Takes the first free slot. With none free the dialog is still decorated and the panel still
    // told, but the result is false and broadcasts will not reach it.
    for (Entry& entry : m_Entries) {
      if (entry.m_Window != 0) continue;
      entry = {.m_Window = window, .m_Kind = kind};
      listed = true;
      break;
    }
    // Tags offer other choices while a dialog is open.
    driver.NoteValueChange();
  }
  if (exists) {
    // The curve control gets its final size before the curve is installed on it.
    SquareGammaCurve(w);
    InstallGammaCurve(driver, w);
    if (driver.Members()->m_CloseLock != 0) {
      // FALSE_ asks for this window's own copy of the system menu, so other windows keep their
      // Close item. Command id 0 is that of a separator, which would otherwise be left dangling at
      // the end of the menu.
      if (HMENU menu = GetSystemMenu(w, FALSE_)) {
        RemoveMenu(menu, UINT(SC_CLOSE), MF_BYCOMMAND);
        RemoveMenu(menu, 0, MF_BYCOMMAND);
        DrawMenuBar(w);
      }
    }
    m470dialogs::AttachStatusIcons(driver, w);
  }
  return listed;
}

void OpenDialogListC::Unregister(uintptr_t window, int32_t kind) {
  auto& driver = *static_cast<OxaDriverC*>(m_Owner);
  if (kind != 0) {
    for (Entry& entry : m_Entries) {
      if (entry.m_Window == 0) continue;
      // With a window given, its entry goes only if the kind matches too, and entries whose
      // windows are gone are swept out on the way. With window 0, every entry of the kind goes.
      const bool freed = window != 0 ? (entry.m_Window == window && entry.m_Kind == kind) || !Alive(entry.m_Window)
                                     : entry.m_Kind == kind;
      if (!freed) continue;
      // Compared before the entry is wiped, as the handle is lost afterwards.
      if (AsWindow(entry.m_Window) == g_MainSettingsWindow) g_MainSettingsWindow = nullptr;
      entry = {};
    }
    driver.NoteValueChange();
  }
  if (driver.Panel()) {
    // Worked out afresh rather than just cleared, because closing a dialog on top of the main
    // settings dialog can make the main one current again.
    driver.Members()->m_ScanDialogShown = driver.IsDialogOpen() && g_MainSettingsWindow &&
                                          driver.GetDialogWindow() == g_MainSettingsWindow &&
                                          !m470dialogs::IsDialogWithoutScan(driver);
    TellPanel(driver);
  }
}

// Drops the window whatever its kind, but unlike Unregister leaves g_MainSettingsWindow and the
// panel's flag alone.
void OpenDialogListC::Clear(uintptr_t window) {
  for (Entry& entry : m_Entries) {
    if (entry.m_Window == window) entry = {};
  }
  static_cast<OxaDriverC*>(m_Owner)->NoteValueChange();
}

int32_t OpenDialogListC::GetKind(uintptr_t window) const {
  // Free slots hold window 0, so a null handle must not be searched for.
  if (window == 0) return 0;
  for (const Entry& entry : m_Entries) {
    if (entry.m_Window == window) return entry.m_Kind;
  }
  return 0;
}

// A negative kind means any kind. Entries whose windows were destroyed without being unregistered
// do not count.
bool OpenDialogListC::IsOpen(int32_t kind) const {
  for (const Entry& entry : m_Entries) {
    if (entry.m_Window != 0 && (kind < 0 || entry.m_Kind == kind) && Alive(entry.m_Window)) return true;
  }
  return false;
}

void OpenDialogListC::Broadcast(uint32_t message, uintptr_t wParam, intptr_t lParam) const {
  BroadcastToKind(-1, message, wParam, lParam);
}

void OpenDialogListC::BroadcastToKind(int32_t kind, uint32_t message, uintptr_t wParam, intptr_t lParam) const {
  for (const Entry& entry : m_Entries) {
    if (entry.m_Window == 0 || (kind >= 0 && entry.m_Kind != kind) || !Alive(entry.m_Window)) continue;
    // Sent, not posted: each dialog has handled the message before the next one gets it.
    SendMessageA(AsWindow(entry.m_Window), message, wParam, lParam);
  }
}
