// The help library: the driver's help requests in the language it runs in.

#include "makerlibs/oxahelp/OxaHelp.h"

#include <atomic>

#include "platform/ui/Help.h"

namespace {

constexpr uint32_t kLanguageMask = 0xFFFF;

// Atomic, so a language set on one thread can be read by a help request on another without a lock.
std::atomic<uint32_t> g_Language{0};
std::atomic<uintptr_t> g_Module{0};

}  // namespace

OXAHELP_EXPORT int32_t OxaHelpA(platform::ui::HWND window, const char* file, uint32_t command, uintptr_t data) {
  // No exception may leave through the C interface, so a throw is answered like a refused request,
  // with 0.
  try {
    return platform::ui::WinHelpA(window, file, command, data, g_Language.load()) != 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

OXAHELP_EXPORT void OxaSetLanguageID(int32_t languageId) {
  g_Language.store(static_cast<uint32_t>(languageId) & kLanguageMask);
}

OXAHELP_EXPORT void OxaSetModuleHandle(uintptr_t module) { g_Module.store(module); }

OXAHELP_EXPORT uintptr_t OxaGetModuleHandle() { return g_Module.load(); }
