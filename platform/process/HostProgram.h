#pragma once
// The program this process runs, as the host module's path (GetModuleFileName of no module).

#include <filesystem>
#include <optional>

namespace platform::process {

// The absolute path of the running program; nullopt when it cannot be read.
std::optional<std::filesystem::path> HostProgramPath();

}  // namespace platform::process
