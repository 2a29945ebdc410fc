// The maker's scan panel library in an application's session: placed in the shared-files folder,
// it is loaded by the driver the application opens through DivOrod with the simulated M-470, the
// started driver makes the panel, and the panel shows the settings the driver pushed.
#include <memory>
#include <string>

#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/folders/Folders.h"
#include "platform/library/Library.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/e2e/DialogSession.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/ScriptMeeting.h"
#include "tests/support/TestFixtures.h"

namespace e2e {
namespace {

using platform::ui::DialogScript;
using platform::ui::HWND;

class ScanPanelSession : public DialogSession {
 protected:
  void BeforeLoad() override {
    drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_VEDAVAVI").c_str(), "vedavavi.dll");
    DialogScript script;
    script.Call([meeting = m_Meeting](HWND) { meeting->WaitOpenAnsweringSends(); });
    script.Render(m_Rendered);
    script.Call([meeting = m_Meeting](HWND) { meeting->Done(); });
    platform::ui::RegisterDialogScript("NORMALDIALOG", script);
  }

  std::shared_ptr<m470test::ScriptMeeting> m_Meeting = std::make_shared<m470test::ScriptMeeting>();
  std::string m_Rendered = (platform::folders::TempDir() / "scan-panel.png").string();
};

TEST_F(ScanPanelSession, TheStartedDriverMakesThePanelAndShowsWhatItPushes) {
  // The library the driver loaded, from the same place.
  platform::library::LoadResult loaded = platform::library::Library::Load("Shared Files", "vedavavi.dll");
  ASSERT_TRUE(loaded) << loaded.Error();
  platform::library::Library library = loaded.Take();
  auto* window = library.Resolve<intptr_t(int32_t)>("GetWindowHandle");
  ASSERT_NE(window, nullptr);
  auto* show = library.Resolve<int32_t(intptr_t, int32_t)>("ShowPanel");
  ASSERT_NE(show, nullptr);
  ASSERT_NE(window(1), 0) << "the started driver made the panel";
  EXPECT_EQ(show(window(1), 1), 1);
  m_Meeting->Open();
  ASSERT_TRUE(m_Meeting->WaitDone());
  const std::string difference = m470test::CompareWithGolden(m_Rendered, "vedavavi-scan-panel.png");
  EXPECT_EQ(difference, "");
}

}  // namespace
}  // namespace e2e
