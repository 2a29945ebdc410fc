/*
 * Builds one of the maker's folder paths from the program-files directory read from the registry.
 */
#include "driver/core/MakerFolder.h"

#include <string>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "platform/WinTypes.h"

namespace {
constexpr const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr platform::DWORD kPathBytes = 1024;
}  // namespace

int32_t GetMakerFolder(std::filesystem::path& folder, int32_t kind) {
  const char* below = nullptr;
  switch (static_cast<MakerFolderKind>(kind)) {
    case MakerFolderKind::kMaker:
      // Appending an empty path still adds a separator, so this folder ends in a slash.
      below = "";
      break;
    case MakerFolderKind::kSharedFiles:
      below = "Shared Files";
      break;
    case MakerFolderKind::kHelp:
      below = "Help";
      break;
    default:
      return platform::ERROR_INVALID_PARAMETER;
  }
  char value[kPathBytes];
  const platform::LONG read = ReadSharedFilesKey(value, kCurrentVersionKey, "ProgramFilesDir", kPathBytes);
  if (read != platform::ERROR_SUCCESS) return read;
  std::string base(value);
  // Outside Windows, std::filesystem takes a backslash as an ordinary character, so without this
  // the registry path would be a single component.
  for (char& c : base) {
    if (c == '\\') c = '/';
  }
  folder = std::filesystem::path(base) / "Tarvo Electronics" / below;
  return 0;
}
