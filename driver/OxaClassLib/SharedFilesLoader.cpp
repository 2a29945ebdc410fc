/*
 * Looks up a shared library through a fixed order of registry entries and loads the first
 * candidate that works. LoadSharedFilesDll builds the paths, ReadSharedFilesKey supplies the
 * registry strings, and LoadLibraryExReport does the loading and reports each failed path. The
 * callback is shared by the whole process, while the last error belongs to the calling thread.
 */
#include "driver/OxaClassLib/SharedFilesLoader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::atomic<LoadFailureCallback> g_callback{nullptr};
thread_local DWORD t_lastError = ERROR_SUCCESS;

constexpr const char* kSharedFilesKey = "SOFTWARE\\Tarvo Electronics Inc.\\Shared Files";
constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr DWORD kPathBytes = 260;

}  // namespace

LoadFailureCallback SetLoadFailureCallback(LoadFailureCallback callback) { return g_callback.exchange(callback); }

DWORD GetLastLoadError() { return t_lastError; }
void SetLastLoadError(DWORD code) { t_lastError = code; }

library::Library LoadLibraryExReport(const std::string& path) {
  // Stands when InstallTreeLocation turns the path down; nothing is loaded then.
  DWORD code = ERROR_ACCESS_DENIED;
  std::string folder, file;
  if (library::InstallTreeLocation(path, folder, file)) {
    library::LoadResult result = library::Library::Load(folder, file);
    if (result) {
      SetLastLoadError(ERROR_SUCCESS);
      return result.Take();
    }
    code = static_cast<DWORD>(library::Win32Error(result.Status()));
  }
  if (LoadFailureCallback callback = g_callback.load()) {
    // The text lives on the stack, so a callback must copy what it wants to keep. Longer messages
    // are cut to 1023 characters.
    char text[1024];
    std::snprintf(text, sizeof text, "Failed to load \"%s\". Error %u", path.c_str(), code);
    callback(text);
  }
  // Set after the callback, so that loads made inside it cannot replace this code.
  SetLastLoadError(code);
  return {};
}

// A failed candidate is reported and the search goes on; when all fail, ERROR_MOD_NOT_FOUND
// replaces their codes.
library::Library LoadSharedFilesDll(std::string_view name) {
  if (name.empty()) {
    SetLastLoadError(ERROR_INVALID_PARAMETER);
    return {};
  }
  const std::string library(name);
  // A name with a separator is taken as a path and tried once, without the registry.
  if (library.find_first_of("\\/") != std::string::npos) return LoadLibraryExReport(library);

  char value[kPathBytes];
  // A value named after the library holds its full path.
  if (ReadSharedFilesKey(value, kSharedFilesKey, library.c_str(), kPathBytes) == ERROR_SUCCESS) {
    if (auto lib = LoadLibraryExReport(value); lib.Loaded()) return lib;
  }
  // The null name reads the key's default value, a folder.
  if (ReadSharedFilesKey(value, kSharedFilesKey, nullptr, kPathBytes) == ERROR_SUCCESS) {
    if (auto lib = LoadLibraryExReport(std::string(value) + "\\" + library); lib.Loaded()) return lib;
  }
  if (ReadSharedFilesKey(value, kCurrentVersionKey, "ProgramFilesDir", kPathBytes) == ERROR_SUCCESS) {
    const std::string path = std::string(value) + "\\Tarvo Electronics\\Shared Files\\" + library;
    if (auto lib = LoadLibraryExReport(path); lib.Loaded()) return lib;
  }
  if (ReadSharedFilesKey(value, kCurrentVersionKey, "CommonFilesDir", kPathBytes) == ERROR_SUCCESS) {
    if (auto lib = LoadLibraryExReport(std::string(value) + "\\Tarvo Electronics\\" + library); lib.Loaded()) {
      return lib;
    }
  }
  // Where the system's own search would have come last, nothing is tried.
  SetLastLoadError(ERROR_MOD_NOT_FOUND);
  return {};
}

LONG ReadSharedFilesKey(char* buffer, const char* subkey, const char* valueName, DWORD size) {
  if (!buffer || size == 0) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, &key);
  // Tells a missing key from a missing value, whose own code is returned further down.
  if (opened == ERROR_FILE_NOT_FOUND) return ERROR_PATH_NOT_FOUND;
  if (opened != ERROR_SUCCESS) return opened;
  DWORD type = REG_NONE;
  // Capacity going in, bytes stored coming out. Four characters stored without a zero give 4, so
  // the check below searches five bytes.
  DWORD got = size;
  const LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &got);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return result;
  // Other types, REG_EXPAND_SZ included, are refused with -1, as nothing here expands variables.
  if (type != REG_SZ) return -1;
  // The query adds a zero behind a string stored without one when there is room.
  if (!std::memchr(buffer, 0, got < size ? got + 1 : size)) return -1;
  return ERROR_SUCCESS;
}
