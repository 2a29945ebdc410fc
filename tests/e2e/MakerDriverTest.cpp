// The maker's driver behind DivOrod: its identity, its options at open and separate instances.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/DriverSession.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"

namespace e2e {
namespace {

// Checks the driver's version and title strings, the independence of two open instances, and the
// trace log that a profile setting switches on. StartDriver answers false, so a test sends
// ZIZ_DRV_SDRIVER itself where it needs a started driver. The log test goes further back: it
// unloads the host, writes the setting and only then loads and opens again.
class MakerDriver : public DriverSession {
 protected:
  bool StartDriver() const override { return false; }

  std::string StringOf(int32_t value) {
    char text[ISIS_STRING_SIZE] = "";
    const int32_t result = Send(ZIZ_DRV_GET_STRING, value, Ptr(text));
    // A failed send becomes text with its code, so a mismatch shows the code instead of an empty
    // string.
    return result < 0 ? "error " + std::to_string(result) : text;
  }
};

TEST_F(MakerDriver, AnswersWithItsVersionAndTitle) {
  EXPECT_EQ(StringOf(-128), "Tarvo M-470 Driver Version 1.0.10907.27001");
  EXPECT_EQ(StringOf(-129), "Tarvo M-470 Driver");
}

TEST_F(MakerDriver, TwoInstancesKeepTheirOwnSettings) {
  ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  isis::IsisHost second;
  ASSERT_EQ(second.Load(), 0) << second.LastError();
  ASSERT_GE(second.Open(), 0);
  ASSERT_EQ(second.LinkNextModule(), 0);
  ASSERT_GE(second.Send(ZIZ_DRV_SDRIVER), 0);

  // 6 differs from the contrast default of 4, so a setting shared between the instances would show
  // up in the second one.
  ASSERT_GE(SetLong(ISIS_TAG_CONTRAST, 6), 0);
  int32_t other = 0;
  ASSERT_GE(second.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_CONTRAST), Ptr(&other)), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), 6);
  EXPECT_NE(other, 6);
  EXPECT_EQ(second.Close(), 0);
  // Read once more after the other instance has closed: its end must not disturb the settings of
  // this one.
  EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), 6);
}

TEST_F(MakerDriver, WriteLogOpensTheTraceLogFromTheApplicationsThread) {
  m_Host.Unload();
  Dv1HostReset();
  platform::folders::EnsureDir(platform::folders::WindowsDir());
  ASSERT_TRUE(platform::profile::WriteString(platform::folders::WindowsDir() / "setscan.ini", "M470", "WriteLog", "2"));
  ASSERT_EQ(m_Host.Load(), 0) << m_Host.LastError();
  // The first open switches the log on after its first line; the second writes every line.
  for (int open = 0; open < 2; ++open) {
    ASSERT_GE(m_Host.Open(), 0);
    ASSERT_EQ(m_Host.Close(), 0);
  }
  m_Host.Unload();

  // Read only after the unload, and as bytes, because the expected lines include their \r\n.
  std::ifstream in(platform::folders::TempDir() / "Brsk_Driver.LOG", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("  [APPLI   :"), std::string::npos) << text;
  EXPECT_NE(text.find("]  NewDriver Start\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("]  NewDriver End\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace e2e
