// The trace log a user asks for in the settings, opened as the library is loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/frame/LibraryLoad.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/OxaRegistry.h"

namespace {

// Runs the load-time log opening with the WriteLog setting on and with no setting at all, and
// looks at the file system and registry afterwards. The log is static state shared by the process,
// so TearDown releases it after each test, while the sysroot member still exists.
class LibraryLoad : public ::testing::Test {
 protected:
  void TearDown() override {
    COxaLog::ClearThreadName();
    COxaLog::Release();
  }
  static std::filesystem::path LogPath() { return platform::folders::TempDir() / (OwnModuleTitle() + ".log"); }

  m470test::TestSysroot m_Sysroot;
};

TEST_F(LibraryLoad, WithWriteLogTheLogIsOpenedAndHeaded) {
  {
    COxaRegistry key;
    ASSERT_TRUE(key.Open(GetVScanKeyName()));
    // The setting must be stored before OpenTraceLogAtLoad runs, since that call decides whether
    // to open the log.
    ASSERT_TRUE(key.SetDWord("WriteLog", 1));
  }
  int base = 0;
  OpenTraceLogAtLoad(&base);
  std::ifstream in(LogPath(), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("-----------------------------------------------"), std::string::npos) << text;
  EXPECT_NE(text.find("Name = " + LogPath().string()), std::string::npos) << text;
  EXPECT_NE(text.find("Module = "), std::string::npos) << text;
  EXPECT_NE(text.find("APPLI"), std::string::npos) << text;
}

TEST_F(LibraryLoad, WithoutWriteLogNothingIsWrittenAndNoSettingIsMade) {
  OpenTraceLogAtLoad(nullptr);
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
  COxaRegistry key;
  // OpenExisting fails only if loading looked up the setting without creating its key.
  EXPECT_FALSE(key.OpenExisting(GetVScanKeyName()));
}

}  // namespace
