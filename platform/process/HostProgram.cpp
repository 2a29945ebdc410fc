/*
 * Follows the kernel's /proc/self/exe link to the running executable; a failed read gives nullopt
 * instead of an exception.
 */
#include "platform/process/HostProgram.h"

#include <system_error>

namespace platform::process {

std::optional<std::filesystem::path> HostProgramPath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

}  // namespace platform::process
