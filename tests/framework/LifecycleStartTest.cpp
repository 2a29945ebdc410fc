// The rest of the driver's lifecycle: the tags the start requires, the end, the help settings,
// permissions, the choice check of the table readers and the preview scan.
#include <gtest/gtest.h>

#include "framework/dialogs/SDKModuleName.h"
#include "tests/framework/StdTagTestDriver.h"
#include "tests/support/ThrownCode.h"

namespace stdtest {
namespace {

class LifecycleStart : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Root;
  StdTestDriverC m_Driver;
};

TEST_F(LifecycleStart, TheTagsTheFrameworkNeedsMustExist) {
  // One required by name, one by number; a tag the framework only looks at may be missing.
  m_Driver.RemoveTag(&m_Driver.m_Tags.m_Units);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.Start(); }), ERR_TAG_NOT_FOUND);
  StdTestDriverC other;
  other.RemoveTag(&other.m_Tags.m_ImageLength);
  EXPECT_EQ(m470test::ThrownCode([&] { other.Start(); }), ERR_TAG_NOT_FOUND);
  StdTestDriverC enough;
  enough.RemoveTag(&enough.m_Tags.m_PreviewSpeed);
  EXPECT_EQ(m470test::ThrownCode([&] { enough.Start(); }), 0);
  EXPECT_EQ(enough.StdTag(SDKStdTagId::kPreviewSpeed), nullptr);
}

TEST_F(LifecycleStart, OpenStartAndEnd) {
  m_Driver.NewDriver();
  // At the open only the framework's own tags are numbered.
  EXPECT_EQ(m_Driver.FindTag(1294), nullptr);
  EXPECT_NE(m_Driver.FindTag(1538), nullptr);
  m_Driver.m_Tags.m_Config1.SetAscii("Tarvo M-470 on None");
  m_Driver.StartDriver();
  EXPECT_EQ(m_Driver.GetDeviceReferences(), 1);  // taken by the start, given back after its message
  EXPECT_TRUE(m_Driver.TakeReleaseAfterMessage());
  m_Driver.ReleaseDeviceReference();
  EXPECT_NE(m_Driver.FindTag(1294), nullptr);
  EXPECT_TRUE(m_Driver.HasSeveralWindows());
  m_Driver.EndDriver();
  EXPECT_EQ(m_Driver.m_Fake->terminates, 1);
  EXPECT_EQ(m_Driver.m_Fake->closes, 1);
  EXPECT_FALSE(m_Driver.IsDeviceOpen());
  // A second start prepares the device again.
  m_Driver.StartDriver();
  m_Driver.ReleaseDeviceReference();
  EXPECT_EQ(m_Driver.m_Fake->initializes, 2);
}

TEST_F(LifecycleStart, HelpSettingsComeFromTheModelsSet) {
  static constexpr SDKCapsEntry kTable[] = {SDKCapsSet(470), SDKCap(14010, 1), SDKCapText(14011, "m470.hlp"),
                                            SDKCapsEnd()};
  m_Driver.m_Table = kTable;
  m_Driver.NewDriver();
  EXPECT_EQ(m_Driver.GetHelpFlags(), 1);
  EXPECT_EQ(m_Driver.GetHelpFile(), "m470.hlp");
}

TEST_F(LifecycleStart, PermissionsSetTheScannerId) {
  m_Driver.Start();
  m_Driver.SetPermissions("", 0);
  EXPECT_STREQ(m_Driver.m_Tags.m_ScannerId.GetAscii(), "Tarvo M-470");
  m_Driver.SetPermissions("Office", 0);
  EXPECT_STREQ(m_Driver.m_Tags.m_ScannerId.GetAscii(), "Office");
}

TEST_F(LifecycleStart, RequireChoice) {
  m_Driver.Start();
  EXPECT_EQ(m470test::ThrownCode([&] { SDKDriverBaseC::RequireChoice(&m_Driver.m_Tags.m_Units, 2); }), 0);
  EXPECT_EQ(m470test::ThrownCode([&] { SDKDriverBaseC::RequireChoice(&m_Driver.m_Tags.m_Units, 7); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { SDKDriverBaseC::RequireChoice(&m_Driver.m_Tags.m_Brightness, 200); }), 0);
  EXPECT_EQ(m470test::ThrownCode([&] { SDKDriverBaseC::RequireChoice(nullptr, 7); }), 0);
}

TEST_F(LifecycleStart, APreviewWithoutTheImageModuleFailsAndPutsTheSettingsBack) {
  m_Driver.Start();
  m_Driver.m_Tags.m_XResolution.SetRat(0, SDKRatC(300));
  m_Driver.m_Tags.m_ScanAhead.SetLong(0, 1);
  m_Driver.m_Tags.m_XPosition.SetLong(0, 300);
  // The runtime has no "PIXMISIS": the first runtime call of the pipe answers that.
  EXPECT_LT(m_Driver.RunPreviewScan(), 0);
  EXPECT_TRUE(m_Driver.GetPreviewImages().empty());
  EXPECT_EQ(m_Driver.m_Tags.m_XResolution.GetRat(0), SDKRatC(300));
  EXPECT_EQ(m_Driver.m_Tags.m_ScanAhead.GetLong(0), 1);
  EXPECT_EQ(m_Driver.m_Tags.m_XPosition.GetLong(0), 300);
  // Nothing left saved.
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.m_Tags.m_XResolution.RestoreValue(); }), ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace stdtest
