/*
 * Loads a shared library for a wrapper class, looks up its exports and reports what is missing.
 * Load has to succeed before GetProc can be used; a failure is traced, shown in a message box and
 * noted with the SDK before the error is thrown. The holder's own reference ends with the holder,
 * while a kept one stays in a process-wide list until FreeKeptLibraries empties it.
 */
#include "driver/OxaClassLib/CDllHolder.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <vector>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "framework/driver/SDKMissingFile.h"
#include "platform/ui/MessageBox.h"

using namespace platform;

namespace {

void Report(const char* text) {
  OxaClassLib::WriteTrace(text);
  ui::MessageBoxA(nullptr, text, nullptr, ui::MB_OK | ui::MB_TOPMOST);
}

// A second reference on each library a wrapper asked to keep: it stays loaded until the last driver
// closes. Never destroyed: a library freed from an exit handler can take the process down.
struct KeptLibraries {
  std::mutex lock;
  std::vector<library::Library> held;
};
KeptLibraries& Kept() {
  static KeptLibraries* const kept = new KeptLibraries();
  return *kept;
}

}  // namespace

// An unlisted code gives an empty string, not null, so callers can format or append the result
// unchecked.
const char* LoadErrorText(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED: return "The library lies outside the install tree.";
    case ERROR_INVALID_PARAMETER: return "The library name is not acceptable.";
    case ERROR_MOD_NOT_FOUND: return "The specified library could not be found.";
    case ERROR_PROC_NOT_FOUND: return "The specified export could not be found.";
    case ERROR_BAD_EXE_FORMAT: return "The file is not a valid library.";
  }
  return "";
}

CDllHolder::~CDllHolder() {
  if (m_Module.Loaded()) {
    OxaClassLib::WriteTraceF("FreeLibrary(0x%08" PRIxPTR ")", m_Module.Handle());
    m_Module.Free();
  }
}

// Once a library is loaded, its handle is returned and the name is ignored, even if it differs.
uintptr_t CDllHolder::Load(const char* name) {
  if (m_Module.Loaded()) return m_Module.Handle();
  if (!name) name = GetDllName();
  // Set before the load, so that a failure in it can already reach the trace.
  if (OxaClassLib::IsTraceOn()) SetLoadFailureCallback(OxaClassLib::GetTraceWriter());
  m_Module = LoadSharedFilesDll(name ? name : "");
  if (!m_Module.Loaded()) {
    // Read once, so the message and the missing-file note describe the same error.
    const DWORD code = GetLastLoadError();
    char text[1024];
    std::snprintf(text, sizeof text, "A required .DLL file, %s, was not found.\r\n%s\r\n(%u)", name ? name : "",
                  LoadErrorText(code), code);
    Report(text);
    SDKNoteMissingFile(ERR_LIBRARY_MISSING, std::string(name ? name : "") + ": " + LoadErrorText(code));
    OXA_THROW(ERR_LIBRARY_MISSING);
  }
  OxaClassLib::WriteTraceF("LoadLibrary(\"%s\") return 0x%08" PRIxPTR, name, m_Module.Handle());
  return m_Module.Handle();
}

void CDllHolder::KeepLoadedForTheDriversLife() {
  if (!m_Module.Loaded()) return;
  KeptLibraries& kept = Kept();
  std::lock_guard g(kept.lock);
  // One extra reference per module is enough, however many holders ask for it.
  for (const library::Library& held : kept.held) {
    if (held.Handle() == m_Module.Handle()) return;
  }
  // The same file again: the loader counts one more reference to the module already mapped.
  library::Library again = LoadSharedFilesDll(m_Module.Path().string());
  // If the second load fails, nothing is kept and nothing is reported; the library then lasts only
  // as long as its other references.
  if (again.Loaded()) kept.held.push_back(std::move(again));
}

void FreeKeptLibraries() {
  std::vector<library::Library> going;
  {
    KeptLibraries& kept = Kept();
    std::lock_guard g(kept.lock);
    // The list is emptied under the lock, but the libraries go when the vector does, after the
    // lock is released, so their unload code does not run while it is held.
    going.swap(kept.held);
  }
}

// An unloaded library throws whatever the required flag says; the flag only decides whether a
// missing export gives null or an error.
void* CDllHolder::GetProc(const char* exportName, bool required) {
  if (!m_Module.Loaded()) OXA_THROW(ZIZ_ERR_UNKNOWN);
  const library::Export found = m_Module.Resolve(exportName);
  if (found) return found.address;
  if (!required) return nullptr;
  SetLastLoadError(ERROR_PROC_NOT_FOUND);
  char text[1024];
  std::snprintf(text, sizeof text, "Illegal library : %s (%s)\r\n%s\r\n(%u)", GetDllName(),
                exportName ? exportName : "", LoadErrorText(ERROR_PROC_NOT_FOUND), ERROR_PROC_NOT_FOUND);
  Report(text);
  const char* dll = GetDllName();
  SDKNoteMissingFile(ERR_EXPORT_MISSING, std::string(dll ? dll : "") + " (" + (exportName ? exportName : "") + ")");
  OXA_THROW(ERR_EXPORT_MISSING);
}
