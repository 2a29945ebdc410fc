#include "tests/support/NoWindows.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace m470test {

NoWindowsSetting::NoWindowsSetting(NoWindowsWay way, const TestSysroot& root) {
  // Real windows through SDL's own choice of video driver, as a person's environment has them. The
  // test's desktop has no session bus, and none is to be started for it (SDL asks for one).
  m_Environment.Set("SDL_VIDEODRIVER", nullptr)
      .Set("WAYLAND_DISPLAY", nullptr)
      .Set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  switch (way) {
    case NoWindowsWay::TurnedOff:
      m_Environment.Set("M470_UI", "headless").Set("DISPLAY", ":987");
      m_Said = "windows are turned off (M470_UI=headless)";
      break;
    case NoWindowsWay::NoDisplay:
      m_Environment.Set("M470_UI", nullptr).Set("DISPLAY", nullptr);
      m_Said = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      break;
    case NoWindowsWay::NoSuchDisplay:
      m_Environment.Set("M470_UI", nullptr).Set("DISPLAY", ":987");
      m_Said = "the display :987 cannot be opened (SDL: ";
      break;
    case NoWindowsWay::NoWindowLibrary: {
      m_Environment.Set("M470_UI", nullptr).Set("DISPLAY", ":987");
      const fs::path library = root.Root() / "lib" / "libm470_ui_sdl.so";
      if (fs::is_symlink(library)) {
        m_Target = fs::read_symlink(library);
        m_Removed = library;
      }
      fs::remove(library);
      m_Said = "the window library " + library.string() + " is missing: this build lacks the real-window backend";
      break;
    }
  }
}

NoWindowsSetting::~NoWindowsSetting() {
  std::error_code error;
  if (!m_Removed.empty()) fs::create_symlink(m_Target, m_Removed, error);
}

fs::path CopyProgramIntoSysroot(const TestSysroot& root, const fs::path& relative) {
  const fs::path copy = root.Root() / relative;
  fs::create_directories(copy.parent_path());
  fs::remove(copy);
  fs::copy_file(TestSysroot::StageDir() / relative, copy);
  return copy;
}

}  // namespace m470test
