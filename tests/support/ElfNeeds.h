#pragma once
// Copies of shared libraries that need a library no machine has, so that the real loader fails on
// them as on a machine without it.

#include <filesystem>
#include <string>

namespace m470test {

// Copies `from` to `to` with its need of `soname` (such as "libSDL2-2.0.so.0") renamed, its last
// character made '9', in the copy's dynamic string table. False when the library has no such need.
bool CopyNeedingAbsent(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& soname);

}  // namespace m470test
