// The optional support library: absent, present with every export, and present without the
// handler export; the setting that asks for it comes from "setscan.ini" through a fresh accessor.

#include <gtest/gtest.h>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/core/SupportLibrary.h"
#include "driver/dialogs/PixProfileC.h"
#include "platform/folders/Folders.h"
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

}  // namespace
