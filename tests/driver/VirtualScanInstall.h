#pragma once
// The driver loads its virtual scanner from the install folder named after its own module. In a
// test program the module is the program, so the staged library is placed under its name too.

#include <filesystem>

#include "framework/dialogs/SDKModuleName.h"
#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"

namespace drivertest {

// Call after TestSysroot::InstallStage().
inline void InstallVirtualScannerForThisModule() {
  namespace fs = std::filesystem;
  const fs::path staged = platform::folders::InstallRoot() / "M470" / "libOxaVS.so";
  const fs::path folder = platform::folders::InstallRoot() / SDKGetModuleName();
  fs::create_directories(folder);
  fs::copy_file(staged, folder / "libOxaVS.so", fs::copy_options::overwrite_existing);
}

}  // namespace drivertest
