/*
 * Follows the tool's scanner defaults between the registry profile, CToolSettings and CSetting.
 * Serialize(true) loads the entries, using built-in defaults for absent values, and
 * Serialize(false) stores changed ones except those that are only ever read. Save takes a
 * setting's window over as the new defaults, and InitSetting fills a setting from them. The
 * round-trip tests load a second CToolSettings, so what they see must have passed through the
 * registry and not through memory.
 */
#include "svctool/data/ToolSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/registry/Registry.h"
#include "svctool/data/Setting.h"
#include "tests/support/TestSysroot.h"

namespace {

using platform::HKEY_CURRENT_USER;
namespace registry = platform::registry;

constexpr const char* kScannerKey = "Software\\Tarvo Electronics Inc.\\Brisko-Torvask\\470Tool\\Scanner";

class ToolSettings : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, and the tests count on a profile that no
  // earlier one has written to.
  m470test::TestSysroot m_Sysroot;
};

TEST_F(ToolSettings, DefaultsOfAnEmptyProfile) {
  const std::map<std::string, int32_t> defaults = {
      {"OffsetTarget", 70},       {"GainTarget1", 3904},          {"GainTarget2", 3904},
      {"SP1Target2", 3072},       {"SensorCheckLevelA", 2000},    {"SensorCheckLevelB", 600},
      {"SP1 Max", 852},           {"SP1 Min", 113},               {"Gain Max", 255},
      {"Gain Min", 0},            {"Offset Max", 255},            {"Offset Min", 10},
      {"SP1 Default", 434},       {"Gain Default", 15},           {"Offset Default", 3},
      {"LED Default", 1023},      {"Resist Max", 200},            {"Resist Detect Height", 10},
      {"XResolution", 600},       {"YResolution", 600},           {"Window Width Default", 5104},
      {"Window Length Default", 1000}, {"Scanning Side", 1},      {"Spp Default Value", 1},
      {"Compo Default Value", 2}, {"RGB Defalut Value", 16},      {"DFD Default Target", 96},
      {"DFD Default Thickness", 100}, {"DFD Default Paper", 0x96}, {"DFD Default Receive Light", 107},
      {"DFD Default Target Light Range", 2}, {"Motor Check Wait Time", 3000},
  };
  CToolSettings settings;
  settings.Serialize(true);
  // 32 numbers from the table above plus two texts; a new entry needs its default added there and
  // this count raised.
  ASSERT_EQ(CToolSettings::Entries().size(), 34u);
  int texts = 0;
  for (const auto& e : CToolSettings::Entries()) {
    // An entry points to either a text member or a number member of CToolSettings, so the text
    // pointer decides which one may be dereferenced.
    if (e.text) {
      ++texts;
      EXPECT_EQ((settings.*e.text).Value(), "") << e.name;
      EXPECT_EQ((settings.*e.text).Entry(), e.name);
      continue;
    }
    // Stops the test with the entry's name, where at() would throw for a missing one.
    ASSERT_TRUE(defaults.count(e.name)) << e.name;
    EXPECT_EQ((settings.*e.number).Value(), defaults.at(e.name)) << e.name;
    EXPECT_EQ((settings.*e.number).Section(), "Scanner");
    EXPECT_FALSE((settings.*e.number).IsChanged());
  }
  EXPECT_EQ(texts, 2);
  EXPECT_EQ(settings.gainDefault.Entry(), "Gain Default");
  // The entry name is also the name of the stored registry value, so respelling it would cut users
  // off from what they have saved.
  EXPECT_EQ(settings.rgbDefaultValue.Entry(), "RGB Defalut Value");

  EXPECT_TRUE(settings.Serialize(false));
  std::vector<registry::NamedValue> stored;
  registry::GetValues(HKEY_CURRENT_USER, kScannerKey, stored);
  EXPECT_TRUE(stored.empty()) << "nothing changed, nothing written";
}

TEST_F(ToolSettings, ChangedValuesRoundTripThroughTheProfile) {
  CToolSettings settings;
  settings.Serialize(true);
  settings.offsetTarget.SetValue(80);
  settings.logFile.SetValue("adjust.log");
  settings.dfdDefaultPaper.SetValue(0x40);
  settings.motorCheckWaitTime.SetValue(10);
  // Success is reported even though two of the four changed entries are not written back.
  EXPECT_TRUE(settings.Serialize(false));

  EXPECT_EQ(registry::GetDword(HKEY_CURRENT_USER, kScannerKey, "OffsetTarget"), 80u);
  EXPECT_EQ(registry::GetString(HKEY_CURRENT_USER, kScannerKey, "Log File"), "adjust.log");
  EXPECT_FALSE(registry::GetDword(HKEY_CURRENT_USER, kScannerKey, "DFD Default Paper")) << "never written back";
  EXPECT_FALSE(registry::GetDword(HKEY_CURRENT_USER, kScannerKey, "Motor Check Wait Time"));

  // A value the user set in the profile is read, whether or not the tool writes it back.
  const registry::NamedValue paper{.name = "DFD Default Paper", .type = platform::REG_DWORD, .bytes = std::string("\x33\0\0\0", 4)};
  ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, kScannerKey, std::span(&paper, 1)), platform::ERROR_SUCCESS);
  CToolSettings again;
  again.Serialize(true);
  EXPECT_EQ(again.offsetTarget.Value(), 80);
  EXPECT_EQ(again.logFile.Value(), "adjust.log");
  // Read from the little-endian bytes 33 00 00 00; the 0x40 set on the first object never reached
  // the profile.
  EXPECT_EQ(again.dfdDefaultPaper.Value(), 0x33);
  // The 10 was lost with the first object, so the built-in default is back.
  EXPECT_EQ(again.motorCheckWaitTime.Value(), 3000);
}

TEST_F(ToolSettings, SaveStoresTheSettingsWindowAsTheNewDefaults) {
  CToolSettings settings;
  settings.Serialize(true);
  CSetting s;
  s.xResolution = 300;
  s.yResolution = 200;
  s.width = 2550;
  s.length = 2200;
  s.duplex = 0;
  s.composition = 5;
  s.sourceType = kSourceFlatbed;
  // Save writes to the profile by itself; no Serialize(false) follows before the second object
  // loads the values.
  EXPECT_TRUE(settings.Save(s));

  CToolSettings again;
  again.Serialize(true);
  CSetting filled;
  again.InitSetting(filled);
  EXPECT_EQ(filled.xResolution, 300);
  EXPECT_EQ(filled.yResolution, 200);
  EXPECT_EQ(filled.width, 2550);
  EXPECT_EQ(filled.length, 2200);
  EXPECT_EQ(filled.duplex, 0);
  EXPECT_EQ(filled.composition, 5);
  // Save moved this entry from its default of 16 to 32; the test never sets it directly.
  EXPECT_EQ(again.rgbDefaultValue.Value(), 32);
  EXPECT_EQ(filled.sourceType, kSourceFeeder) << "the defaults always name the feeder";
  EXPECT_EQ(registry::GetDword(HKEY_CURRENT_USER, kScannerKey, "RGB Defalut Value"), 32u);
}

TEST_F(ToolSettings, InitSettingFromTheDefaults) {
  CToolSettings settings;
  settings.Serialize(true);
  // Changed in memory only: InitSetting uses the entries' current values, stored or not. The odd
  // width makes the rounding of the line visible.
  settings.windowWidthDefault.SetValue(5103);
  CSetting s;
  // Nonzero beforehand, so the zeros expected below prove that InitSetting clears these fields and
  // does not merely leave them alone.
  s.reserved1 = s.reserved2 = 7;
  s.dropoutFront = s.dropoutBack = s.emphasisFront = s.emphasisBack = 1;
  settings.InitSetting(s);
  EXPECT_EQ(s.xResolution, 600);
  EXPECT_EQ(s.yResolution, 600);
  EXPECT_EQ(s.width, 5103);
  // Counted as one byte per pixel despite the 12 bits per sample set below; GetBytesPerLine would
  // need 7656 bytes for a single side of this width.
  EXPECT_EQ(s.bytesPerLine, 5104) << "the width rounded up to even";
  EXPECT_EQ(s.length, 1000);
  EXPECT_EQ(s.duplex, 1);
  EXPECT_EQ(s.composition, 2);
  EXPECT_EQ(s.bitsPerSample, 12);
  EXPECT_EQ(s.samplesPerPixel, 1);
  EXPECT_EQ(s.reserved1, 0);
  EXPECT_EQ(s.reserved2, 0);
  EXPECT_EQ(s.dropoutFront + s.dropoutBack + s.emphasisFront + s.emphasisBack, 0);
  EXPECT_EQ(s.sourceType, 16);
}

}  // namespace

namespace {

// What a user put into the profile cannot make a setting the window arithmetic refuses later.
TEST_F(ToolSettings, UnusableProfileDefaultsFallBackToTheEntrysDefault) {
  // Stores the int's own four bytes, so even -5 enters the profile as a DWORD, in two's
  // complement.
  const auto dword = [](const char* name, int32_t v) {
    return registry::NamedValue{.name = name, .type = platform::REG_DWORD,
                                .bytes = std::string(reinterpret_cast<const char*>(&v), 4)};
  };
  // Three kinds of unusable value: zero, 70000, which is above the 65535 a 16-bit number can hold,
  // and a negative. The length of 2200 is usable and must survive, since each entry falls back on
  // its own.
  const registry::NamedValue values[] = {dword("XResolution", 0), dword("YResolution", 70000),
                                         dword("Window Width Default", -5), dword("Window Length Default", 2200)};
  ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, kScannerKey, values), platform::ERROR_SUCCESS);
  CToolSettings settings;
  settings.Serialize(true);
  // Loading does not correct anything; the fallback happens when InitSetting fills a setting.
  EXPECT_EQ(settings.xResolution.Value(), 0) << "the profile's value is kept as read";
  CSetting s;
  settings.InitSetting(s);
  EXPECT_EQ(s.xResolution, 600);
  EXPECT_EQ(s.yResolution, 600);
  EXPECT_EQ(s.width, 5104);
  EXPECT_EQ(s.length, 2200);

  // InitSetting also works without a prior Serialize(true) and on a const object: it falls back to
  // the built-in defaults without storing them in the entries.
  const CToolSettings neverLoaded;
  CSetting t;
  neverLoaded.InitSetting(t);
  EXPECT_EQ(t.xResolution, 600);
  EXPECT_EQ(t.width, 5104);
  EXPECT_EQ(t.length, 1000);
}

}  // namespace
