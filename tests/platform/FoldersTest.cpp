/*
 * Checks where the emulated Windows folders land below the sysroot and how the temp folder is
 * guarded. Each test first makes a TestSysroot, so the folder functions work inside a throwaway
 * tree; the last test then takes M470_SYSROOT away to reach the XDG path.
 */
#include "platform/folders/Folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
namespace folders = platform::folders;

TEST(Folders, PlacesLieUnderTheSysroot) {
  m470test::TestSysroot root;
  EXPECT_EQ(folders::Sysroot(), root.Root());
  EXPECT_EQ(folders::InstallRoot(), root.Root() / "Program Files" / "Tarvo Electronics");
  EXPECT_EQ(folders::SharedFiles(), root.Root() / "Program Files" / "Tarvo Electronics" / "Shared Files");
  EXPECT_EQ(folders::WindowsDir(), root.Root() / "Windows");
  EXPECT_EQ(folders::CommonAppData(), root.Root() / "ProgramData");
  EXPECT_EQ(folders::AppData(), root.Root() / "Users" / folders::UserName() / "AppData" / "Roaming");
}

TEST(Folders, TempDirIsPrivateAndTightenedWhenTooOpen) {
  m470test::TestSysroot root;
  const fs::path temp = folders::TempDir();
  struct stat st {};
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // chmod ignores the umask, so the folder really is 0777 here, and the second TempDir call has to
  // bring an existing folder back to 0700.
  chmod(temp.c_str(), 0777);
  folders::TempDir();
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Folders, TempDirRefusesALink) {
  m470test::TestSysroot root;
  const fs::path temp = folders::LocalAppData() / "Temp";
  folders::EnsureDir(temp.parent_path());
  fs::create_directory(root.Root() / "elsewhere");
  // The link leads to a real folder, so a check that followed links would find a directory and
  // accept it.
  fs::create_directory_symlink(root.Root() / "elsewhere", temp);
  EXPECT_THROW(folders::TempDir(), fs::filesystem_error);
}

TEST(Folders, SysrootFallsBackToXdgDataHome) {
  m470test::TestSysroot root;  // restores M470_SYSROOT afterwards
  unsetenv("M470_SYSROOT");
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(folders::Sysroot(), fs::path("/data/home/m470"));
  unsetenv("XDG_DATA_HOME");
}
