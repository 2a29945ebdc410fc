#pragma once
// The loader of the maker's shared libraries, by name, through the registry and the program
// folders, and never from outside the install tree.
//
// Search for a name (LoadSharedFilesDll):
//   1. a name with a path separator is one attempt with that path; its result is returned;
//   2. the value named after the library under HKEY_LOCAL_MACHINE
//      "SOFTWARE\Tarvo Electronics Inc.\Shared Files", as the library's full path;
//   3. that key's default value, as the folder of the library;
//   4. "<ProgramFilesDir>\Tarvo Electronics\Shared Files\<name>";
//   5. "<CommonFilesDir>\Tarvo Electronics\<name>".
// Every path is taken only when it lies inside the install tree (platform::folders::InstallRoot());
// a path elsewhere is refused as an attempt that failed with ERROR_ACCESS_DENIED, whatever the
// registry says. A bare name is never handed to the system's own search. Windows-style file names
// ("RORUZ.DLL") stand for the shared objects of platform::library ("libRORUZ.so").

#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/library/Library.h"

// Receives the text of every failed load attempt ("Failed to load \"%s\". Error %u").
using LoadFailureCallback = void (*)(const char* text);
// Exchanges the callback atomically; returns the previous one.
LoadFailureCallback SetLoadFailureCallback(LoadFailureCallback callback);

// The Windows code of the calling thread's last failed attempt (as GetLastError after a load).
platform::DWORD GetLastLoadError();
void SetLastLoadError(platform::DWORD code);

// One attempt at a path; on failure the callback (when set) gets the text, and the thread's last
// load error is the attempt's code.
platform::library::Library LoadLibraryExReport(const std::string& path);

// The search above; an empty Library when nothing loaded (the last load error tells why).
platform::library::Library LoadSharedFilesDll(std::string_view name);

// Reads a REG_SZ value of a key under HKEY_LOCAL_MACHINE into `buffer` (with its zero). The key is
// opened for reading only. Returns 0, ERROR_PATH_NOT_FOUND (3) when the key does not exist, the
// registry's error of the query, or -1 for a value of another type or one that does not fit.
platform::LONG ReadSharedFilesKey(char* buffer, const char* subkey, const char* valueName, platform::DWORD size);
