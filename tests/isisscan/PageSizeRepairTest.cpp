// A damaged built-in page size in the user's store: isis-scan against the simulated M-470 still
// lists it and scans with it, the driver writes the entry again with its own values and says so in
// its trace log, and however many entries it repairs, the user's store is rewritten once.
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/registry/Registry.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

constexpr const char kA4[] = "A4 - 210 x 297 mm";
constexpr const char kVendorKey[] = "Software\\Tarvo Electronics Inc.";
constexpr int kDpi = 150;

// Counts the times the user's store file is put in place: each rewrite renames a new file of a name
// of its own onto it (the renames onto the store's own name, all alike, may be merged into one event).
class StoreWrites {
 public:
  StoreWrites() {
    m_Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_Fd >= 0) inotify_add_watch(m_Fd, folders::RegistryDir().c_str(), IN_MOVED_FROM);
  }
  ~StoreWrites() {
    if (m_Fd >= 0) close(m_Fd);
  }
  StoreWrites(const StoreWrites&) = delete;
  StoreWrites& operator=(const StoreWrites&) = delete;
  bool Watching() const { return m_Fd >= 0; }
  // The rewrites since the last call.
  int Take() {
    int n = 0;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got; (got = read(m_Fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string_view name = event->len > 0 ? event->name : "";
        if (name.starts_with("HKEY_CURRENT_USER.") && name.ends_with(".tmp")) ++n;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return n;
  }

 private:
  int m_Fd = -1;
};

// The page-size store of the one scanner the driver has used.
std::optional<std::string> StorePath() {
  std::vector<registry::KeyValues> profiles;
  if (registry::GetSubkeysWithValues(HKEY_CURRENT_USER, kVendorKey, profiles) != ERROR_SUCCESS) return std::nullopt;
  for (const registry::KeyValues& profile : profiles) {
    const std::string path = std::string(kVendorKey) + "\\" + profile.name + "\\PageSize";
    std::vector<registry::NamedValue> values;
    if (registry::GetValues(HKEY_CURRENT_USER, path + "\\" + kA4, values) == ERROR_SUCCESS) return path;
  }
  return std::nullopt;
}

std::vector<registry::NamedValue> EntryValues(const std::string& store, const std::string& name) {
  std::vector<registry::NamedValue> values;
  registry::GetValues(HKEY_CURRENT_USER, store + "\\" + name, values);
  return values;
}

std::vector<std::string> EntryNames(const std::string& store) {
  std::vector<registry::KeyValues> keys;
  registry::GetSubkeysWithValues(HKEY_CURRENT_USER, store, keys);
  std::vector<std::string> names;
  for (const registry::KeyValues& key : keys) names.push_back(key.name);
  return names;
}

LONG SetRaw(const std::string& key, const char* name, DWORD type, const std::string& bytes) {
  return registry::SetValues(HKEY_CURRENT_USER, key, std::vector<registry::NamedValue>{{name, type, bytes}});
}

LONG DeleteValue(const std::string& key, const char* name) {
  HKEY handle = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &handle);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegDeleteValueA(handle, name);
  RegCloseKey(handle);
  return rc;
}

std::string Dword(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The values as one comparable text.
std::string Text(const std::vector<registry::NamedValue>& values) {
  std::string text;
  for (const registry::NamedValue& v : values) text += v.name + ":" + std::to_string(v.type) + ":" + v.bytes + "\n";
  return text;
}

std::string TraceLog() {
  std::ifstream in(folders::TempDir() / "Brsk_Driver.LOG", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PageSizeRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
    folders::EnsureDir(folders::WindowsDir());
    // The driver's trace log, opened for every line.
    ASSERT_TRUE(profile::WriteString(folders::WindowsDir() / "setscan.ini", "M470", "WriteLog", "1"));
    ASSERT_TRUE(m_Simulator.Start());
    // The first use writes the built-in sizes.
    const isistest::ProgramRun listed = isistest::RunIsisScan({"--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.out;
    ASSERT_TRUE(isistest::Has(listed, kA4)) << listed.out;
    const auto store = StorePath();
    ASSERT_TRUE(store.has_value());
    m_Store = *store;
    m_Intact = EntryValues(m_Store, kA4);
    ASSERT_FALSE(m_Intact.empty());
  }

  // One A4 side scanned in gray; the rewrites of the user's store it took.
  int ScanA4(const std::string& name) {
    EXPECT_EQ(simtest::RunSimulator({"--clear-tray", "--load=text,paper=a6"}).exitCode, 0);
    StoreWrites writes;
    EXPECT_TRUE(writes.Watching());
    const fs::path file = m_Out / (name + "-%03d.tif");
    const isistest::ProgramRun run = isistest::RunIsisScan({"--mode", "gray", "--simplex", "--resolution",
                                                            std::to_string(kDpi), "--page-size", "A4", "-o",
                                                            file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const scantest::ReadBack page = scantest::ReadImage(m_Out / (name + "-001.tif"));
    EXPECT_TRUE(page.ok) << page.problem << "\n" << run.out;
    EXPECT_NEAR(page.width, 210 / 25.4 * kDpi, 3);
    EXPECT_NEAR(page.length, 297 / 25.4 * kDpi, 3);
    return writes.Take();
  }

  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
  std::string m_Store;
  std::vector<registry::NamedValue> m_Intact;
};

struct Damage {
  const char* what;
  std::function<LONG(const std::string& entry)> make;
  const char* traced;  // what the trace line says of it
};

const Damage kDamages[] = {
    {"a Width of another type", [](const std::string& e) { return SetRaw(e, "Width", REG_SZ, "210"); },
     "\"Width\" is not a 4-byte REG_DWORD"},
    {"a Width of three bytes", [](const std::string& e) { return SetRaw(e, "Width", REG_DWORD, Dword(1).substr(0, 3)); },
     "\"Width\" is not a 4-byte REG_DWORD"},
    {"no Width", [](const std::string& e) { return DeleteValue(e, "Width"); }, "no \"Width\""},
    {"a Length of 0", [](const std::string& e) { return SetRaw(e, "Length", REG_DWORD, Dword(0)); },
     "\"Length\" is 0"},
    {"a Length of another type", [](const std::string& e) { return SetRaw(e, "Length", REG_BINARY, Dword(5)); },
     "\"Length\" is not a 4-byte REG_DWORD"},
    {"a Width of 0 and no Length",
     [](const std::string& e) {
       const LONG rc = SetRaw(e, "Width", REG_DWORD, Dword(0));
       return rc != ERROR_SUCCESS ? rc : DeleteValue(e, "Length");
     },
     "\"Width\" is 0"},
};

// Each damage: the next scan lists A4 again and scans it at its size, the entry holds its values
// again, the trace log names the repair, and the store was rewritten once for it.
TEST_F(PageSizeRepair, ADamagedBuiltInSizeIsRestoredAndScannable) {
  ScanA4("first");  // what a first scan keeps of its own
  const int intactWrites = ScanA4("intact");
  int n = 0;
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    const std::string entry = m_Store + "\\" + kA4;
    ASSERT_EQ(damage.make(entry), ERROR_SUCCESS);
    ASSERT_NE(Text(EntryValues(m_Store, kA4)), Text(m_Intact));
    fs::remove(folders::TempDir() / "Brsk_Driver.LOG");
    const int writes = ScanA4("damaged" + std::to_string(++n));
    EXPECT_EQ(writes, intactWrites + 1) << "one rewrite for the repair";
    const std::vector<registry::NamedValue> now = EntryValues(m_Store, kA4);
    for (const registry::NamedValue& intact : m_Intact) {
      const auto stored = std::find_if(now.begin(), now.end(), [&](const auto& v) { return v.name == intact.name; });
      ASSERT_NE(stored, now.end()) << intact.name;
      EXPECT_EQ(stored->type, intact.type) << intact.name;
      EXPECT_EQ(stored->bytes, intact.bytes) << intact.name;
    }
    const std::string log = TraceLog();
    EXPECT_NE(log.find(std::string("built-in page size \"") + kA4 + "\" restored"), std::string::npos) << log;
    EXPECT_NE(log.find(damage.traced), std::string::npos) << log;
    const isistest::ProgramRun listed = isistest::RunIsisScan({"--list"});
    EXPECT_TRUE(isistest::Has(listed, std::string("\"") + kA4 + "\"")) << listed.out;
  }
}

// Every built-in entry damaged at once: all of them come back in a single rewrite of the store.
TEST_F(PageSizeRepair, ManyDamagedEntriesAreRestoredInOneRewrite) {
  ScanA4("first");  // what a first scan keeps of its own
  const int intactWrites = ScanA4("intact");
  std::vector<std::string> builtIn;
  for (const std::string& name : EntryNames(m_Store)) {
    builtIn.push_back(name);
    ASSERT_EQ(SetRaw(m_Store + "\\" + name, "Width", REG_SZ, "damaged"), ERROR_SUCCESS);
    ASSERT_EQ(DeleteValue(m_Store + "\\" + name, "Index"), ERROR_SUCCESS);
  }
  ASSERT_GT(builtIn.size(), 10u);
  EXPECT_EQ(ScanA4("damaged"), intactWrites + 1);
  for (const std::string& name : builtIn) {
    const auto width = registry::GetDword(HKEY_CURRENT_USER, m_Store + "\\" + name, "Width");
    EXPECT_TRUE(width.has_value() && *width != 0) << name;
    EXPECT_TRUE(registry::GetDword(HKEY_CURRENT_USER, m_Store + "\\" + name, "Index").has_value()) << name;
  }
  const isistest::ProgramRun listed = isistest::RunIsisScan({"--list"});
  EXPECT_TRUE(isistest::Has(listed, std::string("\"") + kA4 + "\"")) << listed.out;
}

}  // namespace
