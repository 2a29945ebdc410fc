/*
 * Turns a library name into candidate full paths, from the registry and the known folders, and
 * returns the first one that loads. LoadSharedFile gathers the whole list before it tries any, so
 * all registry reads happen even when the first candidate succeeds. Each attempt goes through
 * TryLoad, which rejects paths outside the install tree and writes its outcome to the same error
 * variable.
 */
#include "propertypage/SharedFilesSearch.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"

namespace cpl {

namespace {

using namespace platform;
namespace fs = std::filesystem;

constexpr const char* kSharedFilesKey = "SOFTWARE\\Tarvo Electronics Inc.\\Shared Files";
constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// A string value; the key is made when missing, and a key just made holds nothing.
std::optional<std::string> ReadString(const char* subKey, const char* valueName) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::string> value;
  // A null valueName reads the key's default value, which goes by the empty name.
  if (disposition != REG_CREATED_NEW_KEY) value = registry::GetString(key, "", valueName ? valueName : "");
  RegCloseKey(key);
  return value;
}

library::Library TryLoad(const std::string& path, DWORD* lastError) {
  std::string folder, file;
  if (!library::InstallTreeLocation(path, folder, file)) {
    *lastError = ERROR_ACCESS_DENIED;
    return {};
  }
  library::LoadResult result = library::Library::Load(folder, file);
  if (!result) {
    *lastError = static_cast<DWORD>(library::Win32Error(result.Status()));
    return {};
  }
  *lastError = ERROR_SUCCESS;
  return result.Take();
}

}  // namespace

library::Library LoadSharedFile(std::string_view name, DWORD* lastError) {
  DWORD ignored = 0;
  // Lets the code below write through the pointer without checking it.
  if (!lastError) lastError = &ignored;
  *lastError = ERROR_MOD_NOT_FOUND;
  const std::string file(name);
  // The code stays ERROR_MOD_NOT_FOUND here, as no load is attempted.
  if (file.empty()) return {};
  if (file.find('\\') != std::string::npos) return TryLoad(file, lastError);

  std::vector<std::string> candidates;
  // This value is a complete path, so the file name is not appended as it is for the folders
  // below.
  if (auto path = ReadString(kSharedFilesKey, file.c_str()); path && !path->empty()) candidates.push_back(*path);
  if (auto folder = ReadString(kSharedFilesKey, nullptr)) candidates.push_back(*folder + "\\" + file);
  candidates.push_back((folders::ProgramFiles() / "Tarvo Electronics" / "Shared Files" / file).string());
  if (auto folder = ReadString(kCurrentVersionKey, "ProgramFilesDir")) {
    candidates.push_back(*folder + "\\Tarvo Electronics\\Shared Files\\" + file);
  }
  candidates.push_back((folders::CommonFiles() / "Tarvo Electronics" / file).string());
  if (auto folder = ReadString(kCurrentVersionKey, "CommonFilesDir")) {
    candidates.push_back(*folder + "\\Tarvo Electronics\\" + file);
  }
  for (const std::string& path : candidates) {
    // Each failure overwrites the code of the one before; a success sets it to ERROR_SUCCESS.
    if (library::Library lib = TryLoad(path, lastError); lib.Loaded()) return lib;
  }
  return {};
}

}  // namespace cpl
