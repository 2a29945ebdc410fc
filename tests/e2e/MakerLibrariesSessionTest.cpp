// The maker's libraries the driver holds without calling into them for a scan: the control library
// lives as long as the driver object, and the help library gets the driver's module and language
// when the driver is made and the help's quit when it ends.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "makerlibs/oxahelp/OxaHelp.h"
#include "platform/library/Library.h"
#include "platform/ui/Help.h"
#include "platform/ui/UiTrace.h"
#include "tests/e2e/DriverSession.h"

namespace {

// How many mappings of the process name the file.
int Mappings(const std::string& file) {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find(file) != std::string::npos) ++n;
  }
  return n;
}

TEST(ControlLibrary, IsLoadedWhileTheDriverLivesAndFreedWhenItGoes) {
  Dv1HostReset();
  m470test::TestSysroot root;
  root.InstallStage();
  isis::IsisHost host;
  ASSERT_EQ(host.Load(), 0) << host.LastError();
  EXPECT_EQ(Mappings("libdavuvoz.so"), 0);
  ASSERT_GE(host.Open(), 0);
  EXPECT_GT(Mappings("libdavuvoz.so"), 0);
  host.Close();
  EXPECT_EQ(Mappings("libdavuvoz.so"), 0);
  host.Unload();
  Dv1HostReset();
}

class HelpLibrarySession : public e2e::DriverSession {};

TEST_F(HelpLibrarySession, TheDriverHandsOverItsModuleAndLanguageAndQuitsTheHelpWhenItEnds) {
  auto loaded = platform::library::Library::Load("Shared Files", "oxahelp.dll");
  ASSERT_TRUE(loaded) << loaded.Error();
  const platform::library::Library library = loaded.Take();  // the one the driver holds
  auto* module = library.Resolve<uintptr_t()>("OxaGetModuleHandle");
  auto* help = library.Resolve<OxaHelpAFn>("OxaHelpA");
  ASSERT_TRUE(module && help);
  EXPECT_NE(module(), 0u);

  std::vector<platform::ui::HelpRequest> shown;
  platform::ui::SetHelpSink([&shown](const platform::ui::HelpRequest& r) { shown.push_back(r); });
  EXPECT_EQ(help(nullptr, "/help/M470.HLP", platform::ui::HELP_CONTEXT, 101), 1);
  platform::ui::SetHelpSink(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].languageId, uint32_t(Dv1GetLanguage()));
  EXPECT_EQ(shown[0].contextId, 101u);

  std::mutex lock;
  std::vector<std::string> trace;
  {
    platform::ui::ScopedTraceSink sink([&](std::string_view line) {
      std::lock_guard g(lock);
      trace.emplace_back(line);
    });
    EXPECT_GE(m_Host.Close(), 0);
  }
  const std::string quit = "WinHelp command 2 data 0 language " + std::to_string(Dv1GetLanguage());
  EXPECT_NE(std::find(trace.begin(), trace.end(), quit), trace.end());
}

}  // namespace
