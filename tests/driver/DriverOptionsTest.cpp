// Options read when the driver opens: each setting from its file changes what the driver does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "driver/core/BrskDriverC.h"
#include "driver/core/MakerFolder.h"
#include "driver/core/TraceLog.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/stdtags/SDKStdTagIds.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "platform/process/HostProgram.h"
#include "platform/profile/Profile.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace {

// The options live in files of the test's own folder tree: setscan.ini in the Windows folder,
// oxalang.lst and default.ini in the shared folder. Most are read when the driver opens, so a test
// writes its keys first and opens the driver afterwards.
class DriverOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    drivertest::PrepareDriverSysroot(m_Root);
    ASSERT_EQ(GetMakerFolder(m_Shared, static_cast<int32_t>(MakerFolderKind::kSharedFiles)), 0);
    // The lookup yields only the path, so the folder is created before the lists are written into
    // it.
    platform::folders::EnsureDir(m_Shared);
  }
  void TearDown() override {
    // The log mode is not tied to a driver object, so a test that switched it on would otherwise
    // leave it on for the next.
    SetTraceLogMode(kTraceLogOff);
    Dv1HostReset();
  }

  // A key of the driver's own section of setscan.ini.
  static void Set(const char* key, const std::string& value) {
    ASSERT_TRUE(platform::profile::WriteString(platform::folders::WindowsDir() / "setscan.ini",
                                               SDKGetModuleName(), key, value));
  }
  void List(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::profile::WriteString(m_Shared / "oxalang.lst", section, key, value));
  }

  m470test::TestSysroot m_Root;
  fs::path m_Shared;
};

struct BufferCase {
  const char* setting;  // null: not set
  uint32_t bytes;
};

TEST_F(DriverOptionsTest, BufferSizeGivesEachPageBufferItsLimit) {
  // The setting counts in units of 2^20 bytes. A negative number falls back to the default of 64,
  // while 0 is kept as a limit of 0. 4096 units would be 2^32, one more than 32 bits can hold, so
  // 4095 is the ceiling.
  const BufferCase cases[] = {
      {.setting = nullptr, .bytes = 64u << 20},
      {.setting = "-5", .bytes = 64u << 20},
      {.setting = "0", .bytes = 0},
      {.setting = "10", .bytes = 10u << 20},
      {.setting = "100000", .bytes = 4095u << 20},  // beyond what 32 bits count: the largest that fits
  };
  // The unset case has to stay first: the file keeps its key from then on, and later cases merely
  // overwrite it.
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    if (c.setting) Set("BufferSize", c.setting);
    BrskDriverC driver;
    driver.NewDriver();
    EXPECT_EQ(driver.Members()->m_PageBufferBytes, c.bytes);
    ASSERT_NE(driver.Members()->m_pPageFrontImageBuffer, nullptr);
    EXPECT_EQ(driver.Members()->m_pPageFrontImageBuffer->MaximumSize(), c.bytes);
    EXPECT_EQ(driver.Members()->m_pPageBackImageBuffer->MaximumSize(), c.bytes);
  }
}

TEST_F(DriverOptionsTest, WriteLogSwitchesTheTraceLogAndWritesTheOpeningLines) {
  const fs::path log = platform::folders::TempDir() / "Brsk_Driver.LOG";
  // A log left from earlier would spoil the check that an open without the setting creates none.
  fs::remove(log);
  {
    BrskDriverC driver;
    driver.NewDriver();
    EXPECT_EQ(GetTraceLogMode(), kTraceLogOff);
    EXPECT_FALSE(fs::exists(log));
  }
  Set("WriteLog", "1");
  Set("LogTimeMode", "1");
  BrskDriverC driver;
  driver.NewDriver();
  EXPECT_EQ(GetTraceLogMode(), kTraceLogReopen);
  EXPECT_NE(GetLogTimeMode(), 0);
  // The log is read while the driver is still open, so its lines must already have reached the
  // file.
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The log is switched on after the first line of the open.
  for (const char* line : {"Tarvo M-470 Driver Version 1.0.10907.27001", "VedAvaviC Version 0.008",
                           "****AllReset State****", "NewDriver End"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST_F(DriverOptionsTest, WriteImageSwitchesTheRawDump) {
  Set("WriteImage", "1");
  {
    BrskDriverC driver;
    driver.NewDriver();
    EXPECT_TRUE(IsImageDumpEnabled());
  }
  // The switch is global, and the first driver turned it on. The second open must therefore act on
  // a 0 by turning it off, not just by leaving it alone.
  Set("WriteImage", "0");
  BrskDriverC driver;
  driver.NewDriver();
  EXPECT_FALSE(IsImageDumpEnabled());
}

TEST_F(DriverOptionsTest, LanguageComesFromTheSettingWhenTheListAllowsIt) {
  Set("iLanguage", "1031");
  {
    BrskDriverC driver;
    driver.NewDriver();
    EXPECT_EQ(Dv1GetLanguage(), 1031);  // no language list: every language may be used
    EXPECT_EQ(driver.Members()->m_SavedLanguage, 1031);
  }
  // The list first gives the id a name, then the module's section allows or refuses that name.
  // With German set to 0 the driver falls back to 1033, although the setting still asks for 1031.
  List("Languages", "1031", "German");
  List(SDKGetModuleName(), "German", "0");
  BrskDriverC driver;
  driver.NewDriver();
  EXPECT_EQ(Dv1GetLanguage(), 1033);  // refused: US English
}

struct LanguageCase {
  const char* name;
  const char* own[2];     // module section: full id's name, primary id's name (null: absent)
  const char* common[2];  // "Common" section, the same
  bool available;
};

// An id is looked up under its full name and under its primary part, and the module's section has
// precedence over Common. Refusing the full name in the module's section outweighs two permissions
// in Common, yet a 1 for the primary part there outweighs a 0 for the full name. A list that
// grants neither refuses the language, unlike an absent list, which allows all.
TEST_F(DriverOptionsTest, LanguageListRules) {
  // 0x0C0A: Spanish with sort order; its primary part is 0x00A = 10.
  const LanguageCase cases[] = {
      {.name = "neither listed", .own = {}, .common = {}, .available = false},
      {.name = "common allows", .own = {}, .common = {"1", nullptr}, .available = true},
      {.name = "own refuses over common", .own = {"0", nullptr}, .common = {"1", "1"}, .available = false},
      {.name = "primary 1 beats full 0", .own = {"0", "1"}, .common = {}, .available = true},
      {.name = "common primary allows", .own = {}, .common = {nullptr, "1"}, .available = true},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from an empty list keeps the permissions of one case out of the next.
    fs::remove(m_Shared / "oxalang.lst");
    List("Languages", "3082", "SpanishModern");
    // The primary id has no name: the number itself is its key.
    if (c.own[0]) List(SDKGetModuleName(), "SpanishModern", c.own[0]);
    if (c.own[1]) List(SDKGetModuleName(), "10", c.own[1]);
    if (c.common[0]) List("Common", "SpanishModern", c.common[0]);
    if (c.common[1]) List("Common", "10", c.common[1]);
    BrskDriverC driver;
    EXPECT_EQ(driver.IsLanguageAvailable(3082), c.available);
  }
}

// A null setting means that its key is left out of the file, which is not the same as writing 0.
struct StiCase {
  const char* name;
  const char* sti;
  const char* scsi;
  const char* usb;
  const char* description;
  bool accepted;
};

// StiUsb, when present, decides for USB whatever Sti says, and StiScsi does not help a USB device.
// The description is compared without regard to letter case, but has to include the bus: without
// its last word it is refused.
TEST_F(DriverOptionsTest, MatchStiAcceptsTheModelsDeviceOnAnEnabledBus) {
  const StiCase cases[] = {
      {.name = "defaults", .sti = nullptr, .scsi = nullptr, .usb = nullptr, .description = "TARVO M-470 USB",
       .accepted = true},
      {.name = "letter case", .sti = nullptr, .scsi = nullptr, .usb = nullptr, .description = "Tarvo m-470 usb",
       .accepted = true},
      {.name = "Sti 0 alone refuses", .sti = "0", .scsi = nullptr, .usb = nullptr, .description = "TARVO M-470 USB",
       .accepted = false},
      {.name = "StiUsb overrides Sti", .sti = "0", .scsi = nullptr, .usb = "1", .description = "TARVO M-470 USB",
       .accepted = true},
      {.name = "USB off", .sti = nullptr, .scsi = "1", .usb = "0", .description = "TARVO M-470 USB",
       .accepted = false},
      {.name = "another device", .sti = nullptr, .scsi = nullptr, .usb = nullptr, .description = "TARVO M-470",
       .accepted = false},
  };
  for (const StiCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(platform::folders::WindowsDir() / "setscan.ini");
    if (c.sti) Set("Sti", c.sti);
    if (c.scsi) Set("StiScsi", c.scsi);
    if (c.usb) Set("StiUsb", c.usb);
    BrskDriverC driver;
    EXPECT_EQ(driver.MatchSTI(c.description), c.accepted);
    // A successful match also selects the model's capability set, 470; after a refusal the driver
    // reports -1. It has to be read after MatchSTI on the same driver.
    EXPECT_EQ(driver.GetCapsSet(), c.accepted ? 470 : -1);
  }
  BrskDriverC driver;
  EXPECT_FALSE(driver.MatchSTI(nullptr));
}

TEST_F(DriverOptionsTest, HostDefaultsComeFromTheHostProgramsSection) {
  BrskDriverC driver;
  driver.NewDriver();
  driver.StartDriver();
  SDKTagBaseC* contrast = driver.FindTagByName("ContrastManual");
  ASSERT_NE(contrast, nullptr);
  const int32_t before = contrast->GetLong(0);

  // No section for this program: -4608 and nothing changes.
  ASSERT_TRUE(
      platform::profile::WriteString(m_Shared / "default.ini", "M470-otherprogram.exe", "ContrastManual(1)", "6"));
  // The file exists and holds a value for the tag, but under another program's name, so that value
  // must not be applied.
  EXPECT_EQ(driver.RestoreHostDefaults(), -4608);
  EXPECT_EQ(contrast->GetLong(0), before);

  const auto program = platform::process::HostProgramPath();
  ASSERT_TRUE(program);
  // The section joins the module name and the host program's file name with its extension, without
  // the folder. Here that is the test program itself.
  const std::string section = SDKGetModuleName() + "-" + program->filename().string();
  // ContrastManual keeps one value per window: window 1 is what a read gives while no window is selected.
  ASSERT_TRUE(platform::profile::WriteString(m_Shared / "default.ini", section, "ContrastManual(1)", "6"));
  EXPECT_EQ(driver.RestoreHostDefaults(), 0);

  EXPECT_EQ(contrast->GetLong(0), 6);
}

TEST_F(DriverOptionsTest, TheOpenInstanceCountRisesWithEachOpen) {
  // Other drivers may be open in the process, so only the rise by one is checked.
  const int32_t before = OpenDriverInstances().load();
  BrskDriverC driver;
  driver.NewDriver();
  EXPECT_EQ(OpenDriverInstances().load(), before + 1);
}

}  // namespace

namespace {

TEST_F(DriverOptionsTest, HostSettingsFileLiesBesideTheHostProgram) {
  // The module name and the ending are added to the whole file name. An extension already there is
  // kept, so scan.app becomes scan.app.M470.ini and not scan.M470.ini.
  EXPECT_EQ(HostSettingsFile("/opt/app/scanapp", "M470"), fs::path("/opt/app/scanapp.M470.ini"));
  EXPECT_EQ(HostSettingsFile("/opt/app/scan.app", "M470"), fs::path("/opt/app/scan.app.M470.ini"));
  // Without such a file nothing changes.
  BrskDriverC driver;
  driver.NewDriver();
  // A missing file is no error: the call returns 0.
  EXPECT_EQ(driver.ApplyHostSettings(), 0);
}

}  // namespace
