// The keep-alive timer: a window-less timer per driver whose tick reaches its driver through the
// process's driver list.
#include "driver/core/DriverListC.h"
#include "driver/core/OxaDriverC.h"

void OxaDriverC::StartTimer(uint32_t milliseconds, bool fireNow) {
  if (pM->m_TimerId.load() != 0) {
    RestartTimer(milliseconds, fireNow);
    return;
  }
  if (fireNow) OnTimer();
  pM->m_TimerId.store(platform::SetTimer(milliseconds, &OxaDriverC::TimerProc));
}

void OxaDriverC::StopTimer() {
  // Once KillTimer returns, no tick of this timer runs or will run.
  if (const platform::TimerId id = pM->m_TimerId.exchange(0)) platform::KillTimer(id);
}

void OxaDriverC::RestartTimer(uint32_t milliseconds, bool fireNow) {
  StopTimer();
  StartTimer(milliseconds, fireNow);
}

void OxaDriverC::OnTimer() {
  if (pM->m_Ending.load()) return;
  if (IsDriverStarted() && IsScanning()) KeepAlive();
}

void OxaDriverC::TimerProc(platform::TimerId id) {
  // A failed keep-alive command is left for the next command to report.
  try {
    if (OxaDriverC* driver = DriverListC::Instance().FindByTimerId(id)) driver->OnTimer();
  } catch (...) {
  }
}
