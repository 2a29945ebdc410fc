#pragma once
// Places a fixture library in the test sysroot's shared-files folder under the file name that a
// maker's library name ("vedavavi.dll") stands for, where the shared-files loader looks for it.
// A copy, not a link: each test gets a library of its own, with fresh static state. What was there
// goes first: a sysroot's installed files are links into the build's stage, which a copy over them
// would overwrite.

#include <filesystem>
#include <string>

#include "platform/folders/Folders.h"
#include "platform/library/Library.h"

namespace drivertest {

inline std::filesystem::path PlaceMakerLibrary(const char* fixture, const std::string& name) {
  const std::filesystem::path dir = platform::folders::SharedFiles();
  std::filesystem::create_directories(dir);
  const std::filesystem::path at = dir / platform::library::SharedObjectName(name);
  std::filesystem::remove(at);
  std::filesystem::copy_file(fixture, at);
  return at;
}

}  // namespace drivertest
