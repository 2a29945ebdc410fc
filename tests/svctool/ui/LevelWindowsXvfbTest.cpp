// BriskoTool in real windows under Xvfb against the simulator program, at the levels that get no
// main dialog: a person types a factory code and the factory tool shows as the headless run draws
// it, until "9: Close" ends the tool; a person types a checker code and the inspection wizard
// opens, until Escape cancels it and the tool ends.

#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <memory>

#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Xvfb.h"
#include "tests/svctool/app/ToolInstall.h"
#include "tests/svctool/factory/FactoryTestSupport.h"

namespace toolwindows {
namespace {

using factorytest::D;

constexpr const char* kSerial = "M470-0042";

POINT CentreOf(HWND control, const RECT& window) {
  RECT r{};
  GetWindowRect(control, &r);
  return {(r.left + r.right) / 2 - window.left, (r.top + r.bottom) / 2 - window.top};
}

// The factory tool headless on the same device: its picture once the monitor has shown the
// device's inputs, and the place of "9: Close".
class HeadlessFactory : public factorytest::FactoryTest {
 public:
  using FactoryTest::SetUp;
  using FactoryTest::TearDown;
  void TestBody() override {}

  POINT Render(const std::string& render) {
    Scanner().SetSerialNumber(kSerial);
    D dialog(Scanner());
    POINT close{};
    DialogScript script;
    NextPictures(script, dialog)
        .Call([&](HWND d) {
          RECT at{};
          GetWindowRect(d, &at);
          close = CentreOf(GetDlgItem(d, D::kClose), at);
        })
        .Render(render);
    EXPECT_EQ(Run(dialog, std::move(script)), IDCANCEL);
    return close;
  }
};

class LevelWindow : public m470test::XvfbTest {
 protected:
  // The installed tool started as a person starts it, on the served simulator, with the serial
  // number the headless run shows; the person types `code` into the password dialog.
  void StartAndLogIn(const std::string& code) {
    m_Root = std::make_unique<m470test::TestSysroot>();
    m_Tool = std::make_unique<svctest::InstalledTool>(*m_Root);
    m_Tool->SetAccessCodes({{4, "PUFFLING"}, {3, "WALRUSES"}});
    m_Simulator = std::make_unique<simtest::SimulatorProgram>();
    ASSERT_TRUE(m_Simulator->Start());
    {
      CScannerBrisko scanner;
      ASSERT_EQ(scanner.ConnectTo(brisko::DeviceNamesFor(brisko::kLevelFactory)), 1);
      scanner.SetSerialNumber(kSerial);
      scanner.Close();
    }
    m_Program = m470test::SpawnTied(m_Tool->Program().string(), {m_Tool->Program().string()}, {});
    ASSERT_GT(m_Program, 0) << "BriskoTool did not start";
    const unsigned long password = m470test::XWaitForWindow("Password");
    ASSERT_NE(password, 0u) << "the password dialog never showed";
    m470test::XFocusWindow(password);
    ASSERT_TRUE(m470test::XType(code));
    ASSERT_TRUE(m470test::XKey("Return"));
  }
  // The tool's exit status once it has ended by itself; -1 when it did not.
  int Ended() {
    int status = -1;
    if (!WaitUntil([&] { return waitpid(m_Program, &status, WNOHANG) == m_Program; }, 60)) return -1;
    m_Program = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void TearDown() override {
    if (m_Program > 0) {
      kill(m_Program, SIGKILL);
      waitpid(m_Program, nullptr, 0);
    }
    if (m_Simulator) {
      EXPECT_EQ(m_Simulator->Stop(), 0);
    }
    m_Simulator.reset();
    m_Tool.reset();
    m_Root.reset();
    XvfbTest::TearDown();
  }

  // Made in the window process only: the headless run has a machine of its own.
  std::unique_ptr<m470test::TestSysroot> m_Root;
  std::unique_ptr<svctest::InstalledTool> m_Tool;
  std::unique_ptr<simtest::SimulatorProgram> m_Simulator;
  pid_t m_Program = -1;
};

TEST_F(LevelWindow, AFactoryCodeOpensTheFactoryTool) {
  if (!InXvfbProcess()) {
    HeadlessFactory headless;
    headless.SetUp();
    const POINT close = headless.Render(SharedFile("factory.png"));
    headless.TearDown();
    std::ofstream(SharedFile("close.txt")) << close.x << ' ' << close.y << '\n';
  }
  if (!UnderXvfb()) return;

  POINT close{};
  {
    std::ifstream place(SharedFile("close.txt"));
    place >> close.x >> close.y;
    ASSERT_TRUE(place) << "the headless run left no place";
  }
  StartAndLogIn("puffling");
  // Its caption is the tool's, as the main dialog's is: the picture tells them apart.
  const unsigned long window = m470test::XWaitForWindow("470Tool");
  ASSERT_NE(window, 0u) << "the factory tool never showed";
  RECT shown{};
  ASSERT_TRUE(m470test::XWindowRect(window, &shown));
  m470test::XFocusWindow(window);
  EXPECT_TRUE(ExpectScreen(shown, SharedFile("factory.png"))) << "the factory tool shows the device and its steps";
  ASSERT_TRUE(m470test::XClick(shown.left + close.x, shown.top + close.y));
  EXPECT_EQ(Ended(), 0);
}

TEST_F(LevelWindow, ACheckerCodeOpensTheInspectionWizard) {
  if (!UnderXvfb()) return;
  StartAndLogIn("walruses");
  // The sheet's title: the board part number of a model without its own, and " checker".
  const unsigned long wizard = m470test::XWaitForWindow("QK7-???? checker");
  ASSERT_NE(wizard, 0u) << "the wizard never showed";
  m470test::XFocusWindow(wizard);
  ASSERT_TRUE(m470test::XKey("Escape"));
  EXPECT_EQ(Ended(), 0);
}

}  // namespace
}  // namespace toolwindows
