// The optional support library: absent, present with every export, and present without the
// handler export; the setting that asks for it comes from "setscan.ini" through a fresh accessor.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/SupportLibrary.h"
#include "driver/dialogs/PixProfileC.h"
#include "platform/folders/Folders.h"
#include "framework/driver/SDKDriverFactory.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/profile/Profile.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/TestFixtures.h"

namespace {

class SupportLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::folders::EnsureDir(platform::folders::WindowsDir()); }
  void TearDown() override { FreeSupportLibrary(); }

  static void AskForHandler(const char* value) {
    ASSERT_TRUE(platform::profile::WriteString("setscan.ini", "Options", "ExceptionHandler", value));
  }

  m470test::TestSysroot root;
};

TEST_F(SupportLibraryTest, WithoutTheLibraryEverythingIsSilent) {
  AskForHandler("1");
  PixProfileC settings;
  EXPECT_EQ(InstallExceptionHandler(settings), 0);
  EXPECT_EQ(IsMultiStartChecked(), 1);

  SupportRecord record{.m_Size = 3, .m_Value = 77};
  SaveSupportRecord(record);
  RestoreSupportRecord(record);
  EXPECT_EQ(record.m_Size, 3u);
  EXPECT_EQ(record.m_Value, 77u);
}

TEST_F(SupportLibraryTest, LibraryIsLoadedOnlyWhenTheSettingAsks) {
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_SUPPORT").c_str(), "parvex.dll");
  PixProfileC settings;
  EXPECT_EQ(InstallExceptionHandler(settings), 0) << "setting absent";
  AskForHandler("0");
  EXPECT_EQ(InstallExceptionHandler(settings), 0);
  EXPECT_EQ(IsMultiStartChecked(), 1) << "the other calls never load the library";
}

TEST_F(SupportLibraryTest, InstalledLibraryKeepsTheRecordAndAnswersTheCheck) {
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_SUPPORT").c_str(), "parvex.dll");
  AskForHandler("1");
  PixProfileC settings;
  ASSERT_EQ(InstallExceptionHandler(settings), 1);

  platform::library::Library same = LoadSharedFilesDll("parvex.dll");
  auto* installs = same.Resolve<int(int*)>("FixtureInstalls");
  ASSERT_NE(installs, nullptr);
  int args[3] = {};
  EXPECT_EQ(installs(args), 1);
  EXPECT_EQ(args[0], 1);
  EXPECT_EQ(args[1], 1);
  EXPECT_EQ(args[2], 1);

  EXPECT_EQ(IsMultiStartChecked(), 0);
  SupportRecord saved{.m_Size = 0, .m_Value = 1234};
  SaveSupportRecord(saved);
  EXPECT_EQ(saved.m_Size, 8u);

  SupportRecord restored{.m_Size = 99, .m_Value = 99};
  RestoreSupportRecord(restored);
  EXPECT_EQ(restored.m_Size, 8u);
  EXPECT_EQ(restored.m_Value, 1234u);

  // A second driver installs again with the library it already has.
  EXPECT_EQ(InstallExceptionHandler(settings), 1);
  EXPECT_EQ(installs(nullptr), 2);
}

TEST_F(SupportLibraryTest, LibraryWithoutTheHandlerIsNotKept) {
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_SUPPORT_NO_HANDLER").c_str(), "parvex.dll");
  AskForHandler("1");
  PixProfileC settings;
  EXPECT_EQ(InstallExceptionHandler(settings), 0);
  EXPECT_EQ(IsMultiStartChecked(), 1) << "a kept library would answer 0";
}

// Whether the file is mapped into this process.
bool Mapped(const std::filesystem::path& file) {
  std::ifstream maps("/proc/self/maps");
  const std::string name = file.string();
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) return true;
  }
  return false;
}

// A driver made by the module's factory loads the support library and, at its first colour
// conversion, the dialog library; its close frees both. 0, or the step that went wrong.
int OpenUseAndClose() {
  Dv1HostReset();
  m470test::TestSysroot root;
  root.InstallStage();
  platform::folders::EnsureDir(platform::folders::WindowsDir());
  if (!platform::profile::WriteString("setscan.ini", "Options", "ExceptionHandler", "1")) return 10;
  // Copies of their own, so that the mapped files are this driver's.
  const std::filesystem::path support = drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_SUPPORT").c_str(), "parvex.dll");
  const std::filesystem::path staged = std::filesystem::canonical(
      platform::folders::SharedFiles() / platform::library::SharedObjectName("derizi.dll"));
  const std::filesystem::path dialog = drivertest::PlaceMakerLibrary(staged.c_str(), "derizi.dll");
  {
    std::unique_ptr<SDKDriverBaseC> driver(CreateDriverObject());
    auto* const model = dynamic_cast<OxaDriverC*>(driver.get());
    if (!model) return 11;
    if (model->DropOutHueColour(0) != 0x0000FFu) return 12;  // full red
    if (!Mapped(support)) return 13;
    if (!Mapped(dialog)) return 14;
  }
  if (Mapped(support)) return 15;
  if (Mapped(dialog)) return 16;
  Dv1HostReset();
  return 0;
}

// Nothing is left for the exit handlers to free: a fresh process opens, uses and closes a driver
// and ends through its exit handlers, under the sanitizers when the build has them.
TEST(DriverLibraries, TheLibrariesADriverLoadedGoWithItsCloseAndTheProcessEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(OpenUseAndClose()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
