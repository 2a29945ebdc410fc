#pragma once
// The ways a program finds no window to show, for the tests of each program that must show one:
// windows turned off, no display named, a display nobody serves, and a sysroot without the window
// library. A way is set up in this process's environment (which the programs a test starts inherit)
// and in the sysroot while its object lives. The window library is looked for beside the platform
// library a program loaded, so the program must be a copy inside the sysroot: a link loads the
// libraries beside its target, the stage's.

#include <filesystem>
#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSysroot.h"

namespace m470test {

enum class NoWindowsWay {
  TurnedOff,        // M470_UI=headless, with a display named
  NoDisplay,        // neither DISPLAY nor WAYLAND_DISPLAY
  NoSuchDisplay,    // DISPLAY=:987, which no X server serves
  NoWindowLibrary,  // DISPLAY=:987 and lib/libm470_ui_sdl.so removed from the sysroot
};

struct NoWindowsCase {
  const char* name;
  NoWindowsWay way;
};

inline constexpr NoWindowsCase kNoWindowsCases[] = {
    {.name = "M470_UI=headless", .way = NoWindowsWay::TurnedOff},
    {.name = "no display", .way = NoWindowsWay::NoDisplay},
    {.name = "DISPLAY=:987", .way = NoWindowsWay::NoSuchDisplay},
    {.name = "no window library", .way = NoWindowsWay::NoWindowLibrary},
};

class NoWindowsSetting {
 public:
  NoWindowsSetting(NoWindowsWay way, const TestSysroot& root);
  ~NoWindowsSetting();
  NoWindowsSetting(const NoWindowsSetting&) = delete;
  NoWindowsSetting& operator=(const NoWindowsSetting&) = delete;

  // What the cause a program prints says (a part of it, where it holds the display system's own words).
  const std::string& Said() const { return m_Said; }

 private:
  ScopedEnvironment m_Environment;
  std::filesystem::path m_Removed;  // the window library's link, put back at the end
  std::filesystem::path m_Target;
  std::string m_Said;
};

// A staged program (`relative` to the stage, e.g. "bin/isis-scan") copied into the sysroot in place
// of its link; its path there.
std::filesystem::path CopyProgramIntoSysroot(const TestSysroot& root, const std::filesystem::path& relative);

}  // namespace m470test
