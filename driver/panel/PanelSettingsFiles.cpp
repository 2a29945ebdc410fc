/*
 * Builds the kept settings file's path from the module name, tests whether a path is a regular
 * file, and deletes a file with its lock file.
 */
#include "driver/panel/PanelSettingsFiles.h"

#include <system_error>

#include "framework/dialogs/SDKModuleName.h"
#include "platform/folders/Folders.h"

std::filesystem::path KeptPanelSettingsFile() {
  return platform::folders::TempDir() / ("~" + SDKGetModuleName() + "_vedavavi.ini");
}

bool IsOwnSettingsFile(const std::filesystem::path& file) {
  std::error_code error;
  return !file.empty() && std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error));
}

void RemoveSettingsFile(const std::filesystem::path& file) {
  if (file.empty()) return;
  // Keeps a failed remove from throwing, which matters because RestoreSettings calls this from a
  // destructor.
  std::error_code error;
  std::filesystem::remove(file, error);
  std::filesystem::path lock = file;
  lock += ".lock";
  std::filesystem::remove(lock, error);
}
