// The table of the virtual scanner's registry values: what each missing value means, how the more
// specific calibration names fall back on the less specific ones, and the table's own soundness.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/registry/Registry.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

using enum VsRegistryKey;

constexpr const char* kTitle = "OxaVS";

class RegistryValues : public ::testing::Test {
 protected:
  void Open(VsRegistryKey key) { ASSERT_TRUE(m_Registry.Open(VsRegistryKeyPath(key, kTitle))); }
  uint32_t Read(VsRegistryKey key, const char* name, uint32_t resolution = 0) {
    EXPECT_NE(FindVsRegistryValue(key, name), nullptr) << name;
    return ReadVsRegistryValue(m_Registry, key, name, resolution);
  }

  m470test::TestSysroot m_Sysroot;
  COxaRegistry m_Registry;
};

TEST(RegistryValuePaths, ModuleKeyAndItsSubkeys) {
  EXPECT_EQ(VsRegistryKeyPath(Module, kTitle), "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS");
  EXPECT_EQ(VsRegistryKeyPath(General, kTitle), "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS\\General");
  EXPECT_EQ(VsRegistryKeyPath(Filter, kTitle), "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS\\Filter");
}

TEST(RegistryValueTable, NamesAreUniquePerKeyAndFallbacksEndInADefault) {
  std::set<std::pair<VsRegistryKey, std::string>> seen;
  for (const VsRegistryValue& row : VsRegistryValues()) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(seen.emplace(row.key, row.name).second);
    EXPECT_EQ(FindVsRegistryValue(row.key, row.name), &row);
    int depth = 0;
    for (const VsRegistryValue* link = &row; link->fallback != nullptr; ++depth) {
      ASSERT_LT(depth, 4);
      link = FindVsRegistryValue(row.key, link->fallback);
      ASSERT_NE(link, nullptr);
    }
  }
  // The same name in two keys is two values.
  EXPECT_NE(FindVsRegistryValue(General, "ShadingDebug"), FindVsRegistryValue(Filter, "ShadingDebug"));
  EXPECT_EQ(FindVsRegistryValue(Filter, "AdjustScanLine"), nullptr);
}

// A row's default (and its 300 dpi default) lies in its range: a missing value is never refused.
TEST(RegistryValueTable, DefaultsLieInTheirRanges) {
  for (const VsRegistryValue& row : VsRegistryValues()) {
    EXPECT_LE(row.lowest, row.highest) << row.name;
    if (row.fallback == nullptr) {
      EXPECT_GE(row.standard, row.lowest) << row.name;
      EXPECT_LE(row.standard, row.highest) << row.name;
    }
    if (row.standardAt300dpi) EXPECT_LE(*row.standardAt300dpi, row.highest) << row.name;
  }
}

TEST_F(RegistryValues, MissingValuesTakeTheirDefaults) {
  struct Case {
    VsRegistryKey key;
    const char* name;
    uint32_t resolution;
    uint32_t expected;
  };
  const Case cases[] = {
      {Module, "WriteLog", 0, 0},
      {General, "ScannerNextReadyTimeLimit", 0, 120000},
      {General, "EnableAnaproAdjustment", 0, 1},
      {General, "CancelAdjustImageSensor", 0, 0},
      {General, "AdjustScanLine", 0, 8},
      {General, "ReAdjustmentTimeSpan", 0, 300},
      {General, "FeederReferenceDarkPower", 0, 200},
      {General, "LightTargetRate", 0, 75},
      {General, "FeederReferencePower", 300, 500},
      {General, "FeederReferencePower", 600, 1000},
      {General, "FeederReferencePower.Gray.Op", 300, 500},
      {General, "FeederReferencePower.Color.Red", 300, 1500},
      {General, "FeederReferencePower.Color.Red.Op", 600, 3000},
      {General, "FeederReferencePower.Color.Green.Op", 600, 5000},
      {General, "FeederReferencePower.Color.Blue", 600, 5000},
      {General, "DebugLightPowerStep", 0, 1},
      {General, "OffsetAdjTarget.Flatbed.Gray.Even", 0, 96},
      {General, "GainAdjTarget.Feeder.Color", 0, 2730},
      {General, "GainAdjTarget.Flatbed.Color.Blue", 0, 2730},
      {Filter, "ShadingTarget.Feeder.Gray", 0, 4312},
      {Filter, "ShadingTarget.Flatbed.Red", 0, 4281},
      {Filter, "ShadingTarget.Flatbed.Green", 0, 4365},
      {Filter, "ShadingTarget.Feeder.Blue", 0, 4362},
      {Filter, "FeederSRGB11", 0, 1024},
      {Filter, "FeederSRGB12", 0, 0},
      {Filter, "CancelNewResCon", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.key);
    EXPECT_EQ(Read(c.key, c.name, c.resolution), c.expected);
  }
}

TEST_F(RegistryValues, SpecificNamesFallBackOnTheLessSpecific) {
  Open(General);
  ASSERT_TRUE(m_Registry.SetDWord("OffsetAdjTarget", 100));
  ASSERT_TRUE(m_Registry.SetDWord("OffsetAdjTarget.Flatbed", 90));
  ASSERT_TRUE(m_Registry.SetDWord("OffsetAdjTarget.Flatbed.Color", 80));
  ASSERT_TRUE(m_Registry.SetDWord("GainAdjTarget.Feeder", 3000));
  ASSERT_TRUE(m_Registry.SetDWord("FeederReferencePower.Gray", 700));
  EXPECT_EQ(Read(General, "OffsetAdjTarget.Feeder"), 100u);
  EXPECT_EQ(Read(General, "OffsetAdjTarget.Flatbed.Gray.Odd"), 90u);
  EXPECT_EQ(Read(General, "OffsetAdjTarget.Flatbed.Color.Green"), 80u);
  EXPECT_EQ(Read(General, "GainAdjTarget.Feeder.Gray"), 3000u);
  EXPECT_EQ(Read(General, "GainAdjTarget.Flatbed.Gray"), 2730u);
  EXPECT_EQ(Read(General, "FeederReferencePower.Gray.Op", 300), 700u);
  EXPECT_EQ(Read(General, "FeederReferencePower", 300), 500u);
  ASSERT_TRUE(m_Registry.SetDWord("OffsetAdjTarget.Flatbed.Color.Red", 70));
  EXPECT_EQ(Read(General, "offsetadjtarget.flatbed.color.red"), 70u);

  // A value of the wrong kind in the middle of a chain counts as missing.
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, VsRegistryKeyPath(General, kTitle).c_str(), 0,
                                      nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            platform::ERROR_SUCCESS);
  EXPECT_EQ(platform::registry::SetString(key, "OffsetAdjTarget.Flatbed.Color", "80"), platform::ERROR_SUCCESS);
  platform::RegCloseKey(key);
  EXPECT_EQ(Read(General, "OffsetAdjTarget.Flatbed.Color.Green"), 90u);
}

TEST_F(RegistryValues, SubkeysAreSeparate) {
  Open(General);
  ASSERT_TRUE(m_Registry.SetDWord("ShadingDebug", 1));
  Open(Filter);
  EXPECT_EQ(Read(Filter, "ShadingDebug"), 0u);
}

}  // namespace
