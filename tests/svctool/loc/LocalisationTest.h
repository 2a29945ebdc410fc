#pragma once
// The tool's own table, found where an installed tool finds it: the fixture file in the Windows
// folder of a fresh machine. Every test that reads the process's table installs the same file, so
// whichever test loads it first, the table holds the fixture.

#include "platform/folders/Folders.h"
#include "svctool/loc/Localisation.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/loc/LocFixture.h"

namespace loctest {

inline std::filesystem::path InstalledLocPath() { return platform::folders::WindowsDir() / "tressel" / "Torvask.LOC"; }

// A machine with the fixture installed; the language goes back to English afterwards.
class LocMachine {
 public:
  LocMachine() { WriteFile(InstalledLocPath(), LocFileBytes(kFixtureLines)); }
  ~LocMachine() { SetLocLanguage(1033); }
  LocMachine(const LocMachine&) = delete;
  LocMachine& operator=(const LocMachine&) = delete;

  m470test::TestSysroot root;
};

}  // namespace loctest
