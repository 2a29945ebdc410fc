#pragma once
// COxaHelp: the holder of the maker's help library "oxahelp.dll" (makerlibs/oxahelp/OxaHelp.h).
// The library is loaded through the shared-files loader when the holder is made and freed when it
// goes; one holder lives for the process, made when the first driver is made and kept to the
// process's end. Without the library the help goes straight to the window system's help call
// (platform::ui::WinHelpA).

#include <cstdint>
#include <mutex>

#include "platform/library/Library.h"
#include "platform/ui/WindowHandle.h"

class COxaHelp {
 public:
  COxaHelp();
  ~COxaHelp();
  COxaHelp(const COxaHelp&) = delete;
  COxaHelp& operator=(const COxaHelp&) = delete;

  bool IsLoaded() const { return m_Library.Loaded(); }

  // Hand the library the driver's module and UI language: nothing without the library or export.
  void SetModuleHandle(uintptr_t module);
  void SetLanguageID(int32_t languageId);
  // The Windows help call through the library's "OxaHelpA" (0, nothing shown, when the library
  // lacks it), or the system's without the library.
  int32_t WinHelp(platform::ui::HWND window, const char* file, uint32_t command, uintptr_t data);

 private:
  // Calls into the library hold the lock, so it is never freed under a caller.
  mutable std::mutex m_Lock;
  platform::library::Library m_Library;
};

// The process-wide holder (made on first use, when the install tree is known).
COxaHelp& OxaHelp();
