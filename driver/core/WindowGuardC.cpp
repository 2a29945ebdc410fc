// The scoped window selector.
#include "driver/core/WindowGuardC.h"

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/tags/SDKTagBaseC.h"

WindowGuardC::WindowGuardC(OxaDriverC& driver)
    : m_Window(driver.GetWindowTag()), m_Saved(m_Window ? m_Window->GetLong(0) : 0) {}

WindowGuardC::WindowGuardC(OxaDriverC& driver, int32_t window) : WindowGuardC(driver) { Select(window); }

WindowGuardC::~WindowGuardC() {
  if (!m_Window) return;
  try {
    m_Window->SetLong(0, m_Saved);
  } catch (...) {
    // The tag refusing the value it held before has nothing to restore; the scope's own error, if
    // any, is the one the caller must see.
    WriteTraceLog("WindowGuardC: Window not restored");
  }
}

int32_t WindowGuardC::Select(int32_t window) {
  if (!m_Window) return 0;
  m_Window->SetLong(0, window);
  return m_Window->GetLong(0);
}
