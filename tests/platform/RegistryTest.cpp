/*
 * Checks a registry kept in text files, one per root key, through the Windows Reg* calls and the
 * helpers in the registry namespace. The tests open and change keys, then look at the results
 * through other handles, through the helpers or in the store file itself. Forked children work on
 * the same files, which shows how changes made by another process come through. Where the number
 * of writes matters, the tests compare the generation number in the file or count its rewrites.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/debug/DebugOutput.h"
#include "platform/folders/Folders.h"
#include "platform/registry/RegistryStore.h"
#include "tests/support/StoreRewrites.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace std::string_literals;

namespace {

// Several keys deep, so creating it in an empty store also creates the keys above it.
constexpr const char* kGeneral = "Software\\Tarvo Electronics Inc.\\M470-X\\General";

// Returns an empty string when the file cannot be opened.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sysroot member is set up before each test body, so a test starts with stores of its own.
// Handles from Create belong to the test, which closes them. The helpers go through the public
// calls and know nothing of the storage behind them.
class Registry : public ::testing::Test {
 protected:
  // A failure is recorded without ending the test, and the handle returned is then null unless the
  // call set it.
  HKEY Create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, disposition),
              ERROR_SUCCESS);
    return key;
  }
  // Passes exactly the bytes given, so a test can store a string with or without its terminating
  // zero, or a number of the wrong length.
  static LONG Set(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }
  static std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      // Must be set again for each call: it goes in as the size of the buffer and comes back as
      // the length of the name.
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, size);
    }
    return names;
  }
  // Runs `body` in a child process; true when it exited with 0.
  static pid_t Spawn(const std::function<bool()>& body) {
    const pid_t pid = fork();
    // The result of the body becomes the exit status. _exit keeps the child from running the rest
    // of the test and from tearing down the fixture it copied.
    if (pid == 0) _exit(body() ? 0 : 1);
    return pid;
  }
  static bool Succeeded(pid_t pid) {
    int status = 0;
    // waitpid has to come first, because it fills in the status the macros look at. A child killed
    // by a signal counts as failed.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  m470test::TestSysroot m_Root;
};

}  // namespace

TEST_F(Registry, LocalMachineIsSeededWithTheProgramFolders) {
  // Nothing has been written yet, so the value must come from seeding the root when it is first
  // used.
  EXPECT_EQ(registry::GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
            folders::ProgramFiles().string());
  EXPECT_EQ(registry::GetString(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion", "CommonFilesDir"),
            folders::CommonFiles().string());
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // Without a data buffer the call only reports the type and the size needed.
  ASSERT_EQ(RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, folders::ProgramFiles().string().size() + 1) << "the terminating zero counts";
  RegCloseKey(key);
  // The seeded root has a store file although the test itself only read from it.
  EXPECT_TRUE(fs::exists(folders::RegistryDir() / "HKEY_LOCAL_MACHINE"));
  EXPECT_FALSE(fs::exists(folders::RegistryDir() / "HKEY_CURRENT_USER")) << "reading creates no user store";
}

TEST_F(Registry, CreateAndOpenIgnoreCaseAndKeepTheFirstSpelling) {
  DWORD disposition = 0;
  HKEY a = Create(HKEY_CURRENT_USER, kGeneral, KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // Differs in case and ends in a backslash, yet names the same key.
  HKEY b = Create(HKEY_CURRENT_USER, "SOFTWARE\\tarvo electronics inc.\\m470-x\\GENERAL\\", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  ASSERT_EQ(registry::SetDword(a, "SCSI Timeout", 30), ERROR_SUCCESS);
  // Written through one handle and read through the other, with the value name in different case,
  // to show that both stand for one key.
  EXPECT_EQ(registry::GetDword(b, "", "scsi timeout"), 30u);

  HKEY parent = nullptr, missing = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TARVO ELECTRONICS INC.", 0, KEY_READ, &parent), ERROR_SUCCESS);
  // The name is listed as it was spelled when created, although later calls spelled it
  // differently.
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::string>{"M470-X"});
  // Opening never creates a key, unlike RegCreateKeyExA.
  EXPECT_EQ(RegOpenKeyExA(parent, "M470-Y", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  for (HKEY key : {a, b, parent}) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, ValuesKeepTypeAndBytes) {
  HKEY key = Create(HKEY_CURRENT_USER, kGeneral);
  // Lengths are given where the bytes contain zeros, because a plain literal would end at the
  // first one. The list includes a string without its zero, an empty value and a REG_DWORD of two
  // bytes, all of which must come back as they went in.
  const struct {
    const char* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {"Width", REG_DWORD, std::string("\x01\xFE\xFE\x00", 4)},
      {"Reset Time", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {"Text", REG_SZ, std::string("A4 \"wide\"\\%\n\0", 13)},
      {"VsPageSize", REG_SZ, "Letter"},  // written without its zero
      {"Path", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9)},
      {"List", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
      {"Custom", REG_BINARY, std::string(1, '\0')},
      {"Empty", REG_BINARY, ""},
      {"Odd DWORD", REG_DWORD, "\x05\x06"},
      {"", REG_SZ, std::string("default\0", 8)},
  };
  // All values are stored before any is read, so each must also survive the writes after it.
  for (const auto& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.bytes), ERROR_SUCCESS) << c.name;
  for (const auto& c : cases) {
    registry::ValueData value;
    ASSERT_EQ(registry::GetValue(HKEY_CURRENT_USER, kGeneral, c.name, value), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(value.type, c.type) << c.name;
    EXPECT_EQ(value.bytes, c.bytes) << c.name;
  }
  // An empty path means the key of the handle itself. The stored terminating zero is not part of
  // the returned string.
  EXPECT_EQ(registry::GetString(key, "", ""), "default");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u) << "a null name is the default value";
  RegCloseKey(key);
}

TEST_F(Registry, QueryBufferSizes) {
  HKEY key = Create(HKEY_CURRENT_USER, kGeneral);
  // Stored as seven bytes, six letters and the zero.
  ASSERT_EQ(registry::SetString(key, "Name", "abcdef"), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "Bare", REG_SZ, "xyz"), ERROR_SUCCESS);

  char buf[16];
  DWORD type = 0, size = 4;
  // A buffer that is too small is an error, and the size needed comes back in its place: 4 goes in
  // and 7 comes out.
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  // An exact fit is enough.
  size = 7;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "abcdef");

  // A string stored without its zero gets one behind it when there is room, not counted.
  std::memset(buf, 'x', sizeof buf);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(key, "Bare", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  // The buffer was filled with x, so this holds only if the call put a zero behind the three
  // bytes.
  EXPECT_STREQ(buf, "xyz");

  // A data buffer without a size is refused, since the call could not know how much fits.
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(buf), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(Registry, TypedHelpersCheckTypeAndSize) {
  HKEY key = Create(HKEY_CURRENT_USER, kGeneral);
  ASSERT_EQ(registry::SetDword(key, "D", 7), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetQword(key, "Q", 0x1122334455667788ull), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetString(key, "E", "%PATH%", REG_EXPAND_SZ), ERROR_SUCCESS);
  // Four bytes, just as long as a REG_DWORD, so the refusal below is due to the type and not the
  // size.
  ASSERT_EQ(Set(key, "B", REG_BINARY, "\x01\x02\x03\x04"), ERROR_SUCCESS);
  EXPECT_EQ(registry::GetDword(key, "", "D"), 7u);
  EXPECT_EQ(registry::GetQword(key, "", "Q"), 0x1122334455667788ull);
  EXPECT_EQ(registry::GetDword(key, "", "B"), std::nullopt);
  EXPECT_EQ(registry::GetDword(key, "", "Q"), std::nullopt);
  EXPECT_EQ(registry::GetString(key, "", "D"), std::nullopt);
  EXPECT_EQ(registry::GetString(key, "", "E"), std::nullopt) << "only plain strings";
  // A missing key gives no value, just like a wrong type, so callers of the helper cannot tell the
  // two apart.
  EXPECT_EQ(registry::GetDword(HKEY_CURRENT_USER, "Software\\Nowhere", "D"), std::nullopt);
  RegCloseKey(key);
}

TEST_F(Registry, Deletion) {
  HKEY store = Create(HKEY_CURRENT_USER, "Software\\T\\PageSize");
  // The path is relative to the handle given, so this creates Software\T\PageSize\A4.
  HKEY a4 = Create(store, "A4");
  ASSERT_EQ(registry::SetDword(a4, "Width", 1), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteValueA(a4, "Length"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(a4, "WIDTH"), ERROR_SUCCESS);
  EXPECT_EQ(registry::GetDword(a4, "", "Width"), std::nullopt);

  // Deletion does not reach down the tree: A4 must go before its parent can.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\T\\PageSize"), ERROR_ACCESS_DENIED) << "has subkeys";
  EXPECT_EQ(RegDeleteKeyA(store, "a4"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(store, "A4"), ERROR_FILE_NOT_FOUND);
  // The handle outlives the key. It can still be closed, but writing through it fails and does not
  // bring the key back.
  EXPECT_EQ(registry::SetDword(a4, "Width", 1), ERROR_KEY_DELETED) << "the handle's key is gone";
  EXPECT_EQ(RegCloseKey(a4), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyA(store, ""), ERROR_SUCCESS) << "an empty name deletes the handle's own key";
  // Opened by path to show that the key is gone; a4 only serves as the output here, as its old
  // handle is closed.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\T\\PageSize", 0, KEY_READ, &a4), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a root stays";
  RegCloseKey(store);
}

TEST_F(Registry, Enumeration) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\T\\UserPreference");
  // Created out of order on purpose. Subkeys are listed sorted without regard to case, which puts
  // beta between Alpha and Delta.
  for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) RegCloseKey(Create(key, name));
  const std::string longName(33, 'n');
  RegCloseKey(Create(key, longName.c_str()));
  EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma", longName}));

  // Holds 32 characters and a zero, one too few for the name of 33 letters.
  char name[33];
  DWORD size = sizeof name;
  // Index 4 is the long name, last in the sorted order.
  EXPECT_EQ(RegEnumKeyExA(key, 4, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = sizeof name;
  // Five subkeys have the indexes 0 to 4, so 5 is the first one past the end.
  EXPECT_EQ(RegEnumKeyExA(key, 5, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  HKEY values = Create(key, "Alpha");
  for (const char* v : {"zeta", "Eta", "alpha"}) ASSERT_EQ(registry::SetDword(values, v, 1), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetDword(values, "ETA", 2), ERROR_SUCCESS);  // changes it in place
  std::vector<std::string> order;
  for (DWORD i = 0;; ++i) {
    // Both sizes are reset in each round, because the call overwrites them with the lengths it
    // returns.
    DWORD nameSize = sizeof name, type = 0, data = 0, dataSize = sizeof data;
    const LONG rc = RegEnumValueA(values, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    order.push_back(std::string(name, nameSize) + "=" + std::to_string(data));
  }
  // Values come in the order they were first set, unlike subkeys. Setting ETA changed the existing
  // Eta, which kept its place and its spelling.
  EXPECT_EQ(order, (std::vector<std::string>{"zeta=1", "Eta=2", "alpha=1"}));

  DWORD subKeys = 0, maxSub = 0, count = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 5u);
  // The longest subkey name is counted without its terminating zero.
  EXPECT_EQ(maxSub, 33u);
  // Only values of the key itself count, not those of its subkeys.
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(RegQueryInfoKeyA(values, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 3u);
  // "alpha" is the longest of the three value names, with five letters.
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 4u);
  RegCloseKey(values);
  RegCloseKey(key);
}

TEST_F(Registry, HandlesAndAccess) {
  HKEY key = Create(HKEY_CURRENT_USER, kGeneral);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle is recognised and reported, here and in the write below.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(registry::SetDword(key, "x", 1), ERROR_INVALID_HANDLE);
  // A number that was never handed out as a handle is refused in the same way.
  EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(uintptr_t{0x1234}), "x", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  // Closing a root succeeds and has no effect on it: the opens below still go through it.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

  HKEY reader = nullptr, writer = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kGeneral, 0, KEY_READ, &reader), ERROR_SUCCESS);
  // Access rights belong to the handle and not to the key. The reader may not write and the writer
  // may not read, though both stand for the same key.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kGeneral, 0, KEY_WRITE, &writer), ERROR_SUCCESS);
  EXPECT_EQ(registry::SetDword(reader, "x", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry::SetDword(writer, "x", 1), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(writer, "x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(reader, "x", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(reader);
  RegCloseKey(writer);
}

TEST_F(Registry, ReadOnlyRootOpensButDoesNotCreate) {
  const char* shared = "SOFTWARE\\Tarvo Electronics Inc.\\Shared Files";
  // Created while the root can still be changed, so that below there is one key that exists and
  // one that does not.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo Electronics Inc."));
  // Puts the root back when the test ends, even if an ASSERT leaves it early, so that the setting
  // does not reach the tests after it.
  struct Restore {
    ~Restore() { registry::SetRootReadOnly(HKEY_LOCAL_MACHINE, false); }
  } restore;
  registry::SetRootReadOnly(HKEY_LOCAL_MACHINE, true);
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Refused although only read access is asked for, because the missing key would have to be
  // created.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, shared, 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
            ERROR_ACCESS_DENIED);
  // An existing key opens even with full access; the refusal comes only when something is written
  // through it.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo Electronics Inc.", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(registry::SetDword(key, "x", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry::SetDword(HKEY_CURRENT_USER, "x", 1), ERROR_SUCCESS) << "only that root";
  registry::SetRootReadOnly(HKEY_LOCAL_MACHINE, false);
  // The same handle can write again, so the setting is looked at on each change and not fixed when
  // the key is opened.
  EXPECT_EQ(registry::SetDword(key, "x", 1), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Registry, KeyNamesAreNeverPaths) {
  // Only the backslash separates keys. The parts are two keys named "..", then "/etc" and "a/b",
  // where the slashes are plain characters.
  HKEY key = Create(HKEY_CURRENT_USER, "..\\..\\/etc\\a/b");
  ASSERT_EQ(registry::SetDword(key, "../x", 1), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(registry::GetDword(HKEY_CURRENT_USER, "..\\..\\/ETC\\A/B", "../x"), 1u);
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(m_Root.Root())) {
    files.insert(fs::relative(entry.path(), m_Root.Root()).string());
  }
  // Besides the registry folder there is just the store and its lock file, so none of the names
  // above turned into a path.
  EXPECT_EQ(files, (std::set<std::string>{"registry", "registry/HKEY_CURRENT_USER", "registry/HKEY_CURRENT_USER.lock"}));
}

TEST_F(Registry, ChangesOfAnotherProcessAreSeen) {
  HKEY key = Create(HKEY_CURRENT_USER, kGeneral);
  ASSERT_EQ(registry::SetDword(key, "Counter", 1), ERROR_SUCCESS);
  EXPECT_EQ(registry::GetDword(key, "", "Counter"), 1u);
  for (DWORD next = 2; next < 6; ++next) {
    // The child writes through the handle it inherited by fork, so its change reaches the parent
    // by way of the store file alone.
    ASSERT_TRUE(Succeeded(Spawn([&] { return registry::SetDword(key, "Counter", next) == ERROR_SUCCESS; })));
    EXPECT_EQ(registry::GetDword(key, "", "Counter"), next);  // same size, quick succession
  }
  // The child deletes the key by its path while the parent still holds a handle. The parent then
  // reads no value and is told on writing that the key is deleted.
  ASSERT_TRUE(Succeeded(Spawn([&] { return RegDeleteKeyA(HKEY_CURRENT_USER, kGeneral) == ERROR_SUCCESS; })));
  EXPECT_EQ(registry::GetDword(key, "", "Counter"), std::nullopt);
  EXPECT_EQ(registry::SetDword(key, "Counter", 1), ERROR_KEY_DELETED);
  RegCloseKey(key);
}

TEST_F(Registry, ConcurrentProcessesLoseNoValue) {
  // Four processes with 30 values each must leave 120 in the end.
  constexpr int kProcesses = 4, kValues = 30;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(Spawn([p] {
      HKEY key = nullptr;
      // Each child opens a handle of its own, and all of them may try to create the key at the
      // same moment.
      if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return false;
      }
      bool ok = true;
      for (int v = 0; v < kValues; ++v) {
        const std::string name = "p" + std::to_string(p) + "v" + std::to_string(v);
        // The write stands before the &&, so an earlier failure does not stop the later writes.
        ok = registry::SetDword(key, name, static_cast<DWORD>(v)) == ERROR_SUCCESS && ok;
      }
      RegCloseKey(key);
      return ok;
    }));
  }
  // All children must have ended before the values are counted.
  for (const pid_t pid : children) EXPECT_TRUE(Succeeded(pid));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, static_cast<DWORD>(kProcesses * kValues));
  EXPECT_EQ(registry::GetDword(key, "", "p3v29"), 29u);
  RegCloseKey(key);
}

TEST_F(Registry, DamagedStoreFileKeepsWhatParses) {
  fs::create_directories(folders::RegistryDir());
  // Mixes good lines with damaged ones: a number that is no number, an odd count of hex digits, a
  // bad escape in a key name, a line holding a zero byte and a last line cut short. The s suffix
  // keeps the text from ending at that zero.
  std::ofstream(folders::RegistryDir() / "HKEY_CURRENT_USER", std::ios::binary)
      << "M470 registry 1\ngeneration 3\nkey Software\\Good\nvalue \"A\" 4 dword:5\nvalue \"B\" 4 dword:nope\n"
         "value \"C\" 3 hex:0\nkey Soft%ZZ\nvalue \"Lost\" 4 dword:1\ngarbage\0line\nkey Software\\Good\n"
         "value \"D\" 1 sz:d%00\nvalue \"E\" 4 dwo"s;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Good", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD count = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                   nullptr);
  // Just A and D count. B, C and E do not parse, and Lost stands below a key whose name is
  // damaged.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(registry::GetDword(key, "", "A"), 5u);
  EXPECT_EQ(registry::GetString(key, "", "D"), "d");
  // The damaged key line must not show up as a key of its own.
  EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::string>{"Software"});
  // The next write keeps every line it did not understand.
  ASSERT_EQ(registry::SetDword(key, "F", 6), ERROR_SUCCESS);
  EXPECT_EQ(registry::GetDword(HKEY_CURRENT_USER, "Software\\Good", "F"), 6u);
  RegCloseKey(key);
  const std::string written = ReadFile(folders::RegistryDir() / "HKEY_CURRENT_USER");
  // The cut last line had no line break in the file; it is expected with one here, as more lines
  // may now follow it.
  for (const std::string& line : {"value \"B\" 4 dword:nope\n"s, "value \"C\" 3 hex:0\n"s, "key Soft%ZZ\n"s,
                                  "value \"Lost\" 4 dword:1\n"s, "garbage\0line\n"s, "value \"E\" 4 dwo\n"s}) {
    EXPECT_NE(written.find(line), std::string::npos) << line;
  }
}

namespace {
// The debug sink is a plain function and cannot carry state, so the lines are gathered in a
// global. A test using it clears the list first.
std::vector<std::string> g_debugLines;
void KeepDebugLine(const char* line) { g_debugLines.emplace_back(line); }
}  // namespace

// A newer writer's store is read as far as it goes; rewriting it would drop what it added.
TEST_F(Registry, AStoreOfANewerFormatIsNeverRewritten) {
  // The store is put there by hand before the first access to this root.
  fs::create_directories(folders::RegistryDir());
  const fs::path path = folders::RegistryDir() / "HKEY_CURRENT_USER";
  const std::string newer =
      "M470 registry 2\ngeneration 3\nkey Software\\Good\nvalue \"A\" 4 dword:5\nvalue \"N\" 14 float:1.5\n";
  std::ofstream(path, std::ios::binary) << newer;
  g_debugLines.clear();
  SetDebugSink(&KeepDebugLine);
  // A format with a higher number is still read where its lines are understood.
  EXPECT_EQ(registry::GetDword(HKEY_CURRENT_USER, "Software\\Good", "A"), 5u);
  HKEY key = nullptr;
  // Opening with full access works, as nothing is written by it; each change below is refused
  // instead.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Good", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(registry::SetDword(key, "F", 6), ERROR_REGISTRY_CORRUPT);
  // Even a write that would change nothing is refused, so the answer does not depend on what the
  // store holds.
  EXPECT_EQ(registry::SetDword(key, "A", 5), ERROR_REGISTRY_CORRUPT) << "the value it has";
  EXPECT_EQ(RegDeleteValueA(key, "A"), ERROR_REGISTRY_CORRUPT);
  HKEY created = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
            ERROR_REGISTRY_CORRUPT);
  RegCloseKey(key);
  // Taken out again so that later tests do not add lines to the list.
  SetDebugSink(nullptr);
  EXPECT_EQ(ReadFile(path), newer);
  // Four changes were refused above, and four lines are expected. The first names the file and the
  // format line found in it.
  ASSERT_EQ(g_debugLines.size(), 4u);
  EXPECT_NE(g_debugLines[0].find(path.string()), std::string::npos) << g_debugLines[0];
  EXPECT_NE(g_debugLines[0].find("M470 registry 2"), std::string::npos) << g_debugLines[0];
}

TEST_F(Registry, ValuesSetTogetherLeaveTheStoreAsSetOneByOne) {
  const fs::path file = folders::RegistryDir() / "HKEY_CURRENT_USER";
  const std::vector<registry::NamedValue> values = {
      {"Width", REG_DWORD, "\x01\x02\x03\x04"s}, {"Custom", REG_BINARY, "\x00"s}, {"Name", REG_SZ, "A4"s},
      {"", REG_SZ, "default\0"s}};
  // Taken from the file each time, so it shows what was really written.
  const auto generation = [&] { return registry::ParseGeneration(ReadFile(file)); };
  // The part of the file below a key, without its key line.
  const auto block = [&](const std::string& key) {
    const std::string text = ReadFile(file);
    const size_t at = text.find("key " + key + "\n");
    if (at == std::string::npos) return std::string();
    // The block starts after the key line, as the names differ between the two keys compared. It
    // runs up to the next key line or the end of the file and keeps its last line break in both
    // cases.
    const size_t from = text.find('\n', at) + 1;
    const size_t to = text.find("\nkey ", from);
    return text.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
  };
  struct Case {
    const char* what;
    std::vector<registry::NamedValue> change;
  };
  // The cases build on one another: each starts from the two keys as the case before left them.
  const std::vector<Case> cases = {
      {.what = "a new key", .change = values},
      {.what = "one value changed", .change = {{"Custom", REG_BINARY, "\x01"s}}},
      {.what = "nothing changed", .change = values},
      {.what = "a new value and another type", .change = {{"Extra", REG_DWORD, "\0\0\0\0"s}, {"Name", REG_BINARY, "A4"s}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read before the key is created, so whatever creating it adds is part of the number that the
    // single call has to match.
    const uint64_t before = generation();
    HKEY one = Create(HKEY_CURRENT_USER, "Software\\One");
    for (const registry::NamedValue& v : c.change) ASSERT_EQ(Set(one, v.name.c_str(), v.type, v.bytes), ERROR_SUCCESS);
    RegCloseKey(one);
    const uint64_t byOne = generation() - before;
    const std::string unchanged = ReadFile(file);
    // The key is missing in the first case, so the call has to create it as well.
    ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Two", c.change), ERROR_SUCCESS);
    // Leaves the generations the joint call used: the whole rise less the part the single calls
    // took. Both ways must count the same number of writes.
    EXPECT_EQ(generation() - before - byOne, byOne);
    if (byOne == 0) {
      EXPECT_EQ(ReadFile(file), unchanged) << "not rewritten";
    }
    EXPECT_EQ(block("Software\\Two"), block("Software\\One"));
  }
  std::vector<registry::NamedValue> read;
  ASSERT_EQ(registry::GetValues(HKEY_CURRENT_USER, "software\\two", read), ERROR_SUCCESS);
  // The four values of the first case and Extra. Giving Name another type replaced it and added
  // none.
  ASSERT_EQ(read.size(), 5u);
  HKEY two = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Two", 0, KEY_READ, &two), ERROR_SUCCESS);
  // The helper must return the values in the same order as the enumeration, with the same types
  // and bytes.
  for (DWORD i = 0; i < read.size(); ++i) {
    char name[256];
    BYTE data[64];
    DWORD nameSize = sizeof name, type = 0, size = sizeof data;
    ASSERT_EQ(RegEnumValueA(two, i, name, &nameSize, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(read[i].name, std::string(name, nameSize));
    EXPECT_EQ(read[i].type, type);
    EXPECT_EQ(read[i].bytes, std::string(reinterpret_cast<const char*>(data), size));
  }
  // Values of the handle's own key need the right to set them.
  EXPECT_EQ(registry::SetValues(two, "", values), ERROR_ACCESS_DENIED);
  RegCloseKey(two);
}

TEST_F(Registry, ValuesSetTogetherOnAReadOnlyRootWriteNone) {
  // Written while the root is still open to changes, so that there is a value to compare with.
  ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Kept", std::vector<registry::NamedValue>{{"a", REG_DWORD, "\1\0\0\0"s}}),
            ERROR_SUCCESS);
  const std::string before = ReadFile(folders::RegistryDir() / "HKEY_CURRENT_USER");
  // The setting is undone when the test is left in any way, so later tests can write again.
  struct Restore {
    ~Restore() { registry::SetRootReadOnly(HKEY_CURRENT_USER, false); }
  } restore;
  registry::SetRootReadOnly(HKEY_CURRENT_USER, true);
  const std::vector<registry::NamedValue> change = {{"a", REG_DWORD, "\2\0\0\0"s}, {"b", REG_SZ, "x"s}};
  // One value would change and one would be new; neither may be written.
  EXPECT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Kept", change), ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\New", change), ERROR_ACCESS_DENIED);
  // The value it already has is refused too: the root takes no change at all.
  const std::vector<registry::NamedValue> same = {{"a", REG_DWORD, "\1\0\0\0"s}};
  EXPECT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Kept", same), ERROR_ACCESS_DENIED);
  // Opening the existing key still works on a read-only root.
  HKEY kept = Create(HKEY_CURRENT_USER, "Software\\Kept");
  EXPECT_EQ(registry::SetDword(kept, "a", 1), ERROR_ACCESS_DENIED);
  RegCloseKey(kept);
  // Compares the whole file, so even a rewrite that only raised the generation would show.
  EXPECT_EQ(ReadFile(folders::RegistryDir() / "HKEY_CURRENT_USER"), before);
  std::vector<registry::NamedValue> read;
  // The refused call must not leave an empty key behind.
  EXPECT_EQ(registry::GetValues(HKEY_CURRENT_USER, "Software\\New", read), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, SubkeysAreReadWithTheirValuesInOneCall) {
  // Created ahead of A, so the result shows sorting rather than the order of creation.
  ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Sizes\\b", std::vector<registry::NamedValue>{{"w", REG_DWORD, "\2\0\0\0"s}}),
            ERROR_SUCCESS);
  ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Sizes\\A", std::vector<registry::NamedValue>{{"w", REG_DWORD, "\1\0\0\0"s}, {"n", REG_SZ, "x"s}}),
            ERROR_SUCCESS);
  // A subkey without values must be listed too, with an empty list.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Sizes\\c"));
  std::vector<registry::KeyValues> keys;
  ASSERT_EQ(registry::GetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\Sizes", keys), ERROR_SUCCESS);
  HKEY sizes = Create(HKEY_CURRENT_USER, "Software\\Sizes");
  const std::vector<std::string> names = SubkeyNames(sizes);
  RegCloseKey(sizes);
  ASSERT_EQ(keys.size(), names.size());
  // The order is the one RegEnumKeyExA gives: A, b, c. The checks below depend on it.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].name, names[i]);
  ASSERT_EQ(keys[0].values.size(), 2u);
  // Within a subkey the values keep the order in which they were set, so n follows w.
  EXPECT_EQ(keys[0].values[1].bytes, "x");
  EXPECT_EQ(keys[1].values[0].bytes, "\2\0\0\0"s);
  EXPECT_TRUE(keys[2].values.empty());
  EXPECT_EQ(registry::GetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\None", keys), ERROR_FILE_NOT_FOUND);
}

// Several subkeys set in one call: the store is rewritten once and ends as the calls one subkey at
// a time leave it; a refused call writes none of them.
TEST_F(Registry, SubkeysSetTogetherAreOneRewrite) {
  const fs::path file = folders::RegistryDir() / "HKEY_CURRENT_USER";
  // Both trees start with a subkey B whose value is a string. The batch names it b and gives a
  // number, so it has to replace both bytes and type and still keep the old spelling.
  ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Batch\\B", std::vector<registry::NamedValue>{{"w", REG_SZ, "old"s}}),
            ERROR_SUCCESS);
  ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Single\\B", std::vector<registry::NamedValue>{{"w", REG_SZ, "old"s}}),
            ERROR_SUCCESS);
  // C has no values and must still be created.
  const std::vector<registry::KeyValues> keys = {
      {"A", {{"w", REG_DWORD, "\1\0\0\0"s}, {"n", REG_SZ, "x"s}}},
      {"b", {{"w", REG_DWORD, "\2\0\0\0"s}}},
      {"C", {}},
  };
  for (const registry::KeyValues& key : keys) {
    // Builds the tree to compare with, one call per subkey.
    ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, "Software\\Single\\" + key.name, key.values), ERROR_SUCCESS);
  }
  // Starts after the preparation, so only the calls below are counted.
  m470test::StoreRewrites watch;
  // Without this check a watch that did not start could pass for a store that was not rewritten.
  ASSERT_TRUE(watch.Watching());
  const auto rewrites = [&] { return watch.Count(); };
  ASSERT_EQ(registry::SetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\Batch", keys), ERROR_SUCCESS);
  // Each count covers the rewrites since the one before it, which is why the second round below
  // expects 0 and not 1.
  EXPECT_EQ(rewrites(), 1);
  std::vector<registry::KeyValues> batch, single;
  ASSERT_EQ(registry::GetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\Batch", batch), ERROR_SUCCESS);
  ASSERT_EQ(registry::GetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\Single", single), ERROR_SUCCESS);
  ASSERT_EQ(batch.size(), 3u);
  ASSERT_EQ(batch.size(), single.size());
  for (size_t i = 0; i < batch.size(); ++i) {
    // The names must match in spelling too, so B stays B in both trees.
    EXPECT_EQ(batch[i].name, single[i].name);
    ASSERT_EQ(batch[i].values.size(), single[i].values.size()) << batch[i].name;
    for (size_t k = 0; k < batch[i].values.size(); ++k) {
      EXPECT_EQ(batch[i].values[k].name, single[i].values[k].name);
      EXPECT_EQ(batch[i].values[k].type, single[i].values[k].type);
      EXPECT_EQ(batch[i].values[k].bytes, single[i].values[k].bytes);
    }
  }
  // The same again: nothing to write.
  ASSERT_EQ(registry::SetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\Batch", keys), ERROR_SUCCESS);
  EXPECT_EQ(rewrites(), 0);
  const std::string before = ReadFile(file);
  std::vector<registry::KeyValues> refused = keys;
  // A valid change placed ahead of the bad entry, so a batch written only in part would show in
  // the file.
  refused[0].values[0].bytes = "\x09\0\0\0"s;
  // The name must be that of a direct subkey; one with a backslash would reach further down and is
  // refused.
  refused.push_back({"x\\y", {{"w", REG_SZ, "z"s}}});
  EXPECT_EQ(registry::SetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\Batch", refused), ERROR_INVALID_PARAMETER);
  // Too long for a key name, which is refused with the same error.
  refused.back().name = std::string(300, 'n');
  EXPECT_EQ(registry::SetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\Batch", refused), ERROR_INVALID_PARAMETER);
  // What is left is a valid batch, so the next refusal is due to the read-only root alone.
  refused.pop_back();
  registry::SetRootReadOnly(HKEY_CURRENT_USER, true);
  EXPECT_EQ(registry::SetSubkeysWithValues(HKEY_CURRENT_USER, "Software\\Batch", refused), ERROR_ACCESS_DENIED);
  registry::SetRootReadOnly(HKEY_CURRENT_USER, false);
  EXPECT_EQ(rewrites(), 0);
  EXPECT_EQ(ReadFile(file), before);
}

// Deletions and value changes of several subkeys in one call: one rewrite, the store as the calls
// one by one leave it (a change on a key that is gone by then passed over, as that call's failure
// would be ignored); a refused deletion writes none of them.
TEST_F(Registry, ChangesAppliedTogetherAreOneRewrite) {
  const fs::path file = folders::RegistryDir() / "HKEY_CURRENT_USER";
  for (const char* base : {"Software\\Batch", "Software\\Single"}) {
    // Two equal trees, one for the batch and one for the single calls. The last name creates d
    // with a subkey e, so d itself holds no values.
    for (const char* name : {"a", "b", "c", "d\\e"}) {
      ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, std::string(base) + "\\" + name,
                                    std::vector<registry::NamedValue>{{"Index", REG_DWORD, "\1\0\0\0"s}, {"Twin", REG_SZ, "x"s}}),
                ERROR_SUCCESS);
    }
  }
  using Kind = registry::Change::Kind;
  // The order matters: b is deleted and then set, so the second change finds no key. The key none
  // and the value Missing never existed. These three changes are passed over while the others take
  // effect.
  const std::vector<registry::Change> changes = {
      {Kind::kDeleteKey, "B", {}},
      {Kind::kSetValue, "a", {"Index", REG_DWORD, "\0\0\0\0"s}},
      {Kind::kSetValue, "b", {"Index", REG_DWORD, "\0\0\0\0"s}},  // deleted just before
      {Kind::kSetValue, "C", {"New", REG_BINARY, "\7"s}},
      {Kind::kSetValue, "none", {"Index", REG_DWORD, "\0\0\0\0"s}},
      {Kind::kDeleteValue, "c", {"twin", REG_NONE, {}}},
      {Kind::kDeleteValue, "a", {"Missing", REG_NONE, {}}},
      {Kind::kDeleteKey, "d\\E", {}},
  };
  // The same by the calls one by one, their failures ignored.
  HKEY single = Create(HKEY_CURRENT_USER, "Software\\Single");
  for (const registry::Change& change : changes) {
    if (change.kind == Kind::kDeleteKey) {
      // Deletions must succeed, since in a batch a failing one refuses everything; only failures
      // on values are ignored.
      ASSERT_EQ(RegDeleteKeyA(single, change.subKey.c_str()), ERROR_SUCCESS);
      continue;
    }
    HKEY key = nullptr;
    // A key that is gone or never existed ends this change here, just as the batch passes it over.
    if (RegOpenKeyExA(single, change.subKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
    if (change.kind == Kind::kSetValue) {
      Set(key, change.value.name.c_str(), change.value.type, change.value.bytes);
    } else {
      RegDeleteValueA(key, change.value.name.c_str());
    }
    RegCloseKey(key);
  }
  RegCloseKey(single);

  m470test::StoreRewrites watch;
  ASSERT_TRUE(watch.Watching());
  // Taken after the single calls, so the difference below belongs to the batch alone.
  const uint64_t generation = registry::ParseGeneration(ReadFile(file));
  ASSERT_EQ(registry::ApplyChanges(HKEY_CURRENT_USER, "Software\\Batch", changes), ERROR_SUCCESS);
  EXPECT_EQ(watch.Count(), 1);
  // Of the eight changes three are passed over: the one on the deleted b, the one on none and the
  // removal of Missing. The other five raise the generation, although the file is rewritten once.
  EXPECT_EQ(registry::ParseGeneration(ReadFile(file)) - generation, 5u) << "each change counted as a write";
  // Turns the subkeys into text, one line each, with the name, each value as name=type/bytes and
  // the number of subkeys below, so that two trees can be compared as strings.
  const auto tree = [](const std::string& base) {
    std::string text;
    std::vector<registry::KeyValues> keys;
    EXPECT_EQ(registry::GetSubkeysWithValues(HKEY_CURRENT_USER, base, keys), ERROR_SUCCESS);
    for (const registry::KeyValues& key : keys) {
      text += key.name + ":";
      for (const registry::NamedValue& v : key.values) text += " " + v.name + "=" + std::to_string(v.type) + "/" + v.bytes;
      std::vector<registry::KeyValues> below;
      // Looks one level further down, which shows whether the subkey of d is gone.
      registry::GetSubkeysWithValues(HKEY_CURRENT_USER, base + "\\" + key.name, below);
      text += " [" + std::to_string(below.size()) + "]\n";
    }
    return text;
  };
  EXPECT_EQ(tree("Software\\Batch"), tree("Software\\Single"));
  // Compared with fixed text as well, since two trees that were wrong in the same way would still
  // equal each other.
  EXPECT_EQ(tree("Software\\Batch"), "a: Index=4/\0\0\0\0 Twin=1/x [0]\nc: Index=4/\1\0\0\0 New=3/\7 [0]\nd: [0]\n"s);

  // A deletion that cannot be done refuses the whole batch: the changes before it are not written.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Batch\\d\\f"));
  // Drops the rewrite made by creating d\f, so the count at the end covers the refused batches
  // only.
  watch.Count();
  const std::string before = ReadFile(file);
  // Each batch starts with a change that could be done and ends in a deletion that cannot, so an
  // early write would show up in the file.
  const struct {
    const char* what;
    const char* subKey;
    std::vector<registry::Change> changes;
    LONG result;
  } refused[] = {
      {"a missing key", "Software\\Batch",
       {{Kind::kSetValue, "a", {"Index", REG_DWORD, "\5\0\0\0"s}}, {Kind::kDeleteKey, "b", {}}}, ERROR_FILE_NOT_FOUND},
      {"a key with subkeys", "Software\\Batch",
       {{Kind::kDeleteValue, "a", {"Twin", REG_NONE, {}}}, {Kind::kDeleteKey, "d", {}}}, ERROR_ACCESS_DENIED},
      {"a root", "", {{Kind::kSetValue, "Software\\Batch\\a", {"Index", REG_DWORD, "\5\0\0\0"s}}, {Kind::kDeleteKey, "", {}}},
       ERROR_ACCESS_DENIED},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(registry::ApplyChanges(HKEY_CURRENT_USER, c.subKey, c.changes), c.result);
  }
  EXPECT_EQ(watch.Count(), 0);
  EXPECT_EQ(ReadFile(file), before);
}

TEST_F(Registry, AStoreRewrittenInPlaceAtTheSameSizeIsReadAgain) {
  HKEY key = Create(HKEY_CURRENT_USER, kGeneral);
  ASSERT_EQ(registry::SetDword(key, "Counter", 1), ERROR_SUCCESS);
  EXPECT_EQ(registry::GetDword(key, "", "Counter"), 1u);
  const fs::path file = folders::RegistryDir() / "HKEY_CURRENT_USER";
  std::string text = ReadFile(file);
  const uint64_t generation = registry::ParseGeneration(text);
  const std::string from = "generation " + std::to_string(generation), to = "generation " + std::to_string(generation + 1);
  // The new text must be as long as the old. A step such as from 9 to 10 would add a digit, and
  // the size alone would give the change away.
  ASSERT_EQ(from.size(), to.size());
  text.replace(text.find(from), from.size(), to);
  // Eight characters are replaced by eight, which again keeps the size.
  text.replace(text.find("dword:1\n"), 8, "dword:7\n");
  {
    // Opening for input and output does not truncate, so the bytes are overwritten in the same
    // file. The block closes the stream and so flushes it before the next read.
    std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // Neither the size nor the file at this path has changed, and still the new content must be
  // noticed.
  EXPECT_EQ(registry::GetDword(key, "", "Counter"), 7u);
  RegCloseKey(key);
}

TEST_F(Registry, ReadsOfOneVersionLookAtTheFileOnceAndSeeAnotherProcessInTheNextScope) {
  HKEY key = Create(HKEY_CURRENT_USER, kGeneral);
  ASSERT_EQ(registry::SetDword(key, "Counter", 1), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetDword(key, "Other", 5), ERROR_SUCCESS);
  const uint64_t outside = registry::StoreFileChecks();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(registry::GetDword(key, "", "Counter"), 1u);
  // A lower bound, as a single read may look at the file more than once.
  EXPECT_GE(registry::StoreFileChecks() - outside, 10u) << "every read outside a scope looks at the file";
  {
    const registry::OneVersionReads scope;
    // Taken inside the scope but before its first read, so the one look that read takes is
    // counted.
    const uint64_t before = registry::StoreFileChecks();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(registry::GetDword(key, "", "Counter"), 1u);
    // The first read looks at the file and the other nine use what it found.
    EXPECT_EQ(registry::StoreFileChecks() - before, 1u);
    ASSERT_TRUE(Succeeded(Spawn([&] { return registry::SetDword(key, "Counter", 2) == ERROR_SUCCESS; })));
    EXPECT_EQ(registry::GetDword(key, "", "Counter"), 1u) << "the scope reads the version it began with";
    {
      const registry::OneVersionReads nested;
      EXPECT_EQ(registry::GetDword(key, "", "Counter"), 1u) << "a nested scope is part of the outer one";
    }
    // This process's own change is seen at once.
    ASSERT_EQ(registry::SetDword(key, "Other", 6), ERROR_SUCCESS);
    // Outside a change of its own the scope stays with its version; after the write it must show
    // the value just set.
    EXPECT_EQ(registry::GetDword(key, "", "Other"), 6u);
    EXPECT_EQ(registry::GetDword(key, "", "Counter"), 2u) << "the rewrite read the other process's change";
  }
  ASSERT_TRUE(Succeeded(Spawn([&] { return registry::SetDword(key, "Counter", 3) == ERROR_SUCCESS; })));
  {
    const registry::OneVersionReads next;
    EXPECT_EQ(registry::GetDword(key, "", "Counter"), 3u) << "the next scope sees the other process's change";
  }
  // Another thread's scope does not hold this thread's reads.
  const registry::OneVersionReads scope;
  // This read settles the version for this thread's scope, which stays open to the end of the
  // test.
  EXPECT_EQ(registry::GetDword(key, "", "Counter"), 3u);
  // Each thread is joined before the next fork: a child gets only the thread that forked, and a
  // lock held by another one would stay locked in it.
  std::thread([&] { ASSERT_EQ(registry::GetDword(key, "", "Counter"), 3u); }).join();
  ASSERT_TRUE(Succeeded(Spawn([&] { return registry::SetDword(key, "Counter", 4) == ERROR_SUCCESS; })));
  // The new thread sees 4 while the scope of this thread is still open, so a scope holds only for
  // the thread that made it.
  std::thread([&] { EXPECT_EQ(registry::GetDword(key, "", "Counter"), 4u); }).join();
  RegCloseKey(key);
}
