/*
 * Finds the running program's file through /proc/self/exe and builds the paths of files named
 * after it.
 */
#include "svctool/common/ModulePath.h"

#include <unistd.h>

#include <cctype>

std::string GetModuleFilePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete: 256 bytes into 256 doubles the buffer and asks again.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::filesystem::path BesideProgram(const std::filesystem::path& program, std::string_view extension) {
  std::string path = program.string();
  constexpr std::string_view kExe = ".EXE";
  if (path.size() >= kExe.size()) {
    bool exe = true;
    for (size_t i = 0; i < kExe.size(); ++i) {
      exe = exe && std::toupper(static_cast<unsigned char>(path[path.size() - kExe.size() + i])) == kExe[i];
    }
    if (exe) path.resize(path.size() - kExe.size());
  }
  return path + std::string(extension);
}
