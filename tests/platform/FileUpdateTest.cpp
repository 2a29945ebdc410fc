// Atomic replacement of settings files: what a killed writer leaves behind, and the modes of what is
// created whatever the umask.
#include "platform/profile/FileUpdate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/registry/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Uses lstat, so a link would show its own mode and not its target's. A missing path gives 0,
// which matches none of the expected modes.
unsigned Mode(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the process's umask for the lifetime of the object.
class ScopedUmask {
 public:
  // umask can only be read by setting it, so the old value is caught here and put back at the end.
  // It belongs to the whole process, other threads included.
  explicit ScopedUmask(mode_t mask) : m_Previous(umask(mask)) {}
  ~ScopedUmask() { umask(m_Previous); }

 private:
  mode_t m_Previous;
};

// Follows the pattern of the writer's temporary names, such as driver.ini.4711-0-12345.tmp. The
// process id in it tells a dead writer's file from a live one's, so this must stay in step with
// the real names.
std::string TempNameOf(const std::string& file, pid_t writer) {
  return file + "." + std::to_string(writer) + "-0-12345.tmp";
}

TEST(FileUpdate, AKilledWritersTemporaryFileGoesWithTheNextWrite) {
  m470test::TestSysroot root;
  const fs::path dir = folders::WindowsDir();
  fs::create_directories(dir);
  ASSERT_TRUE(profile::WriteString("driver.ini", "A", "B", "1"));

  // A writer that dies between writing its temporary file and the rename.
  std::string orphan;
  // getpid() runs inside the child, so the name carries the id of a process that has ended by the
  // time RunInChild returns.
  const auto died = m470test::RunInChild([&] {
    std::ofstream(dir / TempNameOf("driver.ini", getpid())) << "[A]\nB=half";
    return 0;
  });
  ASSERT_TRUE(died.Succeeded());
  for (const std::string& name : Names(dir)) {
    // The parent finds the name by its ending, so this search must come before the other .tmp
    // files are made.
    if (name.ends_with(".tmp")) orphan = name;
  }
  ASSERT_FALSE(orphan.empty());
  // A writer that is still at work, and files that only look alike, are left alone.
  const std::string live = TempNameOf("driver.ini", getppid());
  // "driver.ini." is 11 characters, so substr(11) leaves the dead writer's id and the rest. Under
  // other.ini that file belongs to another target, and driver.ini.old.tmp has no process id at
  // all.
  const std::set<std::string> kept = {live, "driver.ini.old.tmp", "other.ini." + orphan.substr(11)};
  for (const std::string& name : kept) std::ofstream(dir / name) << "x";

  // The write itself triggers the cleaning, and the value read back must be its own 2, not the
  // orphan's half-written text.
  ASSERT_TRUE(profile::WriteString("driver.ini", "A", "B", "2"));
  const std::set<std::string> after = Names(dir);
  EXPECT_FALSE(after.contains(orphan));
  for (const std::string& name : kept) EXPECT_TRUE(after.contains(name)) << name;
  EXPECT_EQ(profile::ReadString("driver.ini", "A", "B"), "2");
}

TEST(FileUpdate, TheRegistryCleansAfterAKilledWriterToo) {
  m470test::TestSysroot root;
  const fs::path dir = folders::RegistryDir();
  // Creates the registry's directory and file, which the child needs to leave its orphan beside
  // them.
  ASSERT_EQ(registry::SetDword(HKEY_CURRENT_USER, "Count", 1), ERROR_SUCCESS);
  const auto died = m470test::RunInChild([&] {
    std::ofstream(dir / TempNameOf("HKEY_CURRENT_USER", getpid())) << "M470 registry 1\n";
    return 0;
  });
  ASSERT_TRUE(died.Succeeded());
  ASSERT_EQ(registry::SetDword(HKEY_CURRENT_USER, "Count", 2), ERROR_SUCCESS);
  for (const std::string& name : Names(dir)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST(FileUpdate, WhatTheStandInsCreateIsNotOpenedUpByAnEmptyUmask) {
  m470test::TestSysroot root;
  // With an empty umask, the modes seen below are exactly those the code asked for; a file created
  // with 0666 would show as such.
  ScopedUmask mask(0);
  ASSERT_TRUE(profile::WriteString("setscan.ini", "Scanner", "Model", "M-470"));
  ASSERT_EQ(registry::SetDword(HKEY_CURRENT_USER, "Count", 1), ERROR_SUCCESS);
  folders::EnsureDir(folders::CommonAppData() / "Tarvo" / "M470");
  // Covers the lock file beside the settings file and each level of the nested directory, as every
  // one of them is created separately.
  const struct {
    fs::path path;
    unsigned mode;
  } cases[] = {
      {folders::WindowsDir(), 0755},
      {folders::WindowsDir() / "setscan.ini", 0644},
      {folders::WindowsDir() / "setscan.ini.lock", 0644},
      {folders::RegistryDir(), 0755},
      {folders::RegistryDir() / "HKEY_CURRENT_USER", 0600},  // the user's own values, secrets included
      {folders::CommonAppData() / "Tarvo", 0755},
      {folders::CommonAppData() / "Tarvo" / "M470", 0755},
      {folders::TempDir(), 0700},
      {folders::RunDir(), 0700},
  };
  for (const auto& c : cases) EXPECT_EQ(Mode(c.path), c.mode) << c.path;
}

}  // namespace
