/*
 * Asks a library loaded at run time for the host application's record and tells it of two modes.
 * ApplicationInfo holds the one object, whose constructor does the asking. The OxaDriverC hooks
 * store their flag in the driver's state and pass on only a switch to on.
 */
#include "driver/panel/ApplicationInfoC.h"

#include <mutex>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/core/OxaDriverC.h"

namespace {
using GetApplicationInformationAFn = int32_t(uint32_t, ApplicationInfoRecord*);
using SetAppFn = int32_t(int32_t);

// Each setter loads the library anew and leaves it loaded; the newest load replaces the one kept
// before, so that one reference stays however often the setters run.
std::mutex g_KeptLock;
// The caller must hold g_KeptLock: the returned reference is to the shared object that the next
// call assigns anew.
platform::library::Library& KeptLibrary() {
  static platform::library::Library kept;
  kept = LoadSharedFilesDll(ApplicationInfoC::kLibraryName);
  return kept;
}
}  // namespace

ApplicationInfoC::ApplicationInfoC() {
  const platform::library::Library library = LoadSharedFilesDll(kLibraryName);
  auto* get = library.Loaded() ? library.Resolve<GetApplicationInformationAFn>("GetApplicationInformationA") : nullptr;
  // -1 also covers a library that lacks the function; the record then keeps its initial size and
  // zeros.
  m_Result = get ? get(0, &m_Record) : -1;
}

void ApplicationInfoC::SetMultiStreamApp(int32_t value) {
  // Held until the library's function returns, so no other setter replaces the library during the
  // call.
  std::lock_guard lock(g_KeptLock);
  platform::library::Library& library = KeptLibrary();
  if (auto* set = library.Loaded() ? library.Resolve<SetAppFn>("SetMultiStreamApp") : nullptr) set(value);
}

int32_t ApplicationInfoC::SetBatchSepApp(int32_t value) {
  std::lock_guard lock(g_KeptLock);
  platform::library::Library& library = KeptLibrary();
  auto* set = library.Loaded() ? library.Resolve<SetAppFn>("SetBatchSepApp") : nullptr;
  // 127 is the Windows code for a procedure not found, used when the load itself left no error.
  if (!set) return static_cast<int32_t>(GetLastLoadError() ? GetLastLoadError() : 127);
  return set(value);
}

ApplicationInfoC& ApplicationInfo() {
  static ApplicationInfoC info;
  return info;
}

void OxaDriverC::HookSetBatchSepApp(bool on) {
  pM->m_Hooks.m_BatchSepApp = on;
  if (on) ApplicationInfo().SetBatchSepApp(1);
}

void OxaDriverC::HookSetMultiStreamApp(bool on) {
  pM->m_Hooks.m_MultiStreamApp = on;
  if (on) ApplicationInfo().SetMultiStreamApp(1);
}
