// The driver's holder of the help library: requests through the library carry the language it was
// given; without the library they go to the window system's help call; a library without the
// exports shows nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/dialogs/COxaHelp.h"
#include "makerlibs/oxahelp/OxaHelp.h"
#include "platform/library/Library.h"
#include "platform/ui/Help.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/TestFixtures.h"

namespace {

using namespace platform::ui;

// Each test gets its own sysroot and an empty record, into which the sink puts the help requests
// that reach it, in order of arrival.
class OxaHelpHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHelpSink([this](const HelpRequest& r) { m_Shown.push_back(r); });
  }
  // The sink's lambda holds this fixture's pointer, so it has to be unset before the fixture is
  // destroyed.
  void TearDown() override { SetHelpSink(nullptr); }

  m470test::TestSysroot m_Sysroot;
  std::vector<HelpRequest> m_Shown;
};

TEST_F(OxaHelpHolder, ThroughTheLibraryRequestsCarryTheLanguageAndTheModuleIsKept) {
  m_Sysroot.InstallStage();
  // The holder reports its library loaded straight after construction, so the stage must be
  // installed first.
  COxaHelp help;
  ASSERT_TRUE(help.IsLoaded());
  help.SetLanguageID(0x10411);  // the low 16 bits are the language
  help.SetModuleHandle(0x4711);

  struct Row {
    uint32_t command;
    uintptr_t data;
    uint32_t context;
  };
  for (const Row row : {Row{HELP_CONTEXT, 301, 301}, Row{HELP_FINDER, 0, 0}}) {
    // Cleared for each row, so that the size check below counts this row's request alone.
    m_Shown.clear();
    EXPECT_EQ(help.WinHelp(nullptr, "/help/M470.HLP", row.command, row.data), 1);
    ASSERT_EQ(m_Shown.size(), 1u);
    EXPECT_EQ(m_Shown[0].kind, HelpKind::WinHelp);
    EXPECT_EQ(m_Shown[0].file, "/help/M470.HLP");
    EXPECT_EQ(m_Shown[0].command, row.command);
    EXPECT_EQ(m_Shown[0].contextId, row.context);
    EXPECT_EQ(m_Shown[0].languageId, 0x0411u);
  }
  m_Shown.clear();
  // Quitting succeeds yet shows nothing, while an empty file name is refused with 0; neither
  // reaches the sink.
  EXPECT_EQ(help.WinHelp(nullptr, "/help/M470.HLP", HELP_QUIT, 0), 1);
  EXPECT_EQ(help.WinHelp(nullptr, "", HELP_CONTEXT, 1), 0);
  EXPECT_TRUE(m_Shown.empty());

  // Loaded a second time while the holder is still alive, the library must return the handle set
  // through the holder.
  auto library = platform::library::Library::Load("Shared Files", "oxahelp.dll");
  ASSERT_TRUE(library) << library.Error();
  const platform::library::Library held = library.Take();
  auto* module = held.Resolve<uintptr_t()>("OxaGetModuleHandle");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module(), 0x4711u);
}

TEST_F(OxaHelpHolder, WithoutTheLibraryTheSystemsHelpShowsTheRequest) {
  COxaHelp help;
  ASSERT_FALSE(help.IsLoaded());
  help.SetLanguageID(1041);
  EXPECT_EQ(help.WinHelp(nullptr, "/help/M470.HLP", HELP_CONTEXT, 12), 1);
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_EQ(m_Shown[0].contextId, 12u);
  // The 1041 set above is dropped on this path: the request arrives with language 0.
  EXPECT_EQ(m_Shown[0].languageId, 0u);
}

TEST_F(OxaHelpHolder, ALibraryWithoutTheExportsShowsNothing) {
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_WITH_EXPORT").c_str(), "oxahelp.dll");
  COxaHelp help;
  // Being loaded does not mean the exports were found: both setters must tolerate their absence,
  // and WinHelp returns 0 without turning to the system's help.
  ASSERT_TRUE(help.IsLoaded());
  help.SetLanguageID(1041);
  help.SetModuleHandle(1);
  EXPECT_EQ(help.WinHelp(nullptr, "/help/M470.HLP", HELP_CONTEXT, 12), 0);
  EXPECT_TRUE(m_Shown.empty());
}

}  // namespace
