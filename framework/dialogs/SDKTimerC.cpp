// The timer control: polls the device's panel while a dialog is open, slowly while the driver
// scans or DisableTimer is set, never twice at once and never while its error box is open.
#include <cstdlib>
#include <thread>

#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/WorkingThreadScope.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kSlowInterval = 10000;
constexpr uint32_t kDisableTimerTag = 5632;

}  // namespace

void SDKTimerC::ParseText(const char* text) { m_Interval = static_cast<uint32_t>(std::strtoul(text ? text : "0", nullptr, 10)); }

void SDKTimerC::AfterCreate() { SetTimer(m_Window, kTimerId, m_Interval, nullptr); }

void SDKTimerC::Tick() {
  auto& state = m_Driver->DialogControlState();
  if (state.m_TickRunning) return;
  SDKTagBaseC* disable = m_Driver->FindTag(kDisableTimerTag);
  if (m_Driver->IsScanThreadRunning() || (disable && disable->GetLong(0) != 0)) {
    if (!state.m_TimerSlow) {
      state.m_TimerSlow = true;
      SetTimer(m_Window, kTimerId, kSlowInterval, nullptr);
    }
    return;
  }
  if (state.m_TimerSlow) {
    state.m_TimerSlow = false;
    SetTimer(m_Window, kTimerId, m_Interval, nullptr);
    return;
  }
  if (state.m_TimerErrorBoxOpen) return;
  state.m_TickRunning = true;
  KillTimer(m_Window, kTimerId);
  try {
    {
      // The poll runs as the driver's working thread, as a scan start's poll does.
      WorkingThreadScopeC working(m_Driver);
      m_Driver->SetPanelChanged(true);
      m_Driver->ScanReadPanel();
    }
    if (m_Driver->IsPanelChanged()) {
      m_Driver->SetTimerRefresh(true);
      m_Driver->UpdateDialogs(1);
      m_Driver->SetTimerRefresh(false);
    }
    state.m_TickRunning = false;
    SetTimer(m_Window, kTimerId, m_Interval, nullptr);
  } catch (int code) {
    m_Driver->SetTimerRefresh(false);
    state.m_TickRunning = false;
    SetTimer(m_Window, kTimerId, m_Interval, nullptr);
    state.m_TimerErrorBoxOpen = true;
    ShowError(code);
    state.m_TimerErrorBoxOpen = false;
  }
}

LRESULT SDKTimerC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kTimerId) Tick();
      return 0;
    case WM_DESTROY:
      KillTimer(m_Window, kTimerId);
      return 0;
    default:
      return SDKCustCtrlC::WindowProc(message, wParam, lParam);
  }
}

LRESULT SDKTimerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKTimerC>(w, m, wp, lp); }
