// What a settings file of the emulated machine may turn out to be besides a file: a FIFO left where
// the registry store, a profile file or setscan.ini belongs must be refused, never waited on, and
// stay as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"
#include "platform/profile/Profile.h"
#include "platform/registry/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// lstat looks at the entry itself, so a link to a FIFO does not count as one, and a missing path
// gives false.
bool IsFifo(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// One place where a FIFO is planted, and the calls that must refuse it. The place is a function
// and not a path because the folders depend on the sysroot, which the test loop makes anew for
// each case.
struct FifoCase {
  const char* what;
  fs::path (*place)();
  // True when every read and write through the stand-in refused the FIFO.
  std::function<bool()> refused;
};

// An open must report the key as not found, while a create must report an I/O failure. Both calls
// run before their results are combined, so an open that goes wrong does not hide what the create
// does.
bool RegistryRefused(HKEY root, const char* existingKey) {
  HKEY key = nullptr;
  const bool openRefused = RegOpenKeyExA(root, existingKey, 0, KEY_READ, &key) == ERROR_FILE_NOT_FOUND;
  const bool createRefused = RegCreateKeyExA(root, "Software\\Tarvo Electronics Inc.", 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                             nullptr) == ERROR_REGISTRY_IO_FAILED;
  return openRefused && createRefused;
}

const FifoCase kFifoCases[] = {
    {"setscan.ini in the Windows folder", [] { return folders::WindowsDir() / "setscan.ini"; },
     [] {
       return !profile::ReadString("setscan.ini", "Scanner", "Model") &&
              profile::ReadSectionNames("setscan.ini").empty() &&
              !profile::WriteString("setscan.ini", "Scanner", "Model", "M-470");
     }},
    {"a profile file named by its path", [] { return folders::CommonAppData() / "driver.ini"; },
     [] {
       const std::string file = (folders::CommonAppData() / "driver.ini").string();
       char buffer[16];
       // 4 is the length of the default "none": the read falls back to it when the file is
       // refused.
       return GetPrivateProfileStringA("A", "B", "none", buffer, sizeof buffer, file.c_str()) == 4 &&
              WritePrivateProfileStringA("A", "B", "1", file.c_str()) == FALSE_;
     }},
    {"the update lock beside a profile file", [] { return folders::WindowsDir() / "driver.ini.lock"; },
     [] { return !profile::WriteString("driver.ini", "A", "B", "1"); }},
    {"the current user's registry store", [] { return folders::RegistryDir() / "HKEY_CURRENT_USER"; },
     [] { return RegistryRefused(HKEY_CURRENT_USER, "Software"); }},
    {"the machine's registry store", [] { return folders::RegistryDir() / "HKEY_LOCAL_MACHINE"; },
     [] { return RegistryRefused(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"); }},
    {"a file read whole or synced", [] { return folders::WindowsDir() / "any.bin"; },
     [] {
       std::string text;
       const fs::path file = folders::WindowsDir() / "any.bin";
       // SyncFile returns the error code itself, while OpenRegularFile returns a negative value
       // and leaves the code in errno. The && order makes sure errno is read right after that
       // open.
       return ReadWholeFile(file, text) == ReadResult::Failed && SyncFile(file) == EINVAL &&
              OpenRegularFile(file, O_RDONLY) < 0 && errno == EINVAL;
     }},
};

TEST(HostileFile, AFifoInPlaceOfASettingsFileIsRefusedWithoutWaiting) {
  for (const FifoCase& c : kFifoCases) {
    SCOPED_TRACE(c.what);
    m470test::TestSysroot root;
    const fs::path fifo = c.place();
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The calls run in a child process, so one that blocks on the FIFO is reported as hung instead
    // of stalling the whole test run.
    const m470test::ChildOutcome outcome = m470test::RunInChild([&] { return c.refused() ? 0 : 1; });
    EXPECT_FALSE(outcome.hung) << "blocked on the FIFO";
    EXPECT_TRUE(outcome.Succeeded()) << "exit code " << outcome.code;
    // A write that renamed a new file over the path would get by without ever opening the FIFO, so
    // the entry is looked at again afterwards.
    EXPECT_TRUE(IsFifo(fifo)) << "the FIFO was replaced";
  }
}

TEST(HostileFile, AFolderInPlaceOfAProfileFileIsRefused) {
  m470test::TestSysroot root;
  fs::create_directories(folders::WindowsDir() / "setscan.ini");
  EXPECT_FALSE(profile::WriteString("setscan.ini", "Scanner", "Model", "M-470"));
  std::string text;
  EXPECT_EQ(ReadWholeFile(folders::WindowsDir() / "setscan.ini", text), ReadResult::Failed);
  // A plain open with O_RDONLY succeeds on a directory, so the EISDIR has to come from a check
  // beyond the open itself.
  EXPECT_EQ(OpenRegularFile(folders::WindowsDir() / "setscan.ini", O_RDONLY), -1);
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
