#include "driver/dialogs/COxaHelp.h"

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "makerlibs/oxahelp/OxaHelp.h"
#include "platform/ui/Help.h"

COxaHelp::COxaHelp() : m_Library(LoadSharedFilesDll("oxahelp.dll")) {}

COxaHelp::~COxaHelp() {
  std::lock_guard g(m_Lock);
  m_Library.Free();
}

void COxaHelp::SetModuleHandle(uintptr_t module) {
  std::lock_guard g(m_Lock);
  if (auto* set = m_Library.Resolve<OxaSetModuleHandleFn>("OxaSetModuleHandle")) set(module);
}

void COxaHelp::SetLanguageID(int32_t languageId) {
  std::lock_guard g(m_Lock);
  if (auto* set = m_Library.Resolve<OxaSetLanguageIDFn>("OxaSetLanguageID")) set(languageId);
}

int32_t COxaHelp::WinHelp(platform::ui::HWND window, const char* file, uint32_t command, uintptr_t data) {
  std::lock_guard g(m_Lock);
  if (!m_Library.Loaded()) return platform::ui::WinHelpA(window, file, command, data);
  auto* help = m_Library.Resolve<OxaHelpAFn>("OxaHelpA");
  return help ? help(window, file, command, data) : 0;
}

COxaHelp& OxaHelp() {
  // Never destroyed: the driver library stays mapped after its last close, so its statics go in
  // the process's exit handlers, and a library freed there took the driver library down under the
  // running handler. The help library goes with the process.
  static COxaHelp* const holder = new COxaHelp();
  return *holder;
}
