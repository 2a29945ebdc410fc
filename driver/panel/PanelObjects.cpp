// The driver's panel objects: made when the driver opens, their requests let in while the device
// connection is up, and the timed panel copy of the common read.
#include <new>

#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/ApplicationInfoC.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/panel/VedAvaviLogC.h"
#include "platform/process/HostProgram.h"
#include "platform/time/Clock.h"

void TimedPanelStateC::Set(const PanelKeyState& state) {
  m_State = state;
  m_Tick = platform::GetClock().TickCount();
  m_Valid = true;
}

bool TimedPanelStateC::IsValid() {
  if (m_Valid && platform::GetClock().TickCount() - m_Tick >= kTimeoutMs) m_Valid = false;
  return m_Valid;
}

void OxaDriverC::CreatePanelObjects(const char* module, bool writeLog) {
  // The key lock stays off from open on; nothing of the driver turns it on.
  pM->m_Panel.m_KeyLock.store(false);
  pM->m_pVedAvavi.reset(new (std::nothrow) VedAvaviC(this, module));
  const auto program = platform::process::HostProgramPath();
  pM->m_pVedAvaviLog.reset(new (std::nothrow) VedAvaviLogC(program ? program->string() : std::string()));
  if (pM->m_pVedAvaviLog) pM->m_pVedAvaviLog->Enable(writeLog);
  ApplicationInfo();
}

void BrskDriverC::EndDriver() {
  // No panel request runs into a connection that is going.
  if (VedAvaviC* panel = Panel()) panel->LockRequests();
  OxaDriverC::EndDriver();
}
