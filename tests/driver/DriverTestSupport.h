#pragma once
// What the driver tests share: a sysroot the driver can start in, and a start as DivOrod does it.

#include <filesystem>

#include "driver/core/OxaDriverC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "platform/folders/Folders.h"
#include "platform/ui/Window.h"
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

// A live top-level window for as long as the object lives, as a dialog the driver lists.
class LiveWindow {
 public:
  LiveWindow()
      : m_Window(platform::ui::CreateWindowExA(0, "STATIC", "", platform::ui::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                               nullptr, nullptr)) {}
  ~LiveWindow() { Destroy(); }
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;
  uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(m_Window); }
  // Gone without the dialog's exit, as a window destroyed under the driver.
  void Destroy() {
    if (m_Window) platform::ui::DestroyWindow(m_Window);
    m_Window = nullptr;
  }

 private:
  platform::ui::HWND m_Window;
};

}  // namespace drivertest
