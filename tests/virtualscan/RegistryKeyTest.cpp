// The virtual scanner's settings key: its path from the library's file name, and DWORD values read
// through the emulated registry, where anything but a 4-byte REG_DWORD reads as the default.

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/Registry.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/settings/OxaRegistry.h"

namespace {

using namespace platform;

constexpr const char* kModuleKey = "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS";
constexpr const char* kGeneralKey = "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS\\General";
constexpr const char* kNewKey = "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS\\NotThereYet";

TEST(RegistryKeyName, TitleOfTheLibraryFileInAnyFolder) {
  struct Case {
    const char* file;
    const char* title;
  };
  const Case cases[] = {
      {"OxaVS.dll", "OxaVS"},
      {"C:\\Program Files\\Tarvo\\M470\\OxaVS.dll", "OxaVS"},
      {"/opt/Tarvo/M470/libOxaVS.so", "OxaVS"},
      {"/opt/Tarvo/M470/libOxaVSBrisko.so", "OxaVSBrisko"},
      {"/usr/bin/test_virtualscan", "test_virtualscan"},
      {"/opt/OxaVS.test.dll", "OxaVS.test"},
      {"/opt/lib.so", "lib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ModuleTitleOf(c.file), c.title);
  }
  EXPECT_EQ(GetVScanKeyName(ModuleTitleOf("D:\\x\\OxaVS.dll")), kModuleKey);
  // A title is text, never a format.
  EXPECT_EQ(GetVScanKeyName("%s%n"), "Software\\Tarvo Electronics Inc.\\OxaVScan\\%s%n");
  EXPECT_EQ(GetVScanKeyName(), GetVScanKeyName("test_virtualscan"));
}

class RegistryKey : public ::testing::Test {
 protected:
  static LONG SetRaw(const char* path, const char* name, DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    result = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return result;
  }

  m470test::TestSysroot m_Sysroot;
};

TEST_F(RegistryKey, WrittenValueReadsBackAndMissingGivesDefault) {
  COxaRegistry registry;
  EXPECT_FALSE(registry.IsOpen());
  EXPECT_EQ(registry.GetDWord("WriteLog", 7), 7u);
  EXPECT_FALSE(registry.SetDWord("WriteLog", 1));

  ASSERT_TRUE(registry.Open(kModuleKey));
  EXPECT_EQ(registry.GetDWord("WriteLog", 7), 7u);
  ASSERT_TRUE(registry.SetDWord("WriteLog", 0xA1B2C3D4));
  EXPECT_EQ(registry.GetDWord("writelog", 7), 0xA1B2C3D4u);

  COxaRegistry other;
  ASSERT_TRUE(other.Open(kModuleKey));
  EXPECT_EQ(other.GetDWord("WriteLog", 0), 0xA1B2C3D4u);
  registry.Close();
  EXPECT_EQ(registry.GetDWord("WriteLog", 5), 5u);
}

TEST_F(RegistryKey, ValueOfAnotherTypeOrSizeGivesDefault) {
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", REG_SZ, std::string("1234", 4)},
      {"binary of four bytes", REG_BINARY, std::string("\x01\x00\x00\x00", 4)},
      {"short dword", REG_DWORD, std::string("\x01\x00", 2)},
      {"long dword", REG_DWORD, std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8)},
      {"empty dword", REG_DWORD, std::string()},
      {"qword", REG_QWORD, std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8)},
      {"huge binary", REG_BINARY, std::string(1 << 20, '\x7F')},
  };
  COxaRegistry registry;
  ASSERT_TRUE(registry.Open(kGeneralKey));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SetRaw(kGeneralKey, "AdjustScanLine", c.type, c.bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(registry.GetDWord("AdjustScanLine", 8), 8u);
  }
  ASSERT_EQ(SetRaw(kGeneralKey, "AdjustScanLine", REG_DWORD,
                   std::string("\x10\x00\x00\x00", 4)),
            ERROR_SUCCESS);
  EXPECT_EQ(registry.GetDWord("AdjustScanLine", 8), 16u);
}

TEST_F(RegistryKey, FailedOpenKeepsTheKeyHeld) {
  COxaRegistry registry;
  ASSERT_TRUE(registry.Open(kModuleKey));
  ASSERT_TRUE(registry.SetDWord("WriteLog", 3));

  registry::SetRootReadOnly(HKEY_CURRENT_USER, true);
  const bool opened = registry.Open(kNewKey);
  registry::SetRootReadOnly(HKEY_CURRENT_USER, false);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(registry.IsOpen());
  EXPECT_EQ(registry.GetDWord("WriteLog", 0), 3u);

  // A path the registry refuses outright changes nothing either.
  EXPECT_FALSE(registry.Open(std::string(300, 'x')));
  EXPECT_EQ(registry.GetDWord("WriteLog", 0), 3u);
}

TEST_F(RegistryKey, KeyThatCannotBeOpenedReadsDefaults) {
  registry::SetRootReadOnly(HKEY_CURRENT_USER, true);
  COxaRegistry registry;
  const bool opened = registry.Open(kModuleKey);
  registry::SetRootReadOnly(HKEY_CURRENT_USER, false);
  EXPECT_FALSE(opened);
  EXPECT_EQ(registry.GetDWord("ScannerNextReadyTimeLimit", 120000), 120000u);
}

}  // namespace
