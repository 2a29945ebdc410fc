#pragma once
// The emulated machine's places. Everything lives under one directory, the sysroot:
// $M470_SYSROOT, else $XDG_DATA_HOME/m470, else ~/.local/share/m470. The sysroot is read from the
// environment on every call, so a test can point it at a fresh temporary directory.

#include <filesystem>
#include <string>

namespace platform::folders {

std::filesystem::path Sysroot();
std::filesystem::path ProgramFiles();   // "Program Files"
std::filesystem::path CommonFiles();    // "Program Files/Common Files"
std::filesystem::path InstallRoot();    // "Program Files/Tarvo Electronics": the maker's install tree
std::filesystem::path SharedFiles();    // the maker's shared-files folder below the install root
std::filesystem::path WindowsDir();     // "Windows": setscan.ini and the other profile files
std::filesystem::path CommonAppData();  // "ProgramData": all users' application data
std::filesystem::path AppData();        // "Users/<user>/AppData/Roaming"
std::filesystem::path LocalAppData();   // "Users/<user>/AppData/Local"
std::filesystem::path RegistryDir();    // "registry": the registry store
// Private per-user directories (mode 0700), created on first use. They fail with
// std::filesystem::filesystem_error when the place exists but is not a private directory of ours.
std::filesystem::path TempDir();        // temporary files, trace logs and dumps
std::filesystem::path RunDir();         // device lock files

// The login name as a single safe path component.
std::string UserName();

// Creates dir and its parents when missing (new folders get `mode`).
void EnsureDir(const std::filesystem::path& dir, unsigned mode = 0755);

}  // namespace platform::folders
