#pragma once
// CDllHolder: the base of every wrapper over one of the maker's libraries. It loads the library
// once through LoadSharedFilesDll, resolves exports by name and turns every failure into a trace
// line, a (headless, never blocking) message box and an error code:
//   library not found     "A required .DLL file, %s, was not found.\r\n%s\r\n(%u)"  -> -4702
//   required export gone  "Illegal library : %s (%s)\r\n%s\r\n(%u)"                 -> -4703
//   export before a load  (nothing)                                                  -> -4523
// Codes are thrown as int32_t. Wrappers derive virtually, so one holder serves a whole hierarchy.

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/library/Library.h"

class CDllHolder {
 public:
  CDllHolder() = default;
  virtual ~CDllHolder();
  CDllHolder(const CDllHolder&) = delete;
  CDllHolder& operator=(const CDllHolder&) = delete;

  // The library's file name ("RORUZ.DLL", "OxaVS.dll").
  virtual const char* GetDllName() const = 0;

  // Loads the library (GetDllName when name is null) unless one is held; returns the module's
  // handle. With the trace log on, every failed attempt of the search is traced.
  uintptr_t Load(const char* name = nullptr);
  // The export's address; null for a missing export that is not required.
  void* GetProc(const char* exportName, bool required = true);
  template <class F>
  F* GetProc(const char* exportName, bool required = true) {
    return reinterpret_cast<F*>(GetProc(exportName, required));
  }

  uintptr_t GetModule() const { return m_Module.Handle(); }
  const platform::library::Library& Module() const { return m_Module; }

 protected:
  // Keeps the held library loaded until the last driver closes (FreeKeptLibraries), for a wrapper made again for every side:
  // loading it again costs the loader's mapping and relocations, and the library's state kept for
  // the next page (its working memory) would go with it.
  void KeepLoadedForTheDriversLife();

 private:
  platform::library::Library m_Module;
};

// Gives back the references the wrappers kept; the last driver's close calls it.
void FreeKeptLibraries();

// The text of a Windows code as the holder's messages show it ("" for an unknown code).
const char* LoadErrorText(platform::DWORD code);
