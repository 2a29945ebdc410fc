#pragma once
// The maker's folders below the program-files folder that the registry names.

#include <cstdint>
#include <filesystem>

enum class MakerFolderKind : int32_t {
  kMaker = 0,        // "Tarvo Electronics"
  kSharedFiles = 1,  // "Tarvo Electronics/Shared Files": the language list, "default.ini"
  kHelp = 2,         // "Tarvo Electronics/Help"
};

// 0 with the folder in `folder`; 87 for another kind; a failed registry read returns its error and
// leaves `folder` unchanged.
int32_t GetMakerFolder(std::filesystem::path& folder, int32_t kind);
