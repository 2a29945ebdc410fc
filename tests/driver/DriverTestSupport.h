#pragma once
// What the driver tests share: a sysroot the driver can start in, and a start as DivOrod does it.

#include <filesystem>

#include "driver/core/OxaDriverC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"

namespace drivertest {

// The driver loads its virtual scanner from the install folder named after its own module. In a
// test program the module is the program, so the staged library is placed under its name too.
// Call after TestSysroot::InstallStage().
inline void InstallVirtualScannerForThisModule() {
  namespace fs = std::filesystem;
  const fs::path staged = platform::folders::InstallRoot() / "M470" / "libOxaVS.so";
  const fs::path folder = platform::folders::InstallRoot() / SDKGetModuleName();
  fs::create_directories(folder);
  fs::copy_file(staged, folder / "libOxaVS.so", fs::copy_options::overwrite_existing);
}

// The staged install tree with the virtual scanner a start binds, and the Windows folder.
inline void PrepareDriverSysroot(m470test::TestSysroot& root) {
  root.InstallStage();
  InstallVirtualScannerForThisModule();
  platform::folders::EnsureDir(platform::folders::WindowsDir());
}

// Starts the connection as DivOrod's start message does: the device reference the start takes is
// given back when the message returns.
inline void StartLikeDivOrod(OxaDriverC& driver) {
  driver.StartDriver();
  if (driver.TakeReleaseAfterMessage()) driver.ReleaseDeviceReference();
}

}  // namespace drivertest
